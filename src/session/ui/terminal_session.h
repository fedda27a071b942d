#pragma once
// The terminal of the main window: the display model fed by the line, its view in the
// terminal area, the scroll-back it fills with the list laid over the area, the
// capture file and the typing editor, and the main-window commands that reach them.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "terminal/history_ui/scrollback_list_view.h"
#include "terminal/history_ui/typing_editor_window.h"
#include "terminal/screen_size.h"
#include "terminal/view/terminal_view.h"

class QActionGroup;
class QFont;

namespace ov::terminal {
class ScrollBack;
class TerminalDisplay;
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
    terminal::ScrollBackListView& List() { return *m_list; }
    terminal::TypingEditorWindow& TypingEditor() { return *m_editor; }

    // Shows received or local bytes and schedules the repaint.
    void Show(const uint8_t* bytes, int count);

    // Sends the line's blocks to this terminal, its replies to the line, and the
    // capture block's writes to the capture counters.
    void ConnectToChannel();

    // What the main window's commands of the same names do (session/commands.h).
    void ShowScrollBack();
    void CloseScrollBack();
    void ToggleCaptureFile();
    void ShowTypingEditor();
    // The scroll-back list or the typing editor is in front of the terminal: the
    // terminal's screen is put aside until it comes back.
    bool ScreenSavedAway() const;
    void ChooseFont();
    void RefreshCapturePane();
    // Colours back to light grey on black, the screen cleared, then text (a CR when
    // there is none).
    void ClearScreen(const std::string& text);

    // Cells of the screen as the view shows them: the cell under a view pixel (-1 left
    // of or above the grid), a cell's place, and a row's characters (blank as space).
    QPoint CellAt(QPoint pixel) const;
    QRect CellRect(int column, int row) const;
    std::string RowText(int row) const;

    // The screen's size in cells (80 x 25 unless OV.INI says otherwise): the display
    // takes it, the view places it in the terminal area and the window is fitted to
    // it. remember keeps the choice in OV.INI.
    void SetScreenSize(terminal::ScreenSize size, bool remember);
    terminal::ScreenSize ScreenSize() const { return m_screenSize; }

    // The terminal font for the view and the scroll-back list; the cell size and
    // the panel heights go into the parameter record, and with describe the font's
    // description too.
    void ApplyTerminalFont(const QFont& font, bool describe);

    // Opens the capture file of a name typed in the capture dialog, its variables
    // expanded (as "<OpenCapture>" does); unset, the name is used as typed.
    std::function<void(const std::string& name)> openCapture;

private:
    void RegisterCommands();
    void LoadTerminalFont();
    void AddScreenSizeMenu();
    void FitWindow();

    MainWindow* m_window;
    std::string m_shownCapturePane;
    bool m_capturePaneShown = false;
    terminal::ScreenSize m_screenSize = terminal::kDefaultScreenSize;
    QActionGroup* m_screenSizeActions = nullptr;
    std::unique_ptr<terminal::ScrollBack> m_scrollBack;
    std::unique_ptr<terminal::TerminalDisplay> m_display;
    // Owned by the window; guarded, since either of the two may be destroyed first.
    QPointer<terminal::TerminalView> m_view;
    QPointer<terminal::ScrollBackListView> m_list;
    QPointer<terminal::TypingEditorWindow> m_editor;
};

}  // namespace ov::session
