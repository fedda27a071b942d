#include "terminal/scrollback.h"

#include <algorithm>
#include <cstring>

namespace ov::terminal {

std::vector<ScrollLine> ScrollBack::Lines() const {
    std::vector<ScrollLine> lines;
    const uint8_t* base = m_buffer.data();
    // The stored count stops at the block size once the ring wrapped, so it is the
    // number of characters to walk in both cases; only the starting point differs.
    size_t count = m_stored;
    size_t pos = 0;
    if (m_wrapped) {
        pos = m_write == kSize ? 0 : m_write;
        // Skip the partial oldest line. When the whole ring holds no line end at all
        // it is kept as one line rather than showing nothing.
        size_t skipped = 0;
        size_t p = pos;
        while (skipped < count && base[p] != 0) {
            ++skipped;
            p = p + 1 == kSize ? 0 : p + 1;
        }
        if (skipped < count) {
            pos = p + 1 == kSize ? 0 : p + 1;
            count -= skipped + 1;
        }
    }
    lines.reserve(std::min<size_t>(count / 16 + 1, 65536));
    while (count > 0) {
        ScrollLine line{static_cast<uint32_t>(pos), 0};
        // memchr over the contiguous part, then over the part after the wrap.
        size_t left = count;
        size_t run = std::min(left, kSize - pos);
        const void* nul = std::memchr(base + pos, 0, run);
        size_t length;
        bool ended;
        if (nul) {
            length = static_cast<const uint8_t*>(nul) - (base + pos);
            ended = true;
        } else if (run < left) {
            const void* nul2 = std::memchr(base, 0, left - run);
            length = nul2 ? run + (static_cast<const uint8_t*>(nul2) - base) : left;
            ended = nul2 != nullptr;
        } else {
            length = left;
            ended = false;
        }
        line.length = static_cast<uint32_t>(length);
        lines.push_back(line);
        size_t consumed = length + (ended ? 1 : 0);
        count -= consumed;
        pos = (pos + consumed) % kSize;
    }
    return lines;
}

std::string ScrollBack::LineText(const ScrollLine& line) const {
    std::string text;
    size_t start = line.start % kSize;
    size_t length = std::min<size_t>(line.length, kSize);
    size_t first = std::min(length, kSize - start);
    text.reserve(length);
    text.append(reinterpret_cast<const char*>(m_buffer.data() + start), first);
    text.append(reinterpret_cast<const char*>(m_buffer.data()), length - first);
    return text;
}

}  // namespace ov::terminal
