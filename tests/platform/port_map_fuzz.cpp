// PORTS.INI parsing: any bytes parse, and the saved text parses to the same map.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/port_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ov::platform::PortMap;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    PortMap map = PortMap::Parse(text);
    PortMap again = PortMap::Parse(map.Text());
    for (int i = 0; i < PortMap::kPorts; ++i)
        if (map.Entry(i) != again.Entry(i) || map.Entry(i).size() > PortMap::kMaxLine) std::abort();
    if (size > 0) {
        int port = data[0] % 10;
        // Byte 0 picks the port and up to 64 later bytes form the entry. SetEntry may refuse it;
        // an accepted entry must come back unchanged from the edited text. The size check above
        // keeps substr(1, 64) in range, even for one byte.
        if (map.SetEntry(port, text.substr(1, 64))) {
            PortMap edited = PortMap::Parse(map.Text());
            if (edited.Entry(port) != map.Entry(port)) std::abort();
        }
    }
    return 0;
}
