#pragma once
// The host session's line: the program's serial channel and its modem control.

#include "host/host_session.h"

namespace ov::host::ui {

class SerialHostLine : public HostLine {
public:
    void SendBytes(std::string_view bytes) override;
    int ReadByte() override;
    bool CarrierPresent() override;
    void HangUp() override;
    void DiscardInput() override;
    std::optional<ModemLine> ReadModemResponse() override;
    void SendModemCommand(std::string_view command) override;
    bool DirectConnection() override { return m_direct; }

    // Reads from the port map whether the open port is a program (exec:).
    void NoteOpenPort();

private:
    bool m_direct = false;
};

}  // namespace ov::host::ui
