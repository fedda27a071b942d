#pragma once
// Received bytes on their way to the capture file: collected here and written in
// blocks of 1,025 bytes to the open capture file's descriptor.

#include <cstddef>
#include <cstdint>

namespace ov::serial {

class CaptureBlock {
public:
    static constexpr size_t kBlockSize = 1025;

    // Stores every byte; each time 1,025 are held the block is flushed to fd
    // (fd < 0: no capture file, the block is discarded).
    void Append(const uint8_t* bytes, size_t count, int fd);

    // Writes the held bytes to fd when fd >= 0 and bytes are held (then reports the
    // count written to the capture-write hook), then empties the block.
    void Flush(int fd);

    size_t Count() const { return m_count; }
    const uint8_t* Bytes() const { return m_bytes; }

private:
    uint8_t m_bytes[kBlockSize + 1] = {};
    size_t m_count = 0;
};

// Called after each block written to the capture file with the bytes written. The
// capture module installs it to keep its counters; null: nobody listens.
using CaptureWriteHook = void (*)(size_t bytesWritten);
void SetCaptureWriteHook(CaptureWriteHook hook);

}  // namespace ov::serial
