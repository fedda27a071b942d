#pragma once
// Received bytes on their way to the capture file: collected here and written in
// blocks of 1,025 bytes to the open capture file's descriptor.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ov::serial {

class CaptureBlock {
public:
    static constexpr size_t kBlockSize = 1025;
    // Told the count written after each block that reached the file.
    using WrittenSink = std::function<void(size_t bytesWritten)>;

    // Stores every byte; each time 1,025 are held the block is flushed to fd
    // (fd < 0: no capture file, the block is discarded).
    void Append(const uint8_t* bytes, size_t count, int fd, const WrittenSink& written = {});

    // Writes the held bytes to fd when fd >= 0 and bytes are held (then tells written
    // the count written, when it is not empty), then empties the block.
    void Flush(int fd, const WrittenSink& written = {});

    size_t Count() const { return m_count; }
    const uint8_t* Bytes() const { return m_bytes; }

private:
    uint8_t m_bytes[kBlockSize + 1] = {};
    size_t m_count = 0;
};

}  // namespace ov::serial
