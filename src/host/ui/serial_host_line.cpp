#include "host/ui/serial_host_line.h"

#include <fstream>
#include <string>

#include "platform/dos_path.h"
#include "platform/port_map.h"
#include "serial/mapped_port.h"
#include "serial/modem_control.h"
#include "serial/serial_channel.h"

namespace ov::host::ui {

namespace {

constexpr size_t kSendChunk = 1024;
constexpr size_t kPortMapLimit = 64 * 1024;

}  // namespace

// The last piece is whatever remains: 2500 bytes go out as 1024, 1024 and 452. An empty view sends
// nothing.
void SerialHostLine::SendBytes(std::string_view bytes) {
    // Caller text goes out as it is: never through the modem-string translation.
    for (size_t at = 0; at < bytes.size(); at += kSendChunk)
        serial::SendBytes(bytes.substr(at, kSendChunk));
}

// The count is asked first, so an empty queue gives -1 and is not read.
int SerialHostLine::ReadByte() { return serial::ReceiveCount() > 0 ? serial::ReadByte() : -1; }

bool SerialHostLine::CarrierPresent() { return serial::CarrierPresent() != 0; }

void SerialHostLine::HangUp() { serial::HangUp(); }

void SerialHostLine::DiscardInput() { serial::DiscardInput(); }

std::optional<ModemLine> SerialHostLine::ReadModemResponse() {
    const serial::ModemResponse* r = serial::ReadModemResponse();
    if (r == nullptr) return std::nullopt;
    // Responses are found in what the line received lately: once taken, one is not
    // found again there, so a RING and the CONNECT right behind it (a modem that
    // answered by itself) come as two responses, not as the RING twice.
    serial::ResetHistory();
    using serial::ModemResult;
    ModemLine line{.text = r->text};
    switch (r->result) {
        case ModemResult::kRing:
            line.kind = ModemLine::Kind::Ring;
            break;
        case ModemResult::kNoCarrier:
            line.kind = ModemLine::Kind::NoCarrier;
            break;
        case ModemResult::kConnect1:
        case ModemResult::kConnect2:
            line.kind = ModemLine::Kind::Connect;
            break;
        case ModemResult::kFcon:
            line.kind = ModemLine::Kind::Fax;
            break;
        default:
            line.kind = ModemLine::Kind::Other;
            break;
    }
    return line;
}

void SerialHostLine::NoteOpenPort() {
    // Cleared first, so that a closed port or an unreadable port map leaves false and not the
    // answer for an earlier port.
    m_direct = false;
    if (serial::Channel().openFlag == 0) return;
    std::ifstream in(platform::MatchExistingCase(serial::PortMapFile()), std::ios::binary);
    if (!in) return;
    std::string text(kPortMapLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the limit ends the read early; the count trims the unused zeros before
    // parsing. Text past 64 KiB is not looked at.
    text.resize(static_cast<size_t>(in.gcount()));
    platform::PortMap map = platform::PortMap::Parse(text);
    m_direct = map.Entry(serial::Channel().portId).starts_with("exec:");
}

void SerialHostLine::SendModemCommand(std::string_view command) {
    serial::SendModemCommand(command);
}

}  // namespace ov::host::ui
