#include "session/main_loop.h"

#include "config/parameter_record.h"
#include "session/run_state.h"

namespace ov::session {

using config::Prm;
namespace fld {
using namespace config::fld;
// Trigger and host flags the loop reads.
inline constexpr config::Field kEmsiReplyAllowedFlag{458, 1};
inline constexpr config::Field kReplyPending{459, 1};
inline constexpr config::Field kNameSent{461, 1};
inline constexpr config::Field kPasswordSent{462, 1};
inline constexpr config::Field kEngagePending{465, 1};
inline constexpr config::Field kHostModeAtStartup{454, 1};
}  // namespace fld

RunState& State() {
    static RunState state;
    return state;
}

ActivityHooks& Hooks() {
    static ActivityHooks hooks;
    return hooks;
}

namespace {

bool HostModeWanted() {
    return Prm().Byte(fld::kHostModeAtStartup) == 1 || Prm().Byte(fld::kHostState) != 0;
}

void RunMacroText(const std::string& text) {
    if (Hooks().runMacro && !text.empty()) Hooks().runMacro(text);
}

}  // namespace

void AutoLoginFollowUp(int entry) {
    auto& prm = Prm();
    if (entry >= 0 && entry <= 8) prm.SetByte(fld::kNameSent, 1);
    if (entry >= 9 && entry <= 13) prm.SetByte(fld::kPasswordSent, 1);
    std::string text = Hooks().autoLoginReplyText ? Hooks().autoLoginReplyText(entry) : "";
    if (entry == 14) {
        if (prm.Byte(fld::kEmsiReplyAllowedFlag) != 0) RunMacroText(text);
        prm.SetByte(fld::kAutoLoginArmed, 0);
    } else {
        RunMacroText(text);
    }
    if (prm.Byte(fld::kNameSent) == 1 && prm.Byte(fld::kPasswordSent) == 1)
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
    if (!st.transferActive && prm.Byte(fld::kHostState) == 0 && !st.dialerActive &&
        st.mainWindowActive && h.pollTerminalReceive)
        r.received = h.pollTerminalReceive();
    if (st.transferActive && h.transferStep) h.transferStep(st.modelessDialog);
    if (HostModeWanted() && !st.transferActive && !st.mailSessionActive && h.hostStep)
        h.hostStep(st.modelessDialog);
    if (prm.Byte(fld::kEngagePending) == 1) {
        prm.SetByte(fld::kEngagePending, 0);
        RunMacroText(h.pendingAutoEngageAction ? h.pendingAutoEngageAction() : "");
    }
    if (prm.Byte(fld::kReplyPending) == 1) {
        prm.SetByte(fld::kReplyPending, 0);
        if (h.pendingAutoLoginEntry) AutoLoginFollowUp(h.pendingAutoLoginEntry());
    }
    if (st.pendingKeyStringSet) {
        if (h.sendModemString) h.sendModemString(st.pendingKeyString);
        st.pendingKeyStringSet = false;
    }
    if (h.refreshStatusLine) h.refreshStatusLine();

    // A full block means more may be waiting; the activities advance every turn.
    r.busy = r.received >= 1024 || st.macroRunning || st.scriptRunning || st.dialerActive ||
             st.transferActive || (HostModeWanted() && h.hostStep) ||
             prm.Byte(fld::kEngagePending) == 1 || prm.Byte(fld::kReplyPending) == 1 ||
             st.pendingKeyStringSet;
    return r;
}

}  // namespace ov::session
