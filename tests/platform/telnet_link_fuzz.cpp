// The telnet layer fed any bytes from the far end: the first byte picks the protocol
// and side, the rest arrives in chunks whose sizes the bytes choose.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/telnet_link.h"

namespace {

struct Sink : ov::platform::TelnetLink::Sink {
    size_t received = 0, sent = 0;
    void Received(std::string_view d) override { received += d.size(); }
    void Send(std::string_view b) override { sent += b.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using ov::platform::TelnetLink;
    const auto protocol = static_cast<ov::modem::LineProtocol>(data[0] % 3);
    Sink sink;
    TelnetLink link(sink, protocol, (data[0] & 4) != 0, 0);
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    int64_t now = 0;
    size_t i = 0;
    while (i < rest.size()) {
        size_t chunk = 1 + static_cast<unsigned char>(rest[i]) % 17;
        link.FromNetwork(rest.substr(i, chunk), now);
        link.SendData(rest.substr(i, chunk / 2));
        now += 100;
        link.Tick(now);
        i += chunk;
    }
    // Every data byte out is one we were given, or its doubled IAC or CR NUL.
    if (sink.received > rest.size()) std::abort();
    return 0;
}
