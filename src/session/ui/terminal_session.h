#pragma once
// The terminal of the main window: the display model fed by the line, its view in the
// terminal area, and the scroll-back it fills.

#include <QObject>
#include <memory>

namespace ov::terminal {
class ScrollBack;
class TerminalDisplay;
class TerminalView;
}  // namespace ov::terminal

namespace ov::session {

class MainWindow;

class TerminalSession : public QObject {
    Q_OBJECT
public:
    explicit TerminalSession(MainWindow* window);
    ~TerminalSession() override;

    terminal::TerminalDisplay& Display() { return *m_display; }
    terminal::TerminalView& View() { return *m_view; }
    terminal::ScrollBack& History() { return *m_scrollBack; }

    // Shows received or local bytes and schedules the repaint.
    void Show(const uint8_t* bytes, int count);

    // Sends the line's blocks to this terminal and its replies to the line.
    void ConnectToChannel();

private:
    std::unique_ptr<terminal::ScrollBack> m_scrollBack;
    std::unique_ptr<terminal::TerminalDisplay> m_display;
    terminal::TerminalView* m_view;  // owned by the window
};

}  // namespace ov::session
