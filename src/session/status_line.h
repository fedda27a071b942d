#pragma once
// The status line: what its panes show (the activity with the on-line time, the line
// settings, the 12-hour clock, the capture file), refreshed once a second, and the
// end of a call's bookkeeping when the carrier drops. The time comes in as an
// argument; the panes are drawn by whoever implements StatusPanes.

#include <cstdint>
#include <functional>
#include <string>

namespace ov::session {

inline constexpr const char* kOnLineWord = "ON LINE ";
inline constexpr const char* kRecordingWord = "Recording ";
inline constexpr const char* kTerminalWord = "Terminal";
inline constexpr size_t kActivityTextLimit = 40;
inline constexpr size_t kStatusWordLimit = 30;
inline constexpr int kFrameRedrawTurns = 4;

struct LocalTime {
    int hour = 0;  // 0..23
    int minute = 0;
    int second = 0;
    int month = 1;  // 1..12
    int day = 1;
    int yearsSince1900 = 0;
};

// The panes of the main window's bottom panel.
class StatusPanes {
public:
    virtual ~StatusPanes() = default;
    virtual void ShowActivity(const std::string& text) = 0;
    virtual void ShowLine(const std::string& text) = 0;
    virtual void ShowClock(const std::string& text) = 0;
    virtual void ShowCapture(const std::string& text) = 0;
    // While a script runs its status text takes the place of the four panes.
    virtual void ShowScriptPane(const std::string& text) = 0;
    virtual void HideScriptPane() {}
    // The sunken frames (of the four panes, or of the script pane).
    virtual void DrawFrames(bool scriptPane) { (void)scriptPane; }
    // Redraws the minimized window's icon text.
    virtual void InvalidateIcon() {}
};

// What the carrier-drop clean-up and the script pane reach outside the status line.
struct StatusLineHooks {
    std::function<void()> resetTerminalColours;  // light grey on black
    std::function<void()> writeCallLog;          // the call just ended
    std::function<void(uint32_t)> callStarted;   // carrier came up at these ticks
    // A call is on line (it connected, and its end has not been logged yet).
    std::function<bool()> callOnLine;
    std::function<void(int)> postCommand;   // to the main window
    std::function<bool()> screenSavedAway;  // the terminal screen is put aside
    std::function<std::string()> scriptStatusText;
};

// "%02d:%02d" with the hour on a 12-hour clock (0 is 12, 13 is 1).
std::string ClockText(const LocalTime& now);
int TwelveHour(int hour);

class StatusLine {
public:
    StatusLine(StatusPanes& panes, StatusLineHooks hooks)
        : m_panes(panes), m_hooks(std::move(hooks)) {}

    // The main loop's status-line step: reacts to a carrier change at once (a call on
    // line without carrier ended too, even when its carrier was never seen up), and
    // does the rest when the second of now differs from the last refresh's.
    void Refresh(const LocalTime& now, uint32_t ticks);

    // A paint of the window: the frames are redrawn during the next seconds.
    void NotePaint() { m_frameRedraw = 1; }
    void SetMinimized(bool minimized) { m_minimized = minimized; }
    uint32_t OnLineStart() const { return m_onLineStart; }

private:
    void CarrierChanged(uint32_t ticks);
    void CallEnded();
    bool ScriptRunning() const;

    StatusPanes& m_panes;
    StatusLineHooks m_hooks;
    int m_lastSecond = -1;
    int m_frameRedraw = 0;
    uint32_t m_onLineStart = 0;
    bool m_minimized = false;
    bool m_scriptPaneShown = false;
};

}  // namespace ov::session
