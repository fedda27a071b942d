#pragma once
// The main window "Orvane": the top panel of nine buttons, the terminal area, and the
// bottom panel with eight buttons and the status panes; the menu "Orvane" and the
// accelerator table "Term_Menu_Keys". Every command (menu, accelerators, buttons,
// other parts of the program) runs through the command table, where the command's
// owner registers what it does; an item or button whose command nobody registered is
// greyed. Object names: the menu actions are "menu" + the command number ("menu300"),
// the buttons "topButton1".."topButton9" and "bottomButton1".."bottomButton8".

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "session/command_table.h"
#include "session/commands.h"
#include "session/selection.h"

class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QStackedLayout;

namespace ov::session {

class StatusPaneRow;
class TopButton;

// What the window needs of the terminal view for mouse selection.
struct TerminalCells {
    std::function<QPoint(QPoint pixel)> cellAt;  // the cell under a view pixel
    std::function<QRect(int column, int row)> cellRect;
    std::function<QSize()> gridSize;  // columns, rows
    std::function<std::string(int row)> rowText;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The terminal area shows one of its widgets at a time: the terminal view, or the
    // scroll-back list laid over it.
    void AddTerminalWidget(QWidget* widget);
    void ShowTerminalWidget(QWidget* widget);
    QWidget* TerminalArea() const { return m_area; }
    // The terminal view whose cells the mouse selects.
    void AttachTerminal(QWidget* view, TerminalCells cells);

    CommandTable& Commands() { return m_commands; }
    // Registers what a command number does, for the owner the command table names.
    void SetCommand(int id, std::function<void()> action);
    // Runs a registered, enabled command; anything else does nothing.
    void RunCommand(int id, const std::string& text = {});

    // The top buttons carry the scroll-back commands while the list is shown, and the
    // accelerators are off (the list takes its keys).
    void SetScrollBackButtons(bool shown);
    bool ScrollBackButtons() const { return m_listButtons; }
    // The command top button index (0..8) runs now (0: none).
    int TopButtonCommand(int index) const { return m_topIds[static_cast<size_t>(index)]; }
    // Enables the menu items and buttons and ticks the items as the command table says
    // now (also done whenever a menu opens and after every command).
    void UpdateCommandStates();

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
    // The menu of that title in the menu bar ("C&onfigure"), or null.
    QMenu* MenuNamed(const QString& title) const;

    // Applies the record's button colour to the top buttons.
    void ApplyButtonColour();

    // The background run: minimized, the window shows the running activity's progress
    // instead of its icon; RestoreFromBackground (command 600) brings it back.
    void RunInBackground();
    void RestoreFromBackground();
    bool SaveOnFocusLoss() const { return m_saveOnFocusLoss; }
    // What the minimized window shows: the transfer's percentage, the dialer's status,
    // or nothing.
    QString MinimizedText() const;
    // The window's own title ("Orvane"), also behind the text a minimised window shows.
    void SetTitle(const QString& title);
    std::function<int()> transferProgress;      // 0..100
    std::function<std::string()> dialerStatus;  // the dialer's status text

    // Sends text to the line through the modem-string sender ("^" letters and "~"
    // pauses); what the mouse selection and the right button send.
    void SendModemText(const std::string& text);

    // The selection the mouse is making on the terminal.
    const MouseSelection& Selection() const { return m_selection; }

    // Files dropped on the window (local paths); empty: they go into the hold list and
    // command 114 runs.
    std::function<void(const std::vector<std::string>& paths)> onFilesDropped;

    // Called when the window is being destroyed (the quit message of the loop).
    std::function<void()> onDestroy;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildMenu();
    void BuildAccelerators();
    void RegisterOwnCommands();
    QWidget* BuildTopPanel(QWidget* parent);
    QWidget* BuildBottomPanel(QWidget* parent);
    void ShowTopButtons();
    void ShowAbout();
    bool TerminalMouse(QEvent* event);
    void UpdateSelectionOverlay();
    void ShowMinimizedText();

    QWidget* m_area;
    QWidget* m_topPanel = nullptr;
    QWidget* m_bottomPanel = nullptr;
    QStackedLayout* m_areaStack;
    std::array<TopButton*, 9> m_top{};
    std::array<int, 9> m_topIds{};
    std::array<QPushButton*, 8> m_bottom{};
    bool m_listButtons = false;
    StatusPaneRow* m_panes = nullptr;
    CommandTable m_commands;
    std::vector<std::pair<QAction*, int>> m_menuActions;
    std::vector<QShortcut*> m_accelerators;

    QPointer<QWidget> m_terminalView;
    TerminalCells m_cells;
    QWidget* m_selectionOverlay = nullptr;
    MouseSelection m_selection;

    bool m_saveOnFocusLoss = true;
    bool m_background = false;
    QString m_title = QStringLiteral("Orvane");
    QTimer m_minimizedTimer;
};

}  // namespace ov::session
