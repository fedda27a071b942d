#include "session/ui/main_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "session/ui/status_panes.h"

namespace ov::session {

namespace {

constexpr int kTopPanelHeight = 56;
constexpr int kBottomPanelHeight = 60;

struct TopButton {
    int id;
    const char* caption;
    int listId;  // the command while the scroll-back list is shown
    const char* listCaption;
};

// The nine top buttons, normal and while the scroll-back list is shown.
constexpr std::array<TopButton, 9> kTopButtons{{
    {kCmdPhoneDirectory, "Ph-Book", 0, ""},
    {kCmdReceiveFile, "Receive", kCmdScrollBackMarkedToFile, "Marked\nto file"},
    {kCmdSendFile, "Send", kCmdScrollBackAllToFile, "ALL\nto file"},
    {kCmdUserFunctions, "Utility", kCmdScrollBackSendQuoted, "Send\nQuoted"},
    {kCmdQwkReader, "Mail", kCmdScrollBackSendPlain, "Send\nPlain"},
    {kCmdRunScript, "Script", 0, ""},
    {kCmdHelp, "Help", 0, ""},
    {kCmdHangUp, "Hangup", 0, ""},
    {kCmdExit, "Exit", kCmdScrollBackClose, "Close"},
}};

struct BottomButton {
    int id;
    const char* caption;
};

constexpr std::array<BottomButton, 8> kBottomButtons{{
    {kCmdSendUserName, "Name>"},
    {kCmdSendPassword, "PWD>"},
    {kCmdSendId, "ID>"},
    {kCmdSendAlias, "Alias>"},
    {kCmdSendMessageFile, "MsgFile>"},
    {kCmdCaptureToggle, "Capture^"},
    {kCmdScrollBack, "Scroll"},
    {kCmdDosShell, "DOS"},
}};

void PaintGrey(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(pal);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Orvane");
    setWindowTitle("Orvane");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_area = new QWidget(central);
    m_area->setObjectName("terminalArea");
    m_area->setAutoFillBackground(true);
    QPalette pal = m_area->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_area->setPalette(pal);
    m_areaStack = new QStackedLayout(m_area);
    m_areaStack->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BuildTopPanel(central));
    layout->addWidget(m_area, 1);
    layout->addWidget(BuildBottomPanel(central));
    setCentralWidget(central);
    BuildMenu();

    // An 80 x 25 screen of 8 x 16 cells until the terminal says what it shows.
    FitTerminalArea(QSize(640, 400));
}

void MainWindow::FitTerminalArea(QSize area) {
    if (isMaximized() || isFullScreen()) return;
    int menu = menuBar()->isNativeMenuBar() ? 0 : menuBar()->heightForWidth(area.width());
    if (menu < 0) menu = menuBar()->sizeHint().height();
    resize(area.width(),
           menu + m_topPanel->minimumHeight() + area.height() + m_bottomPanel->minimumHeight());
}

void MainWindow::SetPanelHeights(int top, int bottom) {
    m_topPanel->setFixedHeight(top);
    m_bottomPanel->setFixedHeight(bottom);
}

QMenu* MainWindow::MenuNamed(const QString& title) const {
    for (QAction* action : menuBar()->actions())
        if (action->text() == title && action->menu()) return action->menu();
    return nullptr;
}

void MainWindow::BuildMenu() {
    struct Item {
        const char* menu;
        const char* text;
        int id;
        QKeySequence keys;
        const char* name;  // the action's object name
    };
    const Item items[] = {
        {"&File", "E&xit Program", kCmdExit, QKeySequence(Qt::ALT | Qt::Key_X), "exitAction"},
        {"&Session", "&Capture file toggle", kCmdCaptureToggle, QKeySequence(Qt::ALT | Qt::Key_C),
         "captureToggleAction"},
        {"&Session", "Scroll&Back buffer", kCmdScrollBack, QKeySequence(Qt::ALT | Qt::Key_B),
         "scrollBackAction"},
        {"&Session", "&Typing Program", kCmdTypingEditor, QKeySequence(), "typingEditorAction"},
        {"&Configure", "&Font", kCmdFont, QKeySequence(), "fontAction"},
    };
    std::map<QString, QMenu*> menus;
    for (const Item& item : items) {
        QMenu*& menu = menus[item.menu];
        if (!menu) menu = menuBar()->addMenu(item.menu);
        QAction* action = menu->addAction(item.text);
        action->setObjectName(item.name);
        if (!item.keys.isEmpty()) action->setShortcut(item.keys);
        int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
}

QWidget* MainWindow::BuildTopPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    m_topPanel = panel;
    panel->setObjectName("topPanel");
    panel->setFixedHeight(kTopPanelHeight);
    PaintGrey(panel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < kTopButtons.size(); ++i) {
        auto* b = new QPushButton(kTopButtons[i].caption, panel);
        b->setObjectName(QString("topButton%1").arg(i + 1));
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The panels never hold the window wider than the terminal screen.
        b->setMinimumWidth(1);
        m_top[i] = b;
        m_topIds[i] = kTopButtons[i].id;
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (m_topIds[i] != 0) RunCommand(m_topIds[i]);
        });
        row->addWidget(b);
    }
    return panel;
}

QWidget* MainWindow::BuildBottomPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    m_bottomPanel = panel;
    panel->setObjectName("bottomPanel");
    panel->setFixedHeight(kBottomPanelHeight);
    PaintGrey(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* buttons = new QHBoxLayout;
    for (size_t i = 0; i < kBottomButtons.size(); ++i) {
        const BottomButton& button = kBottomButtons[i];
        auto* b = new QPushButton(button.caption, panel);
        b->setObjectName(QString("bottomButton%1").arg(i + 1));
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(1);
        int id = button.id;
        connect(b, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    m_panes = new StatusPaneRow(panel);
    column->addWidget(m_panes);
    return panel;
}

void MainWindow::AddTerminalWidget(QWidget* widget) { m_areaStack->addWidget(widget); }

void MainWindow::ShowTerminalWidget(QWidget* widget) { m_areaStack->setCurrentWidget(widget); }

void MainWindow::SetCommand(int id, std::function<void()> action) {
    m_commands[id] = std::move(action);
}

void MainWindow::RunCommand(int id) {
    if (id == kCmdExit) {
        close();
        return;
    }
    auto it = m_commands.find(id);
    if (it != m_commands.end() && it->second) it->second();
}

void MainWindow::SetScrollBackButtons(bool shown) {
    for (size_t i = 0; i < kTopButtons.size(); ++i) {
        m_topIds[i] = shown ? kTopButtons[i].listId : kTopButtons[i].id;
        m_top[i]->setText(shown ? kTopButtons[i].listCaption : kTopButtons[i].caption);
    }
}

void MainWindow::SetStatusText(const QString& text) {
    m_panes->ShowActivity(text.toLatin1().toStdString());
}

void MainWindow::SetCapturePane(const QString& text) {
    m_panes->ShowCapture(text.toLatin1().toStdString());
}

QString MainWindow::CapturePaneText() const { return m_panes->Text(StatusPaneRow::kCapture); }

void MainWindow::closeEvent(QCloseEvent* event) {
    if (onDestroy) onDestroy();
    event->accept();
}

}  // namespace ov::session
