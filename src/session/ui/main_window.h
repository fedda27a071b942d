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
class QPushButton;
class QStackedLayout;

namespace ov::session {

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

    // Called when the window is being destroyed (the quit message of the loop).
    std::function<void()> onDestroy;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    QWidget* BuildTopPanel(QWidget* parent);
    QWidget* BuildBottomPanel(QWidget* parent);

    QWidget* m_area;
    QStackedLayout* m_areaStack;
    std::array<QPushButton*, 9> m_top{};
    std::array<int, 9> m_topIds{};
    QLabel* m_statusPane = nullptr;
    QLabel* m_capturePane = nullptr;
    std::map<int, std::function<void()>> m_commands;
};

}  // namespace ov::session
