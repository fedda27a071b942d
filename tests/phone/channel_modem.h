#pragma once
// The dialer's modem over the serial channel, for tests (the program binds the modem
// control functions instead): command strings go out with their control letters and
// a CR, responses are matched in the receive history as the modem control does.

#include <cctype>
#include <fstream>
#include <string>

#include "config/parameter_record.h"
#include "phone/dialer.h"
#include "platform/clock.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"

namespace ov::phone::testing {

inline DialerModem ChannelModem() {
    using config::Prm;
    namespace fld = config::fld;
    DialerModem m;
    m.SendModemCommand = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '^') {
                out += text[i];
            } else if (i + 1 < text.size()) {
                const char c =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(text[++i])));
                out += static_cast<char>(c >= 64 ? c - 64 : c);
            }
        }
        serial::SendBytes(out + "\r");
    };
    m.ReadModemResponse = [] {
        for (int n = serial::ReceiveCount(); n > 0; --n)
            if (serial::ReadByteUnbuffered() == '\r') break;
        constexpr ModemResult kOrder[] = {ModemResult::Ring,     ModemResult::NoCarrier,
                                          ModemResult::Error,    ModemResult::NoDialTone,
                                          ModemResult::Busy,     ModemResult::NoAnswer,
                                          ModemResult::Voice,    ModemResult::Connect1,
                                          ModemResult::Connect2, ModemResult::Fcon};
        for (uint32_t i = 1; i <= 10; ++i) {
            const std::string wanted = Prm().Text(fld::kModemResponses[i]);
            if (wanted.empty()) continue;
            const int at = serial::HistoryContains(wanted);
            if (at >= 0)
                return DialResponse{
                    .which = kOrder[i - 1],
                    .text = std::string(serial::History().Text() + at).substr(0, 40)};
        }
        return DialResponse{};
    };
    m.ReceiveCount = [] { return serial::ReceiveCount(); };
    m.FlushReceive = [] { serial::FlushReceive(); };
    m.ResetHistory = [] { serial::ResetHistory(); };
    m.CarrierPresent = [] { return serial::CarrierPresent(); };
    m.TickCount = [] { return platform::TickCount(); };
    m.TickDelay = [](int ticks) { platform::TickDelay(ticks); };
    return m;
}

// Maps COM1 to the scripted modem (scripted_modem.tcl, logging what it receives to
// log) and opens it. The record's port must be COM1.
inline bool OpenScriptedModem(const std::string& dir, const std::string& log) {
    serial::InitChannel();
    std::ofstream(dir + "/PORTS.INI")
        << "COM1=exec:tclsh " << OV_SOURCE_DIR << "/tests/phone/scripted_modem.tcl " << log << "\n";
    serial::SetPortMapFile(dir + "/PORTS.INI");
    serial::LoadLineSettings(serial::Settings());
    return serial::Open(serial::Settings()) == 0;
}

}  // namespace ov::phone::testing
