/*
 * Builds the main window: menu, top and bottom button panels, status panes and the stacked
 * terminal area between them. Menu items, buttons and accelerator keys all end in RunCommand,
 * which hands an id to the command table; UpdateCommandStates then brings enabling and ticks back
 * in line with the table and the parameter record. Mouse events of the attached terminal view pass
 * through eventFilter into the selection, whose result may go to the line. While the window runs
 * in the background, a timer turns the run state's progress into icon and title.
 */
#include "session/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "config/parameter_fields.h"
#include "platform/help.h"
#include "platform/installed.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/ui/top_buttons.h"
#include "terminal/history/capture.h"

#ifndef OV_VERSION
#define OV_VERSION "1.0"
#endif

#include "session/ui/status_panes.h"
#include "ui/drop_list.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

namespace {

constexpr int kTopPanelHeight = 56;
constexpr int kBottomPanelHeight = 60;

// One top button in both of its modes. With listId 0 the button stays in its place while the list
// is shown, but blank and disabled.
struct TopButtonLook {
    int id;
    TopIcon icon;
    TopIcon overlay;
    const char* caption;
    int listId;  // the command while the scroll-back list is shown (0: none)
    TopIcon listIcon;
    const char* listCaption;
};

// The nine top buttons, normal and while the scroll-back list is shown.
constexpr std::array<TopButtonLook, 9> kTopButtons{{
    {kCmdPhoneDirectory, TopIcon::kPhoneBook, TopIcon::kNone, "Ph-Book", 0, TopIcon::kNone, ""},
    {kCmdReceiveFile, TopIcon::kDisk, TopIcon::kReceiveArrow, "", kCmdScrollBackMarkedToFile,
     TopIcon::kNone, "Marked\nto file"},
    {kCmdSendFile, TopIcon::kDisk, TopIcon::kSendArrow, "", kCmdScrollBackAllToFile, TopIcon::kNone,
     "ALL\nto file"},
    {kCmdUserFunctions, TopIcon::kUtility, TopIcon::kNone, "Utility", kCmdScrollBackSendQuoted,
     TopIcon::kNone, "Send\nQuoted"},
    {kCmdQwkReader, TopIcon::kMail, TopIcon::kNone, "Mail", kCmdScrollBackSendPlain, TopIcon::kNone,
     "Send\nPlain"},
    {kCmdRunScript, TopIcon::kScript, TopIcon::kNone, "Script", 0, TopIcon::kNone, ""},
    {kCmdHelp, TopIcon::kHelp, TopIcon::kNone, "Help", 0, TopIcon::kNone, ""},
    {kCmdHangUp, TopIcon::kHangUp, TopIcon::kNone, "Hangup", 0, TopIcon::kNone, ""},
    {kCmdExit, TopIcon::kExit, TopIcon::kNone, "Exit", kCmdScrollBackClose, TopIcon::kClose,
     "Close"},
}};

struct BottomButton {
    int id;
    const char* caption;
};

// UpdateCommandStates pairs m_bottom with this table by index, so the order here is the order on
// screen and both arrays must have the same length.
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

// The menu "Orvane": popups and items in order (id 0: a separator).
struct MenuItem {
    const char* popup;
    const char* text;
    int id;
};

// Rows of one popup must stay next to each other: BuildMenu opens a new popup whenever the name
// differs from the row before.
constexpr MenuItem kMenu[] = {
    {"&File", "&Phone Directory   \tALT+D", kCmdPhoneDirectory},
    {"&File", "Run &Script", kCmdRunScript},
    {"&File", "&Record Script", kCmdRecordScript},
    {"&File", "&User Defined Functions", kCmdUserFunctions},
    {"&File", nullptr, 0},
    {"&File", "&Files / Directory Lister", kCmdFileLister},
    {"&File", "&Drop Files Hold Menu", kCmdDropFilesHold},
    {"&File", "&Jump DOS Shell   \tALT+J", kCmdDosShell},
    {"&File", nullptr, 0},
    {"&File", "E&xit Program  \tALT+X", kCmdExit},

    {"&Edit", "Copy To &Modem", kCmdCopyToModem},
    {"&Edit", "Copy To &Strings", kCmdCopyToStrings},
    {"&Edit", nullptr, 0},
    {"&Edit", "S&trings Menu", kCmdStringsMenu},
    {"&Edit", "Typing &Program", kCmdTypingEditor},

    {"C&onfigure", "&Port / Modem Setup    \tALT+P", kCmdPortModemSetup},
    {"C&onfigure", "&Auto Engage Protocols", kCmdAutoEngageSetup},
    {"C&onfigure", "Intelligent Auto &Login", kCmdAutoLoginSetup},
    {"C&onfigure", "&IEMSI Login", kCmdIemsiSetup},
    {"C&onfigure", "&Mail Setup", kCmdMailSetup},
    {"C&onfigure", "&Host Mode Setup", kCmdHostModeSetup},
    {"C&onfigure", "&Keyboard Macros", kCmdKeyboardMacros},
    {"C&onfigure", "Sub &Directories", kCmdDirectoriesSetup},
    {"C&onfigure", "&External Programs used internaly", kCmdExternalProgramsSetup},
    {"C&onfigure", "&User Defined Functions", kCmdUserFunctionsSetup},
    {"C&onfigure", nullptr, 0},
    {"C&onfigure", "&Font", kCmdFont},
    {"C&onfigure", "&Button color", kCmdButtonColour},
    {"C&onfigure", "&Colors", kCmdColoursSetup},

    {"&Session", "&Receive file          \tPgDn", kCmdReceiveFile},
    {"&Session", "&Send file             \tPgUp", kCmdSendFile},
    {"&Session", nullptr, 0},
    {"&Session", "&Capture file toggle   \tALT+C", kCmdCaptureToggle},
    {"&Session", "Scroll&Back buffer     \tALT+B", kCmdScrollBack},
    {"&Session", "Clear Scree&n          \tALT+N", kCmdClearScreen},
    {"&Session", "S&trings Menu", kCmdStringsMenu},
    {"&Session", nullptr, 0},
    {"&Session", "&Hang Up Modem", kCmdHangUp},
    {"&Session", "Send Modem Setup String", kCmdSendModemSetup},
    {"&Session", "Send Modem Init String", kCmdSendModemInit},
    {"&Session", "Send Modem Busy String", kCmdSendModemBusy},
    {"&Session", "Send Modem Un-Busy String", kCmdSendModemUnBusy},
    {"&Session", "Send Modem Answer String", kCmdSendModemAnswer},
    {"&Session", nullptr, 0},
    {"&Session", "&Poll Mail Nodes", kCmdMailPoll},

    {"QWK Mail", "&Internal QWK Reader", kCmdQwkReader},
    {"QWK Mail", "&External QWK Reader", kCmdExternalQwkReader},
    {"QWK Mail", "&Configure", kCmdExternalProgramsSetup},

    {"Host &Mode", "&Activate Host Mode", kCmdHostActivate},
    {"Host &Mode", "&De-activate Host Mode", kCmdHostDeactivate},
    {"Host &Mode", nullptr, 0},
    {"Host &Mode", "&User List", kCmdHostUserList},
    {"Host &Mode", "&File Areas Setup", kCmdHostFileAreas},
    {"Host &Mode", "&Message Areas Setup", kCmdHostMessageAreas},
    {"Host &Mode", "&Host Mode Setup", kCmdHostModeSetup},

    {"&Help", "&Online Help", kCmdHelp},
    {"&Help", "&About", kCmdAbout},
};

// The accelerator table "Term_Menu_Keys".
struct Accelerator {
    QKeyCombination keys;
    int id;
};

const Accelerator kTermMenuKeys[] = {
    {Qt::ALT | Qt::Key_B, kCmdScrollBack},
    {Qt::ALT | Qt::SHIFT | Qt::Key_B, kCmdScrollBack},
    {Qt::ALT | Qt::Key_C, kCmdCaptureToggle},
    {Qt::ALT | Qt::Key_J, kCmdDosShell},
    {Qt::ALT | Qt::Key_D, kCmdPhoneDirectory},
    {Qt::ALT | Qt::Key_P, kCmdPortModemSetup},
    {Qt::ALT | Qt::Key_X, kCmdExit},
    {QKeyCombination(Qt::Key_PageUp), kCmdSendFile},
    {QKeyCombination(Qt::Key_PageDown), kCmdReceiveFile},
};

// A plain child widget does not paint its own background, so the grey of the palette shows only
// with autoFillBackground on.
void PaintGrey(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(pal);
}

// Inverts the selected cells of the terminal view under it.
class SelectionOverlay : public QWidget {
public:
    explicit SelectionOverlay(QWidget* parent) : QWidget(parent) {
        // Mouse events fall through to the terminal view below, where the window's event filter
        // does the selecting.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName("selectionOverlay");
    }
    void SetSpan(QRect r) {
        m_span = r;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_span.isEmpty()) return;
        QPainter p(this);
        // XOR with white flips each colour bit, so text stays readable on any background: black
        // 000000 turns into FFFFFF and blue 0000AA into FFFF55. It works on what the view has
        // already drawn, so the overlay must not paint a background first.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(m_span, Qt::white);
    }

private:
    QRect m_span;
};

// A stored style outside 0..3 counts as 0, so callers get a value in that range whatever the
// record holds.
int ButtonStyle() {
    int style = Prm().Word(fld::kButtonStyle);
    return style >= 0 && style <= 3 ? style : 0;
}

QColor CustomButtonColour() {
    const uint8_t* c = Prm().At(fld::kColourButtons.offset);
    return QColor(c[0], c[1], c[2]);
}

bool CaptureFileOpen() {
    // With no CaptureFile installed the answer is false and CaptureOpen is not asked.
    return platform::Installed<terminal::CaptureFile>::Current() && terminal::CaptureOpen();
}

// The icon the window shows while minimized: the progress text, word-wrapped.
QIcon TextIcon(const QString& text) {
    QPixmap pixmap(64, 64);
    pixmap.fill(QColor(192, 192, 192));
    QPainter p(&pixmap);
    QFont f("DejaVu Sans");
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return QIcon(pixmap);
}

// The program's own icon: a terminal screen with a prompt.
QIcon ProgramIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20), 3));
    p.setBrush(QColor(192, 192, 192));
    p.drawRoundedRect(QRectF(4, 6, 56, 42), 5, 5);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(10, 12, 44, 30));
    p.drawRect(QRectF(22, 50, 20, 8));
    p.setPen(QPen(QColor(250, 220, 40), 3));
    p.drawLine(QPointF(15, 20), QPointF(22, 27));
    p.drawLine(QPointF(22, 27), QPointF(15, 34));
    p.drawLine(QPointF(26, 35), QPointF(38, 35));
    return QIcon(pixmap);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Orvane");
    setWindowTitle(m_title);
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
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
    // Needs the panels built above, since the steps that follow touch their buttons. The table's
    // callbacks are set only once menu and buttons exist; the UpdateCommandStates call further
    // down covers the commands registered before that.
    RegisterOwnCommands();
    BuildMenu();
    BuildAccelerators();
    m_commands.afterRun = [this](int) { UpdateCommandStates(); };
    m_commands.changed = [this] { UpdateCommandStates(); };
    m_minimizedTimer.setInterval(1000);
    connect(&m_minimizedTimer, &QTimer::timeout, this, &MainWindow::ShowMinimizedText);
    ApplyButtonColour();
    UpdateCommandStates();

    // An 80 x 25 screen of 8 x 16 cells until the terminal says what it shows.
    FitTerminalArea(QSize(640, 400));
}

MainWindow::~MainWindow() {
    // Both callbacks capture this window. Clearing them keeps a late change of the table from
    // reaching buttons and actions that are being destroyed.
    m_commands.afterRun = {};
    m_commands.changed = {};
}

// Sizes the window so that the terminal area gets the wanted size. With a menu bar 22 pixels high,
// an area of 640 x 400 gives 640 x (22 + 56 + 400 + 60) = 640 x 538. A maximized or full-screen
// window keeps its size.
void MainWindow::FitTerminalArea(QSize area) {
    if (isMaximized() || isFullScreen()) return;
    // The bar wraps in a narrow window, so its height depends on the width; a native menu bar
    // takes no room in the window. A negative answer means no height for that width is known, and
    // the size hint is used.
    int menu = menuBar()->isNativeMenuBar() ? 0 : menuBar()->heightForWidth(area.width());
    if (menu < 0) menu = menuBar()->sizeHint().height();
    // The panels have fixed heights, so their minimum height is right even before the first
    // layout.
    resize(area.width(),
           menu + m_topPanel->minimumHeight() + area.height() + m_bottomPanel->minimumHeight());
}

void MainWindow::SetPanelHeights(int top, int bottom) {
    m_topPanel->setFixedHeight(top);
    m_bottomPanel->setFixedHeight(bottom);
}

QMenu* MainWindow::MenuNamed(const QString& title) const {
    // The title is compared as stored, ampersand included: "&File" finds the menu, "File" does
    // not.
    for (QAction* action : menuBar()->actions())
        if (action->text() == title && action->menu()) return action->menu();
    return nullptr;
}

void MainWindow::RegisterOwnCommands() {
    constexpr auto kOwner = CommandOwner::kMainWindow;
    auto target = [](int value) {
        Prm().SetByte(fld::kSelectionTarget, static_cast<uint8_t>(value));
    };
    // Makes a test that reads the record each time it is called, so the tick follows a target
    // changed elsewhere.
    auto targetIs = [](int value) {
        return [value] { return Prm().Byte(fld::kSelectionTarget) == value; };
    };
    m_commands.Register(kCmdSelectionTargetNone, kOwner, [target] { target(kToNowhere); });
    m_commands.Register(
        kCmdSelectionTargetNoneToo, kOwner, [target] { target(kToNowhere); }, {},
        targetIs(kToNowhere));
    // Steps through the values 0, 1 and 2: from 2 the next is (2 + 1) % 3 = 0.
    m_commands.Register(kCmdSelectionTargetStep, kOwner,
                        [target] { target((Prm().Byte(fld::kSelectionTarget) + 1) % 3); });
    m_commands.Register(
        kCmdCopyToModem, kOwner, [target] { target(kToLine); }, {}, targetIs(kToLine));
    m_commands.Register(
        kCmdCopyToStrings, kOwner, [target] { target(kToStrings); }, {}, targetIs(kToStrings));
    m_commands.Register(kCmdAbout, kOwner, [this] { ShowAbout(); });
    m_commands.Register(kCmdHelp, kOwner, [] { platform::ShowHelp(platform::kHelpContents); });
    // Leaving goes through close(), so closeEvent and its onDestroy hook run just as when the user
    // closes the window.
    m_commands.Register(kCmdExit, kOwner, [this] { close(); });
    m_commands.Register(kCmdButtonColour, kOwner, [this] {
        // ButtonStyle cleans the stored value before the step: 3 goes on to 0, and an out-of-range
        // 9 counts as 0 and becomes 1.
        Prm().SetWord(fld::kButtonStyle, (ButtonStyle() + 1) % 4);
        ApplyButtonColour();
    });
    m_commands.Register(kCmdBackgroundRestore, kOwner, [this] { RestoreFromBackground(); });
}

void MainWindow::BuildMenu() {
    QMenu* menu = nullptr;
    const char* popup = nullptr;
    for (const MenuItem& item : kMenu) {
        // Compared as text, because equal literals in the table need not share one address. The
        // first row always opens a popup, so menu is set before it is used.
        if (!popup || std::string_view(popup) != item.popup) {
            popup = item.popup;
            menu = menuBar()->addMenu(QString::fromLatin1(item.popup));
            // Capture or the host setting may change without a menu command, so the states are
            // read again just before the popup shows.
            connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommandStates);
        }
        // A separator gets no entry in m_menuActions, so UpdateCommandStates never looks up id 0
        // for the menu.
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        // The text after the tab is shown as the item's key; the keys themselves are
        // the accelerator table's.
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setObjectName(QString("menu%1").arg(item.id));
        // Qt flips the tick of a checkable action by itself when it is chosen; UpdateCommandStates
        // afterwards sets it to the real state.
        action->setCheckable(item.id == kCmdCopyToModem || item.id == kCmdCopyToStrings ||
                             item.id == kCmdCaptureToggle || item.id == kCmdHostActivate);
        int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        m_menuActions.emplace_back(action, id);
    }
}

void MainWindow::BuildAccelerators() {
    for (const Accelerator& a : kTermMenuKeys) {
        auto* shortcut = new QShortcut(QKeySequence(a.keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setObjectName(QString("accelerator%1").arg(a.id));
        int id = a.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { RunCommand(id); });
        // Qt sends this signal instead of activated when several shortcuts match the same keys;
        // with both connected, the key still runs its command.
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, id] { RunCommand(id); });
        m_accelerators.push_back(shortcut);
    }
}

void MainWindow::UpdateCommandStates() {
    for (auto& [action, id] : m_menuActions) {
        action->setEnabled(m_commands.Enabled(id));
        if (!action->isCheckable()) continue;
        bool checked = m_commands.Checked(id);
        // Ticks that follow the program's state whoever owns the command.
        if (id == kCmdCaptureToggle) checked = CaptureFileOpen();
        if (id == kCmdHostActivate) checked = Prm().Byte(fld::kHostAtStartup) != 0;
        // setChecked does not emit triggered, so bringing a tick up to date cannot run the
        // command.
        action->setChecked(checked);
    }
    for (size_t i = 0; i < m_top.size(); ++i)
        m_top[i]->setEnabled(m_topIds[i] != 0 && m_commands.Enabled(m_topIds[i]));
    for (size_t i = 0; i < m_bottom.size(); ++i)
        m_bottom[i]->setEnabled(m_commands.Enabled(kBottomButtons[i].id));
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
        auto* b = new TopButton(panel);
        b->setObjectName(QString("topButton%1").arg(i + 1));
        m_top[i] = b;
        // The id is looked up at the click, not when connecting, so ShowTopButtons can switch a
        // button to its other command without a new connection. Id 0 marks a button with no
        // command in the present mode.
        connect(b, &TopButton::clicked, this, [this, i] {
            if (m_topIds[i] != 0) RunCommand(m_topIds[i]);
        });
        row->addWidget(b, 1);
    }
    // Comes after the loop because it sets the look of every button through m_top.
    ShowTopButtons();
    return panel;
}

// Fills m_topIds together with icon, caption and tip, so what a button shows and what it runs
// change in one step. Enabling is not touched here: SetScrollBackButtons and the constructor call
// UpdateCommandStates afterwards.
void MainWindow::ShowTopButtons() {
    for (size_t i = 0; i < kTopButtons.size(); ++i) {
        const TopButtonLook& look = kTopButtons[i];
        m_topIds[i] = m_listButtons ? look.listId : look.id;
        if (m_listButtons)
            m_top[i]->SetLook(look.listIcon, TopIcon::kNone, look.listCaption);
        else
            m_top[i]->SetLook(look.icon, look.overlay, look.caption);
        // A two-line caption becomes a one-line tip: "Marked\nto file" reads "Marked to file".
        QString tip =
            m_listButtons ? QString(look.listCaption).replace('\n', ' ') : QString(look.caption);
        // These two buttons have only icons in the normal mode, so their tips cannot come from the
        // caption.
        if (!m_listButtons && look.id == kCmdReceiveFile) tip = "Receive file";
        if (!m_listButtons && look.id == kCmdSendFile) tip = "Send file";
        m_top[i]->setToolTip(tip);
    }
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
        // A click must not take the keyboard focus, or the next keys typed would miss the
        // terminal.
        b->setFocusPolicy(Qt::NoFocus);
        // Lets the eight buttons shrink with the window; their captions would otherwise set a
        // lower limit on its width.
        b->setMinimumWidth(1);
        int id = button.id;
        connect(b, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
        m_bottom[i] = b;
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    m_panes = new StatusPaneRow(panel);
    column->addWidget(m_panes);
    return panel;
}

void MainWindow::ApplyButtonColour() {
    int style = ButtonStyle();
    // Writes a corrected style back, so an out-of-range value in the record is replaced by 0. An
    // unchanged value is not written.
    if (Prm().Word(fld::kButtonStyle) != style) Prm().SetWord(fld::kButtonStyle, style);
    QColor face = ButtonFaceColour(style, CustomButtonColour());
    for (TopButton* b : m_top) b->SetFace(face, ButtonTextColour(style));
}

void MainWindow::AddTerminalWidget(QWidget* widget) { m_areaStack->addWidget(widget); }

void MainWindow::ShowTerminalWidget(QWidget* widget) { m_areaStack->setCurrentWidget(widget); }

// Makes the view the source of mouse selection and F1 help. The overlay is a child of the view
// with the same rectangle; eventFilter keeps the two the same size later.
void MainWindow::AttachTerminal(QWidget* view, TerminalCells cells) {
    m_terminalView = view;
    m_cells = std::move(cells);
    view->installEventFilter(this);
    // Without tracking, move events come only while a button is held, which is all that dragging a
    // selection needs.
    view->setMouseTracking(false);
    m_selectionOverlay = new SelectionOverlay(view);
    m_selectionOverlay->setGeometry(view->rect());
    m_selectionOverlay->show();
}

void MainWindow::SetCommand(int id, std::function<void()> action) {
    m_commands.Set(id, std::move(action));
}

void MainWindow::RunCommand(int id, const std::string& text) { m_commands.Run(id, text); }

void MainWindow::SetScrollBackButtons(bool shown) {
    m_listButtons = shown;
    ShowTopButtons();
    // While the list is shown, keys such as PgUp and PgDn must reach it and not start a transfer.
    for (QShortcut* s : m_accelerators) s->setEnabled(!shown);
    UpdateCommandStates();
}

void MainWindow::SetStatusText(const QString& text) {
    // The pane takes one byte per character, so text outside Latin-1 does not survive the
    // conversion.
    m_panes->ShowActivity(text.toLatin1().toStdString());
}

void MainWindow::SetCapturePane(const QString& text) {
    m_panes->ShowCapture(text.toLatin1().toStdString());
}

QString MainWindow::CapturePaneText() const { return m_panes->Text(StatusPaneRow::kCapture); }

void MainWindow::ShowAbout() {
    QMessageBox box(QMessageBox::Information, "About Orvane",
                    QString("Orvane %1\n\nA dial-up communications suite: ANSI terminal, "
                            "transfers, scripts, host mode and mail.")
                        .arg(OV_VERSION),
                    QMessageBox::Ok, this);
    box.setObjectName("aboutBox");
    box.exec();
}

void MainWindow::SendModemText(const std::string& text) {
    ActivityHooks* hooks = platform::Installed<ActivityHooks>::Current();
    // With no hooks installed, or none for modem strings, the text is dropped silently.
    if (hooks && hooks->sendModemString) hooks->sendModemString(text);
}

// Returning true keeps an event from the terminal view. That happens for the mouse events
// TerminalMouse takes and for F1 as help; a resize and other keys go on to the view.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_terminalView) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
                return TerminalMouse(event);
            case QEvent::Resize:
                // The overlay is in no layout, so it has to follow the view's size here.
                if (m_selectionOverlay) m_selectionOverlay->setGeometry(m_terminalView->rect());
                break;
            case QEvent::KeyPress: {
                // F1 with nothing assigned to it opens the help.
                auto* key = static_cast<QKeyEvent*>(event);
                // Only a bare F1 counts, and only while the first function-key macro is empty;
                // with a macro assigned, the key goes on to the terminal.
                if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier &&
                    Prm().Text(fld::kFKeyMacros[0]).empty()) {
                    RunCommand(kCmdHelp);
                    return true;
                }
                break;
            }
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Runs a selection from press to release. It returns false, leaving the event to the view, when no
// cell lookup was attached; gridSize and rowText are then not called either.
bool MainWindow::TerminalMouse(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!m_cells.cellAt) return false;
    QPoint cell = m_cells.cellAt(mouse->position().toPoint());
    QSize grid = m_cells.gridSize();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton) return true;
            if (m_selection.Press(cell.x(), cell.y(), grid.width(), grid.height())) {
                // The grab brings moves and the release here even when the pointer leaves the
                // view; without it a drag that ends outside would never finish. The release branch
                // gives the mouse back.
                m_terminalView->grabMouse(Qt::CrossCursor);
                UpdateSelectionOverlay();
            }
            return true;
        case QEvent::MouseMove:
            if (m_selection.Selecting()) {
                // Only the column is passed on, so a selection stays in the row where it was
                // pressed.
                m_selection.Move(cell.x());
                UpdateSelectionOverlay();
            }
            return true;
        case QEvent::MouseButtonRelease: {
            if (mouse->button() == Qt::RightButton) {
                // A right button let go sends a fixed text and returns before the selection is
                // looked at, so a left drag in progress goes on.
                SendModemText(std::string(MouseSelection::kRightButtonText));
                return true;
            }
            if (mouse->button() != Qt::LeftButton || !m_selection.Selecting()) return true;
            // The row has to be known before Release, which is given that row's text.
            int row = m_selection.Row();
            SelectionResult result = m_selection.Release(cell.x(), m_cells.rowText(row),
                                                         Prm().Byte(fld::kSelectionTarget), Prm());
            m_terminalView->releaseMouse();
            UpdateSelectionOverlay();
            // Other kinds of result send nothing to the line.
            if (result.kind == SelectionResult::kSendToLine) SendModemText(result.text);
            return true;
        }
        default:
            return false;
    }
}

void MainWindow::UpdateSelectionOverlay() {
    auto* overlay = static_cast<SelectionOverlay*>(m_selectionOverlay);
    if (!overlay || !m_cells.cellRect) return;
    if (!m_selection.Selecting()) {
        // An empty rectangle makes paintEvent draw nothing, so the inversion disappears.
        overlay->SetSpan({});
        return;
    }
    QRect first = m_cells.cellRect(m_selection.FirstColumn(), m_selection.Row());
    QRect last = m_cells.cellRect(m_selection.LastColumn(), m_selection.Row());
    // Joining the two end cells covers the cells between them. With cells 8 pixels wide from x =
    // 0, columns 3 to 7 span x = 24 to 63, which is 40 pixels.
    overlay->SetSpan(first.united(last));
    overlay->raise();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only after the drag was accepted. Any URL is let in here; dropEvent then
    // picks out the local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
    // A drop of remote URLs alone ends here, before the record or the handler is touched.
    if (names.empty()) return;
    event->acceptProposedAction();
    // A handler takes over completely: nothing is stored in the record and the hold menu is not
    // opened.
    if (onFilesDropped) {
        onFilesDropped(names);
        return;
    }
    ui::StoreDroppedFiles(Prm(), names);  // a path too long for its slot is refused
    RunCommand(kCmdDropFilesHold);
}

void MainWindow::RunInBackground() {
    m_saveOnFocusLoss = false;
    // Must be set before the window is minimized, because ShowMinimizedText does nothing without
    // it. The timer then repeats that call once a second.
    m_background = true;
    setWindowIcon(TextIcon(MinimizedText()));
    showMinimized();
    ShowMinimizedText();
    m_minimizedTimer.start();
}

void MainWindow::RestoreFromBackground() {
    m_saveOnFocusLoss = true;
    // With the host set to run at startup (1), the window stays minimized and takes no focus, and
    // the timer goes on.
    bool hostAtStartup = Prm().Byte(fld::kHostAtStartup) == 1;
    if (isMinimized() && !hostAtStartup) {
        // Cleared before showNormal, so the state change that follows does not make changeEvent
        // repeat the same clean-up.
        m_background = false;
        m_minimizedTimer.stop();
        setWindowIcon(ProgramIcon());
        setWindowTitle(m_title);
        showNormal();
    }
    if (!hostAtStartup) {
        // The keys go where they went before: the terminal, or the scroll-back list.
        if (QWidget* area = m_areaStack->currentWidget())
            area->setFocus();
        else
            setFocus();
        activateWindow();
        raise();
    }
}

void MainWindow::SetTitle(const QString& title) {
    // The title is kept without progress text. In the background the next timer tick puts the
    // progress in front of it again.
    m_title = title;
    setWindowTitle(m_title);
}

QString MainWindow::MinimizedText() const {
    RunState* st = platform::Installed<RunState>::Current();
    // A transfer comes before the dialer when both are active. Progress 7 gives "07%" after a line
    // break and two blanks; ShowMinimizedText trims those. With neither active, or no RunState
    // installed, the text is empty.
    if (st && st->transferActive && transferProgress)
        return QString::asprintf("\r\n  %02d%%", transferProgress());
    if (st && st->dialerActive && dialerStatus)
        return QString::asprintf("\r\n  %s", dialerStatus().c_str());
    return {};
}

void MainWindow::ShowMinimizedText() {
    // A tick may arrive after the window is back on screen; its own icon and title must then stay.
    if (!m_background || !isMinimized()) return;
    QString text = MinimizedText();
    setWindowIcon(TextIcon(text.trimmed()));
    // With title "Orvane" and a transfer at 7 percent this gives "07% - Orvane"; without progress
    // text, the plain title.
    setWindowTitle(text.trimmed().isEmpty() ? m_title : text.trimmed() + " - " + m_title);
}

void MainWindow::changeEvent(QEvent* event) {
    // Minimizing also sends a state change, but isMinimized is true then, so RunInBackground does
    // not undo its own work here.
    if (event->type() == QEvent::WindowStateChange && !isMinimized() && m_background) {
        // Restored by the user: the window shows its own icon again.
        m_background = false;
        m_minimizedTimer.stop();
        setWindowIcon(ProgramIcon());
        setWindowTitle(m_title);
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The record keeps how the window was last shown, restored (0) or maximized (2),
    // and its client size; a minimized window leaves them.
    if (isMinimized()) return;
    Prm().SetWord(fld::kSavedSizeType, isMaximized() ? 2 : 0);
    // The central widget holds both button panels and the terminal area but not the menu bar, so
    // the saved height leaves the menu bar out.
    QSize client = centralWidget() ? centralWidget()->size() : this->size();
    uint32_t at = fld::kSavedClientSize.offset;
    // Width and height are two words side by side: the width at the field's offset, the height two
    // bytes on.
    Prm().SetWord(config::Field{at, 2}, client.width());
    Prm().SetWord(config::Field{at + 2, 2}, client.height());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The hook runs before the close is accepted, while the window and its widgets still exist.
    // The close is accepted whatever the hook does.
    if (onDestroy) onDestroy();
    event->accept();
}

}  // namespace ov::session
