#pragma once
// The main window "Orvane": the top panel of nine buttons, the terminal area, and the
// bottom panel with eight buttons and the status panes. Commands (from the menu, the
// accelerators and the buttons) go through one table of numbered commands; the parts
// of the program register what each number does.

#include <QMainWindow>
#include <array>
#include <functional>
#include <map>

#include "session/commands.h"

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;

namespace ov::session {

class StatusPaneRow;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The terminal area shows one of its widgets at a time: the terminal view, or the
    // scroll-back list laid over it.
    void AddTerminalWidget(QWidget* widget);
    void ShowTerminalWidget(QWidget* widget);
    QWidget* TerminalArea() const { return m_area; }

    // What a command number does; an unregistered number does nothing.
    void SetCommand(int id, std::function<void()> action);
    void RunCommand(int id);

    // The top buttons carry the scroll-back commands while the list is shown.
    void SetScrollBackButtons(bool shown);
    // The status panes: the activity word and the capture / scroll-back counter pane.
    void SetStatusText(const QString& text);
    void SetCapturePane(const QString& text);
    QString CapturePaneText() const;
    // The status panes (the status line draws into them).
    StatusPaneRow* StatusPanes() const { return m_panes; }

    // Sizes the window so that its terminal area, between the panels, is exactly
    // area (a maximized or full-screen window keeps its size).
    void FitTerminalArea(QSize area);
    // The panels above and below the terminal area, in pixels.
    void SetPanelHeights(int top, int bottom);
    // The menu of that title in the menu bar ("&Configure"), or null.
    QMenu* MenuNamed(const QString& title) const;

    // Called when the window is being destroyed (the quit message of the loop).
    std::function<void()> onDestroy;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    QWidget* BuildTopPanel(QWidget* parent);
    QWidget* BuildBottomPanel(QWidget* parent);

    QWidget* m_area;
    QWidget* m_topPanel = nullptr;
    QWidget* m_bottomPanel = nullptr;
    QStackedLayout* m_areaStack;
    std::array<QPushButton*, 9> m_top{};
    std::array<int, 9> m_topIds{};
    StatusPaneRow* m_panes = nullptr;
    std::map<int, std::function<void()>> m_commands;
};

}  // namespace ov::session
