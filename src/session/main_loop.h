#pragma once
// The program's activity steps and the order a loop turn runs them in. Each step is a
// hook that a later subsystem fills; an empty hook does nothing.

#include <functional>
#include <string>

namespace ov::session {

struct ActivityHooks {
    std::function<void()> macroStep;                          // MacroStep
    std::function<void()> scriptStep;                         // ScriptStep
    std::function<void(void*)> dialStep;                      // DialStep(modelessDialog)
    std::function<int()> pollTerminalReceive;                 // PollTerminalReceive: bytes shown
    std::function<void(void*)> transferStep;                  // transfer engine step
    std::function<void(void*)> hostStep;                      // HostStep
    std::function<void(const std::string&)> runMacro;         // RunMacro(text)
    std::function<void(const std::string&)> sendModemString;  // the modem-string sender
    std::function<void()> refreshStatusLine;
};

ActivityHooks& Hooks();

struct TurnResult {
    bool busy = false;  // some activity has work now: do not wait before the next turn
    int received = 0;   // bytes the terminal poll showed
};

// Runs steps 2..11 of a loop turn (step 1, the message, is the caller's).
TurnResult RunActivitySteps();

// The auto-login follow-up: marks name/password sent, disarms auto-login, and runs the
// reply text of entry (0..15 of the record's reply table) unless it is the EMSI entry
// and EMSI replies are not allowed. Another entry number does nothing.
void AutoLoginFollowUp(int entry);

}  // namespace ov::session
