// Arbitrary received bytes and phone-entry line bytes through the channel: the line
// format conversions, then ReadBlock, the terminal poll and the byte readers in
// chunks the input chooses, over a fake driver with every listener installed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/parameter_record.h"
#include "fake_driver.h"
#include "platform/installed.h"
#include "serial/channel_state.h"
#include "serial/serial_channel.h"

namespace {

using namespace ov;

// Runs one channel over a fake line: four leading bytes choose the settings, then each op byte
// brings in a chunk and picks the call that works on it. The listeners discard what they are
// given. Line and channel are static and shared by all runs, so each run resets the line, opens
// the port, and closes it at the end.
void Sink(uint8_t) {}
void Show(const uint8_t*, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static serial::testing::FakeLine line;
    static serial::ChannelState channel;
    // The initializer runs on the first call only; later inputs reuse the installed channel and
    // listeners.
    static const bool ready = [] {
        platform::Installed<serial::ChannelState>::Install(&channel);
        config::Prm().Clear();
        config::Prm().SetWord(config::fld::kCaptureHandle, -1);
        config::Prm().SetByte(config::fld::kAutoLoginArmed, 1);
        serial::testing::InstallFakeDriver(line);
        serial::SetScriptListeningTest([] { return true; });
        serial::SetScriptWatcher(&Sink);
        serial::SetAutoLoginMatcher(&Sink);
        serial::SetAutoEngageMatcher(&Sink);
        serial::SetTerminalDisplay(&Show);
        return true;
    }();
    (void)ready;
    if (size < 4) return 0;

    serial::LineSettings& settings = serial::Settings();
    // The results of the conversions are dropped; only a crash inside them would show.
    serial::ControlByteToLineSettings({data[0], data[1], data[2]}, settings);
    (void)serial::FormatLineSettings(settings);
    (void)serial::LineSettingsToControlByte(settings);
    config::Prm().SetByte(config::fld::kLockBaud, data[3] & 1);
    // The high four bits give an index of 0 to 15: 0x91 locks the rate and picks index 9.
    config::Prm().SetByte(config::fld::kBaudIndex, data[3] >> 4);  // may be out of range
    line = serial::testing::FakeLine{};
    serial::Open(settings);

    uint8_t buffer[4096];
    for (size_t i = 4; i < size;) {
        const uint8_t op = data[i++];
        // The low six bits are the length, cut to what is left, and the top two pick the call:
        // 0x45 brings in 5 bytes and polls the terminal.
        const size_t n = std::min<size_t>(size - i, op & 0x3F);
        line.incoming.insert(line.incoming.end(), data + i, data + i + n);
        i += n;
        switch (op >> 6) {
            case 0:
                // Asks for 1 to 16 bytes, often fewer than arrived: 0x3F brings in up to 63 and
                // asks for 16, leaving the rest for later ops.
                serial::ReadBlock(buffer, 1 + (op & 0x0F));
                break;
            case 1:
                serial::PollTerminalReceive();
                break;
            case 2:
                serial::ReadByte();
                serial::ReadByteUnbuffered();
                break;
            default:
                // The index is already past the chunk, so subtracting n finds its start again.
                serial::HistoryContains(
                    std::string_view(reinterpret_cast<const char*>(data + i - n), n));
                serial::SendBytes(data + i - n, static_cast<int>(n));
                break;
        }
        // The history text must stay zero-terminated at its length after each op.
        if (serial::History().Text()[serial::History().Length()] != 0) std::abort();
        if (serial::Capture().Count() >= 1025) std::abort();
    }
    serial::DiscardInput();
    serial::Close();
    return 0;
}
