// Any bytes decode, and an unedited document encodes back to exactly those bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto decoded = ov::editor::DecodeText(bytes);
    auto encoded = ov::editor::EncodeText(decoded.lines, decoded.encoding, decoded.usualEnd);
    if (encoded.bytes != bytes || encoded.encoding != decoded.encoding) std::abort();
    return 0;
}
