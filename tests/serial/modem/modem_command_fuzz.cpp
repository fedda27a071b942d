// The modem fed whatever a DTE and a line may send: the first byte of each pair says
// whose byte the second is and how much time passes. The modem never breaks its own
// rules: data only in data state, carrier only with a connection (with &C1).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "serial/modem/hayes_modem.h"

namespace {

using namespace ov::modem;

// Models the far end of the line for the modem under test. The modem's callbacks set the flags,
// and the input loop reads them to decide which line events can happen next. A byte sent to the
// line while connected is false aborts the run, as does a dial without a host or port.
struct Sink : ModemSink {
    bool dialling = false, connected = false, caller = false;
    size_t dte = 0;
    void ToDte(std::string_view b) override { dte += b.size(); }
    void ToLine(std::string_view) override {
        if (!connected) std::abort();
    }
    void Dial(const DialTarget& t) override {
        if (t.host.empty() || t.port == 0) std::abort();
        dialling = true;
    }
    void Answer() override { connected = true; }
    // Clearing dialling and connected here makes ops 1 to 3 do nothing until the modem dials or
    // answers again.
    void HangUp() override { dialling = connected = caller = false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sink sink;
    HayesModem modem(sink);
    modem.SetDialTable([](const std::string& d) -> std::optional<std::string> {
        if (d == "1") return "127.0.0.1:23";
        return std::nullopt;
    });
    int64_t now = 0;
    // An odd byte at the end has no partner and is ignored.
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t op = data[i];
        const char byte = static_cast<char>(data[i + 1]);
        // The high four bits move time on by 0 to 1500, never back: op 0x31 adds 300, then runs
        // case 1.
        now += (op >> 4) * 100;
        switch (op & 0x0F) {
            case 0:
                modem.LineBytes(std::string_view(&byte, 1), now);
                break;
            case 1:
                if (sink.dialling) {
                    // The flags change before the modem is told, so a line byte sent from inside
                    // Connected passes the check in ToLine.
                    sink.dialling = false;
                    sink.connected = true;
                    modem.Connected(now);
                }
                break;
            case 2:
                if (sink.dialling) modem.DialFailed(Result::kNoCarrier, now);
                break;
            case 3:
                if (sink.connected) {
                    sink.connected = false;
                    modem.RemoteClosed(now);
                }
                break;
            case 4:
                sink.caller = modem.IncomingCall(now) || sink.caller;
                break;
            case 5:
                modem.CallerGone(now);
                break;
            case 6:
                modem.SetDtr(byte & 1, now);
                break;
            case 7:
                modem.Tick(now);
                break;
            default:
                // Ops 8 to 15 all land here, so half of the low-nibble values type a byte at the
                // modem.
                modem.DteBytes(std::string_view(&byte, 1), now);
                break;
        }
        std::optional<int64_t> next = modem.NextDeadline();
        if (next && *next <= now) modem.Tick(now);
        const bool online =
            modem.Mode() == ModemMode::kOnline || modem.Mode() == ModemMode::kOnlineCommand;
        // Command state during a call counts as online too, so escaping to it must not drop
        // carrier.
        if (modem.CarrierMode() == 1 && modem.Carrier() != online) std::abort();
    }
    return 0;
}
