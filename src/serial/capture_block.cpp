#include "serial/capture_block.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ov::serial {

namespace {

CaptureWriteHook g_writeHook = nullptr;

// A short write (disk full, a signal) keeps going with the rest; a hard error gives
// up on this block only: capture is a by-product and must never stall the line.
size_t WriteAll(int fd, const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return done;
}

}  // namespace

void SetCaptureWriteHook(CaptureWriteHook hook) { g_writeHook = hook; }

void CaptureBlock::Append(const uint8_t* bytes, size_t count, int fd) {
    while (count > 0) {
        const size_t room = kBlockSize - m_count;
        const size_t take = count < room ? count : room;
        std::memcpy(m_bytes + m_count, bytes, take);
        m_count += take;
        bytes += take;
        count -= take;
        if (m_count == kBlockSize) Flush(fd);
    }
}

void CaptureBlock::Flush(int fd) {
    if (fd >= 0 && m_count > 0) {
        const size_t written = WriteAll(fd, m_bytes, m_count);
        if (written > 0 && g_writeHook) g_writeHook(written);
    }
    std::memset(m_bytes, 0, sizeof m_bytes);
    m_count = 0;
}

}  // namespace ov::serial
