#pragma once
// The program's activity steps and the order a loop turn runs them in. Each step is a
// hook that a later subsystem fills; an empty hook does nothing. The hook table is the
// program's (installed as platform::Installed<ActivityHooks>); Hooks() is that table.

#include <cstdint>
#include <functional>
#include <string>

namespace ov::session {

struct ActivityHooks {
    static constexpr const char* kInstanceName = "activity hook table";

    std::function<void()> macroStep;           // MacroStep
    std::function<void()> scriptStep;          // ScriptStep
    std::function<void(void*)> dialStep;       // DialStep(modelessDialog)
    std::function<int()> pollTerminalReceive;  // PollTerminalReceive: bytes shown
    std::function<bool()> lineHoldsUnread;     // the channel holds bytes it took and has not read
    std::function<void(void*)> transferStep;   // transfer engine step
    std::function<void(void*)> hostStep;       // HostStep
    std::function<void()> mailStep;            // the mail session's step
    std::function<void(const std::string&)> runMacro;         // RunMacro(text)
    std::function<void(const std::string&)> runScriptFile;    // RunScriptFile(path)
    std::function<void(const std::string&)> sendModemString;  // the modem-string sender
    std::function<void()> refreshStatusLine;
    // A character typed in the main window while a local host session runs.
    std::function<void(uint16_t key)> hostLocalKey;
    // Runs the pending auto-engage action of entry (empty: its text goes to RunMacro).
    std::function<void(int entry)> runAutoEngageAction;
    // After the pending auto-login reply was run: a reply matched later may wait.
    std::function<void()> autoLoginReplyTaken;
};

ActivityHooks& Hooks();

struct TurnResult {
    bool busy = false;  // some activity has work now: do not wait before the next turn
    int received = 0;   // bytes the terminal poll showed
};

// Runs the activity steps of one loop turn, in order: macro, script, dialer, the
// terminal's receive poll, transfer, the mail session, host mode, the pending auto-engage and
// auto-login replies, the queued keys and the status line. Handling the window events that
// come before them is the caller's part of the turn.
TurnResult RunActivitySteps();

// The auto-login follow-up: marks name/password sent, disarms auto-login, and runs the
// reply text of entry (0..15 of the record's reply table) unless it is the EMSI entry
// and EMSI replies are not allowed. Another entry number does nothing.
void AutoLoginFollowUp(int entry);

}  // namespace ov::session
