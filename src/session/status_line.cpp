/*
 * Keeps the status line and the record's time and date texts current, and reacts to the carrier
 * coming and going. Refresh is the entry point: carrier changes are looked at on each call, while
 * the panes are redrawn only when the clock's second has changed. A change goes through
 * CarrierChanged, which starts the on-line clock or hands over to CallEnded. The channel's carrier
 * state, the run state's status text and the frame redraw counter link these steps.
 */
#include "session/status_line.h"

#include <cstdio>

#include "config/parameter_record.h"
#include "platform/clock.h"
#include "serial/line_settings.h"
#include "serial/serial_channel.h"
#include "session/commands.h"
#include "session/run_state.h"
#include "terminal/history/capture.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

namespace {

constexpr int kHostWaitingForOperator = 3;

std::string Format(const char* format, int a, int b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

}  // namespace

// Hour 0 becomes 12, 12 stays 12, and 13 becomes 1.
int TwelveHour(int hour) {
    if (hour > 12) return hour - 12;
    return hour == 0 ? 12 : hour;
}

std::string ClockText(const LocalTime& now) {
    return Format("%02d:%02d", TwelveHour(now.hour), now.minute);
}

bool StatusLine::ScriptRunning() const { return State().scriptRunning; }

// Restores what the call changed. Host mode is posted again when the record asks for it at
// start-up, except while its state is the operator wait. An open capture is toggled shut and its
// pane emptied.
void StatusLine::CallEnded() {
    auto& prm = Prm();
    if (m_hooks.resetTerminalColours) m_hooks.resetTerminalColours();
    if (m_hooks.writeCallLog) m_hooks.writeCallLog();
    if (prm.Byte(fld::kHostAtStartup) == 1 &&
        prm.Byte(fld::kHostState) != kHostWaitingForOperator && m_hooks.postCommand)
        m_hooks.postCommand(kCmdHostMode);
    // A phone entry's rate and format end with its call.
    serial::LoadLineSettings(serial::Settings());
    serial::ApplyLineSettings(serial::Settings());
    State().statusText = kTerminalWord;
    if (terminal::CaptureOpen()) {
        m_frameRedraw = 1;
        terminal::ToggleCapture();
        m_panes.ShowCapture("");
        m_panes.DrawFrames(false);
    }
}

// The channel's flag is cleared before the hooks run, so this change is handled once. The carrier
// state then tells the direction: not 0 starts the elapsed time from ticks, 0 ends the call.
void StatusLine::CarrierChanged(uint32_t ticks) {
    m_frameRedraw = 1;
    serial::ClearCarrierChanged();
    if (serial::Channel().carrierState != 0) {
        m_onLineStart = ticks;
        if (m_hooks.callStarted) m_hooks.callStarted(ticks);
    } else {
        CallEnded();
    }
    m_panes.DrawFrames(ScriptRunning());
}

void StatusLine::Refresh(const LocalTime& now, uint32_t ticks) {
    // While the screen is saved away the carrier flag is left standing, so the change is handled
    // by the first refresh after the screen returns. The panes below are still updated.
    const bool screenSaved = m_hooks.screenSavedAway && m_hooks.screenSavedAway();
    if (!screenSaved) {
        if (serial::Channel().carrierChanged == 1) {
            CarrierChanged(ticks);
        } else if (serial::Channel().carrierState == 0 && m_hooks.callOnLine &&
                   m_hooks.callOnLine()) {
            // Connected, and the carrier was gone before anyone read it up.
            m_frameRedraw = 1;
            // No flag is cleared on this path; it is taken again at each refresh until callOnLine
            // answers false.
            CallEnded();
            m_panes.DrawFrames(ScriptRunning());
        }
    }
    if (now.second == m_lastSecond) return;

    auto& prm = Prm();
    const bool script = ScriptRunning();
    // The counter starts at 1 after a carrier change and rises once per pass, so the frames are
    // redrawn on kFrameRedrawTurns passes, one for each new second, before it falls back to 0.
    if (m_frameRedraw != 0) {
        m_panes.DrawFrames(script);
        if (++m_frameRedraw > kFrameRedrawTurns) m_frameRedraw = 0;
    }
    if (serial::Channel().carrierState != 0) {
        char elapsed[16] = {};
        platform::ElapsedRecord e = platform::ElapsedText(m_onLineStart, ticks, elapsed);
        if (!script) {
            std::string text = prm.Byte(fld::kScriptRecording) == 1 ? kRecordingWord : kOnLineWord;
            text += elapsed;
            m_panes.ShowActivity(text.substr(0, kActivityTextLimit));
        }
        // Auto-login answers prompts only during a call's first minute.
        if (e.hours > 0 || e.minutes > 0) prm.SetByte(fld::kAutoLoginArmed, 0);
    } else if (!script) {
        m_panes.ShowActivity(State().statusText.substr(0, kStatusWordLimit));
    }
    // The script pane replaces the line settings and the clock. m_scriptPaneShown remembers it, so
    // that the pane is hidden once, on the first pass after the script ends.
    if (script) {
        m_scriptPaneShown = true;
        m_panes.DrawFrames(true);
        m_panes.ShowScriptPane(m_hooks.scriptStatusText ? m_hooks.scriptStatusText() : "");
    } else {
        if (m_scriptPaneShown) m_panes.HideScriptPane();
        m_scriptPaneShown = false;
        m_panes.ShowLine("COM" + serial::FormatLineSettings(serial::Settings()));
        m_panes.ShowClock(ClockText(now));
    }
    // The record's texts are written even while a script hides the clock pane.
    prm.SetText(fld::kCurrentTimeText, ClockText(now));
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", now.month, now.day, now.yearsSince1900);
    prm.SetText(fld::kCurrentDateText, date);
    // Both numbers are padded to two digits: 7 March gives "0307".
    prm.SetText(fld::kMonthDayText, Format("%02d%02d", now.month, now.day));
    // The scroll-back list's line counter has the capture pane while it is shown.
    if (terminal::CaptureOpen() && State().mainWindowActive && !script)
        m_panes.ShowCapture(terminal::CapturePaneText());
    m_lastSecond = now.second;
    if (m_minimized) m_panes.InvalidateIcon();
}

}  // namespace ov::session
