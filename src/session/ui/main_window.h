#pragma once
// The main window "Orvane": top panel, terminal area, bottom panel. The command table,
// buttons and status panes fill the panels; the terminal view fills the area.

#include <QMainWindow>
#include <functional>

class QVBoxLayout;

namespace ov::session {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Puts a widget in the terminal area (replacing what was there).
    void SetTerminalWidget(QWidget* widget);
    QWidget* TerminalArea() const { return m_area; }
    QWidget* TopPanel() const { return m_top; }
    QWidget* BottomPanel() const { return m_bottom; }

    // Called when the window is being destroyed (the quit message of the loop).
    std::function<void()> onDestroy;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_top;
    QWidget* m_area;
    QWidget* m_bottom;
    QVBoxLayout* m_areaLayout;
};

}  // namespace ov::session
