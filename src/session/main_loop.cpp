/*
 * Runs one turn of the program's activities and reports whether the loop may wait before the next.
 * The steps are entries in the hook table; the flags that gate them sit in the run state and the
 * parameter record, and each is read when its step is reached, so a change made by one step counts
 * for those after it. A pending auto-engage action or auto-login reply is a record byte plus an
 * entry number in the record references, taken after the receive steps and before the queued keys
 * go out.
 */
#include "session/main_loop.h"

#include "config/parameter_record.h"
#include "platform/installed.h"
#include "serial/serial_channel.h"
#include "session/key_input.h"
#include "session/run_state.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

RunState& State() { return platform::Installed<RunState>::Get(); }

ActivityHooks& Hooks() { return platform::Installed<ActivityHooks>::Get(); }

namespace {

// The start-up byte alone is enough, so the terminal does not read the line even while the host
// state is still 0.
bool HostModeWanted() {
    return Prm().Byte(fld::kHostAtStartup) == 1 || Prm().Byte(fld::kHostState) != 0;
}

void RunMacroText(const std::string& text) {
    if (Hooks().runMacro && !text.empty()) Hooks().runMacro(text);
}

}  // namespace

// Entries 0 to 8 mark the name as sent, 9 to 13 the password, and 14 and 15 neither. Entry 3
// followed by entry 10 therefore disarms auto-login on the second call, once both marks are 1.
// Entry 14 disarms it at once, whether or not its text was run.
void AutoLoginFollowUp(int entry) {
    auto& prm = Prm();
    if (entry < 0 || entry >= static_cast<int>(fld::kAutoLoginReplies.count)) return;
    if (entry <= 8) prm.SetByte(fld::kAutoLoginNameSent, 1);
    if (entry >= 9 && entry <= 13) prm.SetByte(fld::kAutoLoginPasswordSent, 1);
    std::string text = prm.Text(fld::kAutoLoginReplies[static_cast<uint32_t>(entry)]);
    if (entry == 14) {
        if (prm.Byte(fld::kEmsiReplyAllowed) != 0) RunMacroText(text);
        prm.SetByte(fld::kAutoLoginArmed, 0);
    } else {
        RunMacroText(text);
    }
    if (prm.Byte(fld::kAutoLoginNameSent) == 1 && prm.Byte(fld::kAutoLoginPasswordSent) == 1)
        prm.SetByte(fld::kAutoLoginArmed, 0);
}

TurnResult RunActivitySteps() {
    RunState& st = State();
    ActivityHooks& h = Hooks();
    auto& prm = Prm();
    TurnResult r;

    if (st.macroRunning && h.macroStep) h.macroStep();
    if (st.scriptRunning && h.scriptStep) h.scriptStep();
    if (st.dialerActive && h.dialStep) h.dialStep(st.modelessDialog);
    // Host mode owns the line from its activation: its modem's RING is never the
    // terminal's to show.
    auto terminalReads = [&] {
        // Evaluated again for the busy result, because the steps in between may have started a
        // transfer or host mode. The hook test comes last and lets the caller invoke the hook
        // without checking it.
        return !st.transferActive && !st.mailSessionActive && !HostModeWanted() &&
               !st.dialerActive && st.mainWindowActive && h.pollTerminalReceive;
    };
    if (terminalReads()) r.received = h.pollTerminalReceive();
    if (st.transferActive && h.transferStep) h.transferStep(st.modelessDialog);
    if (st.mailSessionActive && h.mailStep) h.mailStep();
    if (HostModeWanted() && !st.transferActive && !st.mailSessionActive && h.hostStep)
        h.hostStep(st.modelessDialog);
    config::RecordReferences& refs = config::Refs();
    if (prm.Byte(fld::kAutoEngagePending) == 1) {
        // Cleared before the action runs: a request the action itself raises then survives, and
        // keeps the turn busy.
        prm.SetByte(fld::kAutoEngagePending, 0);
        int entry = refs.pendingAutoEngageEntry;
        if (entry >= 0 && entry < static_cast<int>(fld::kAutoEngageActions.count)) {
            if (h.runAutoEngageAction)
                h.runAutoEngageAction(entry);
            else
                RunMacroText(prm.Text(fld::kAutoEngageActions[static_cast<uint32_t>(entry)]));
        }
    }
    if (prm.Byte(fld::kAutoLoginReplyPending) == 1) {
        prm.SetByte(fld::kAutoLoginReplyPending, 0);
        AutoLoginFollowUp(refs.pendingAutoLoginEntry);
        if (h.autoLoginReplyTaken) h.autoLoginReplyTaken();
    }
    SendQueuedKeys();
    if (h.refreshStatusLine) h.refreshStatusLine();

    // A full block means more may be waiting, and so do bytes the channel took from the
    // driver (a modem command looking for its answer) without reading them: no
    // descriptor wakes the loop for those. The activities advance every turn.
    r.busy = r.received >= serial::kTerminalBlockSize ||
             (terminalReads() && h.lineHoldsUnread && h.lineHoldsUnread()) || st.macroRunning ||
             st.scriptRunning || st.dialerActive || st.transferActive || st.mailSessionActive ||
             (HostModeWanted() && h.hostStep) || prm.Byte(fld::kAutoEngagePending) == 1 ||
             prm.Byte(fld::kAutoLoginReplyPending) == 1 || !st.keyQueue.empty();
    return r;
}

}  // namespace ov::session
