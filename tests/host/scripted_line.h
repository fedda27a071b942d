#pragma once
// A line whose caller is a script: bytes typed wait in a queue, everything sent is
// kept, modem responses come from a list (CONNECT raises the carrier).

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_session.h"

namespace ov::host::testing {

class ScriptedLine : public HostLine {
public:
    void SendBytes(std::string_view bytes) override { sent += bytes; }
    int ReadByte() override {
        if (!carrier || typed.empty()) return -1;
        int b = static_cast<unsigned char>(typed.front());
        typed.pop_front();
        return b;
    }
    bool CarrierPresent() override { return carrier; }
    void HangUp() override {
        carrier = false;
        ++hangUps;
    }
    void DiscardInput() override {
        if (discardClears) typed.clear();
    }
    std::optional<ModemLine> ReadModemResponse() override {
        if (responses.empty()) return std::nullopt;
        ModemLine r = responses.front();
        responses.pop_front();
        if (r.kind == ModemLine::Kind::Connect) carrier = true;
        return r;
    }
    void SendModemCommand(std::string_view command) override { commands.emplace_back(command); }
    bool DirectConnection() override { return direct; }
    void Type(std::string_view text) { typed.insert(typed.end(), text.begin(), text.end()); }

    std::string sent;
    std::deque<char> typed;
    std::deque<ModemLine> responses;
    std::vector<std::string> commands;
    bool carrier = false;
    bool direct = false;
    bool discardClears = false;  // DiscardInput drops what was typed ahead
    int hangUps = 0;
};

}  // namespace ov::host::testing
