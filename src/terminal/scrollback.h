#pragma once
// The scroll-back ring: 262,144 characters of what the terminal drew, a line end
// stored as one NUL, carriage returns not stored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::terminal {

// One line of the ring: where its first character lies and how many characters it
// has. A line may run over the end of the block and continue at its start.
struct ScrollLine {
    uint32_t start = 0;
    uint32_t length = 0;
};

class ScrollBack {
public:
    static constexpr size_t kSize = 0x40000;

    ScrollBack() : m_buffer(kSize + 1024, 0) {}

    // Called by the terminal display for every drawn character and with LF (10) for
    // every line feed.
    void Append(uint8_t ch) {
        if (ch == '\r') return;
        if (m_write == kSize) {
            m_write = 0;
            m_wrapped = true;
        }
        m_buffer[m_write++] = ch == '\n' ? 0 : ch;
        if (!m_wrapped) ++m_stored;
    }

    size_t StoredCount() const { return m_stored; }
    bool Wrapped() const { return m_wrapped; }
    size_t WritePosition() const { return m_write; }
    const uint8_t* Base() const { return m_buffer.data(); }

    // The lines of the ring, oldest first, ending with the newest one (the line still
    // being written is included when it has characters). Each run of characters up
    // to a line end is one line, so two line ends in a row give an empty line.
    //
    // Before the ring wraps the walk starts at the block's start. Once it has wrapped
    // it starts at the write position (the oldest character still held) and skips
    // the characters up to the first line end: they are the tail of a line whose
    // beginning was overwritten. A wrapped ring without any line end is one line.
    std::vector<ScrollLine> Lines() const;

    // The characters of one line returned by Lines().
    std::string LineText(const ScrollLine& line) const;

private:
    std::vector<uint8_t> m_buffer;
    size_t m_write = 0;
    size_t m_stored = 0;
    bool m_wrapped = false;
};

}  // namespace ov::terminal
