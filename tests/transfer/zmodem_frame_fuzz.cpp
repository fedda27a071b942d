// Arbitrary bytes through the ZMODEM header and subpacket reader. The first byte
// picks the starting mode (header search, CRC-16 or CRC-32 subpacket) and whether the
// peer escapes all control characters; a good header that carries a subpacket
// switches to reading one, as the protocol cores do.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "transfer/zmodem_frame.h"

using namespace ov::transfer::zmodem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FrameReader reader(4096);
    uint8_t mode = data[0];
    if (mode & 1) reader.ExpectData((mode & 2) != 0);
    reader.SetPeerEscapesControls((mode & 4) != 0);
    for (size_t i = 1; i < size; ++i) {
        ReadEvent event = reader.Feed(data[i]);
        if (reader.Data().size() > kMaxSubpacket) std::abort();
        if (event == ReadEvent::kHeader) {
            uint8_t type = reader.LastHeader().type;
            if (type == kZfile || type == kZdata || type == kZsinit || type == kZcommand) {
                reader.ExpectData(reader.LastHeader().kind == kZbin32);
            }
        }
    }
    return 0;
}
