// MESSAGES.DAT from a packet: the walk finds messages inside the file only, and every
// message's text splits into lines.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    int32_t blocks = static_cast<int32_t>(size / ov::qwk::kBlockSize);
    // Block 1 belongs to no message, so the first one may start at block 2 at the earliest.
    int32_t last = 1;
    for (const ov::qwk::MessageSpan& s : ov::qwk::WalkBlocks(bytes)) {
        // Blocks count from 1 and both ends are included: a message at 2 with 2 blocks ends at 3.
        // Each must start after the end of the one before.
        if (s.block <= last || s.blocks < 1 || s.block + s.blocks - 1 > blocks) std::abort();
        last = s.block + s.blocks - 1;
        auto message = bytes.subspan(static_cast<size_t>(s.block - 1) * ov::qwk::kBlockSize,
                                     static_cast<size_t>(s.blocks) * ov::qwk::kBlockSize);
        ov::qwk::QwkHeader h = ov::qwk::DecodeHeader(message.first<ov::qwk::kBlockSize>());
        (void)ov::qwk::HeaderConference(h);
        // The text starts behind the header block; a message of one block has an empty text.
        for (const std::string& line : ov::qwk::MessageLines(message.subspan(ov::qwk::kBlockSize)))
            if (line.find('\xE3') != std::string::npos) std::abort();
    }
    return 0;
}
