#pragma once
// The typing editor's window, "Typing Program": a grid of characters in a fixed font
// that the user types into, under a menu bar whose one item, "&File", calls the file
// callback (the owner runs the main window's command 110, which picks a file).
// Closing it writes MSG.TMP and calls the close callback (the owner posts command 83,
// which restores the terminal screen).

#include <QWidget>
#include <functional>
#include <string>

#include "terminal/history/typing_editor.h"

class QAction;
class QMenuBar;

namespace ov::terminal {

class TypingEditorWindow : public QWidget {
    Q_OBJECT
public:
    explicit TypingEditorWindow(QWidget* parent = nullptr);

    // Shows the window and gives it the focus. Without a grid (the first time, or
    // after closing) it gets a blank one of its current size; a window already open
    // keeps what was typed. (The owner saves the terminal screen and suspends saving
    // first.)
    void ShowTypingEditor();
    void SetCloseCallback(std::function<void()> onClose);
    void SetFileCallback(std::function<void()> onFile);
    // Where the message goes; "MSG.TMP" in the working directory by default.
    void SetMessagePath(std::string path);

    const TypingGrid& Grid() const { return m_grid; }
    QSize CellSize() const;
    // The menu bar's "&File" item (Alt+F reaches it).
    QAction* FileAction() const { return m_fileAction; }
    // The pixels the menu bar takes above the grid.
    int GridTop() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RebuildGrid();

    TypingGrid m_grid;
    QMenuBar* m_menuBar = nullptr;
    QAction* m_fileAction = nullptr;
    std::function<void()> m_onClose;
    std::function<void()> m_onFile;
    std::string m_messagePath = kMessageFileName;
    bool m_resized = false;  // a resize came while the window was being shown
};

}  // namespace ov::terminal
