#pragma once
// A line whose caller is a script: bytes typed wait in a queue, everything sent is
// kept, modem responses come from a list (CONNECT raises the carrier).

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_session.h"

namespace ov::host::testing {

class ScriptedLine : public HostLine {
public:
    void SendBytes(std::string_view bytes) override {
        sent += bytes;
        // A caller who answers the moment the prompt reaches him.
        if (!answerOn.empty() && sent.ends_with(answerOn)) {
            Type(answer);
            answerOn.clear();
        }
    }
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
        responses.erase(responses.begin(),
                        responses.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(responsesHeard, responses.size())));
        responsesHeard = 0;
    }
    std::optional<ModemLine> ReadModemResponse() override {
        if (responses.empty()) return std::nullopt;
        ModemLine r = responses.front();
        responses.pop_front();
        if (responsesHeard > 0) --responsesHeard;
        if (r.kind == ModemLine::Kind::Connect) carrier = true;
        return r;
    }
    void SendModemCommand(std::string_view command) override {
        commands.emplace_back(command);
        if (commands.size() == answersAfterCommands) carrier = true;
    }
    bool DirectConnection() override { return direct; }
    void Type(std::string_view text) { typed.insert(typed.end(), text.begin(), text.end()); }

    std::string sent;
    std::deque<char> typed;
    std::deque<ModemLine> responses;
    std::vector<std::string> commands;
    bool carrier = false;
    bool direct = false;
    bool discardClears = false;    // DiscardInput drops what was typed ahead
    std::string answerOn, answer;  // typed once right after answerOn has gone out
    // The first responses, which the modem has sent already: DiscardInput drops them
    // (the others come later, the next one after a command that asks for it).
    size_t responsesHeard = 0;
    // The modem answers a call by itself (the carrier rises) once that many commands
    // went out; 0: never.
    size_t answersAfterCommands = 0;
    int hangUps = 0;
};

}  // namespace ov::host::testing
