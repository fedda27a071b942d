// Arbitrary line bytes through the packet reader; every DAT and ISI it finds through
// their field parsers; the handshakes fed the same bytes. The first byte picks how the
// input is cut into chunks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emsi/emsi_handshake.h"
#include "emsi/emsi_packet.h"

using namespace ov::emsi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    EmsiReader reader;
    std::string show;
    for (size_t i = 1; i < size; ++i) {
        auto packet = reader.Feed(data[i], show);
        if (!packet) continue;
        if (packet->data.size() > kMaxPacketLine) std::abort();
        (void)ParseEmsiDat(packet->data);
        (void)ParseEmsiIsi(packet->data);
    }
    const size_t chunk = 1 + data[0] % 64;
    const OurEmsiData ours{.address = "2:1/1"};
    EmsiAnswer answer(ours);
    EmsiCall call(ours);
    IemsiLogin login(IemsiLoginData{});
    EmsiOutput out;
    answer.Start(0, out);
    call.Start(0, out);
    login.Start(0, out);
    Millis now = 0;
    for (size_t at = 1; at < size; at += chunk, now += 700) {
        std::span<const uint8_t> part(data + at, std::min(chunk, size - at));
        for (EmsiHandshake* h :
             {static_cast<EmsiHandshake*>(&answer), static_cast<EmsiHandshake*>(&call),
              static_cast<EmsiHandshake*>(&login)}) {
            h->Receive(part, now, out);
            h->Tick(now, out);
        }
        out = {};
    }
    return 0;
}
