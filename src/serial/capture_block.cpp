#include "serial/capture_block.h"

#include <cstring>

#include "platform/dos_file.h"

namespace ov::serial {

void CaptureBlock::Append(const uint8_t* bytes, size_t count, int fd, const WrittenSink& written) {
    while (count > 0) {
        const size_t room = kBlockSize - m_count;
        const size_t take = count < room ? count : room;
        std::memcpy(m_bytes + m_count, bytes, take);
        m_count += take;
        bytes += take;
        count -= take;
        if (m_count == kBlockSize) Flush(fd, written);
    }
}

void CaptureBlock::Flush(int fd, const WrittenSink& written) {
    // A failed or short write (disk full) loses this block only: capture is a
    // by-product and must never stall the line.
    if (fd >= 0 && m_count > 0) {
        const int n = platform::DosWrite(fd, m_bytes, static_cast<int>(m_count));
        if (n > 0 && written) written(static_cast<size_t>(n));
    }
    std::memset(m_bytes, 0, sizeof m_bytes);
    m_count = 0;
}

}  // namespace ov::serial
