// The main window on the offscreen platform: the menu "Orvane" and its enabling and
// ticks, every command reaching its owner from its menu item, button or key, mouse
// selection sending to a real peer on an exec: line, dropped files in the hold list,
// the help window at its contexts, Port Setup from the menu, the background run, and
// the tick clock's waits keeping the window painted.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/clock.h"
#include "platform/help.h"
#include "platform/installed.h"
#include "platform/program_folder.h"
#include "platform/qt/qt_help_window.h"
#include "platform/serial_driver.h"
#include "serial/channel_state.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/ui/event_pump.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "session/ui/top_buttons.h"
#include "terminal/history/capture.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_view.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
using config::Prm;
namespace fld = config::fld;

// Qt allows one application object in a process, so the tests share this one. Anything set on it,
// such as a style, lasts beyond the test that set it.
QApplication& App() { return ov::test::TestApplication(); }

// Runs the event loop in slices of at most 20 ms until the condition holds or the time is up. The
// condition is asked once more at the end, so it must bear repeated calls, and a timeout shows as
// false.
template <typename F>
bool ProcessUntil(F done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) App().processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A file that does not exist yet reads as an empty string, which lets a test poll for a peer's
// output. Binary mode keeps CR and ESC bytes as they were written.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MainWindowTest : public testing::Test {
protected:
    // The application must exist before a derived fixture makes widgets, so it is asked for first.
    void SetUp() override {
        App();
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-main-window-");
        m_dir = m_folder->Path();
    }
    void TearDown() override { m_folder.reset(); }
    // A failed ASSERT leaves this helper only, not the function that called it; the test is marked
    // as failed but its caller carries on.
    void LoadRecord() { ASSERT_EQ(config::LoadParameterFile(), config::kLoadOk); }

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    fs::path m_dir;
};

// A window with its terminal and the program's state, as start-up makes them.
class WindowTest : public MainWindowTest {
protected:
    // The record is loaded before the window is built. The wait at the end matters for the key
    // tests, since shortcuts and focus belong to the active window, and activation arrives through
    // the event loop.
    void SetUp() override {
        MainWindowTest::SetUp();
        LoadRecord();
        m_window = std::make_unique<MainWindow>();
        m_terminal = std::make_unique<TerminalSession>(m_window.get());
        m_hooks.sendModemString = [this](const std::string& text) { m_sent += text; };
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(ProcessUntil([&] { return m_window->isActiveWindow(); }));
    }
    // The terminal was given a pointer to the window, so it goes first. Both are gone before the
    // program folder is removed.
    void TearDown() override {
        m_terminal.reset();
        m_window.reset();
        MainWindowTest::TearDown();
    }
    // Menu actions are found by object name, "menu" followed by the command number, so command 316
    // is "menu316". The result is null when no item carries the command.
    QAction* Action(int id) { return m_window->findChild<QAction*>(QString("menu%1").arg(id)); }
    QMenu* Popup(const char* title) { return m_window->MenuNamed(title); }
    TopButton* Top(int n) { return m_window->findChild<TopButton*>(QString("topButton%1").arg(n)); }
    terminal::TerminalView& View() { return m_terminal->View(); }
    // The centre of the cell in the view's own coordinates. Aiming at the middle keeps a click
    // inside its cell whatever the font's size.
    QPoint CellCentre(int column, int row) { return m_terminal->CellRect(column, row).center(); }

    // Each piece of state stands before the install that refers to it, so on destruction the
    // install is undone first. The window and terminal are declared last and therefore never
    // outlive the state they work on.
    serial::ChannelState m_channel;
    platform::ScopedInstall<serial::ChannelState> m_channelInstalled{m_channel};
    terminal::CaptureFile m_capture;
    platform::ScopedInstall<terminal::CaptureFile> m_captureInstalled{m_capture};
    RunState m_runState;
    platform::ScopedInstall<RunState> m_runStateInstalled{m_runState};
    ActivityHooks m_hooks;
    platform::ScopedInstall<ActivityHooks> m_hooksInstalled{m_hooks};
    std::string m_sent;  // what went to the modem-string sender
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<TerminalSession> m_terminal;
};

TEST_F(WindowTest, TheMenuHasItsSevenPopupsAndEveryItemNamesAKnownCommand) {
    QStringList titles;
    for (QAction* a : m_window->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "C&onfigure", "&Session", "QWK Mail",
                                   "Host &Mode", "&Help"}));
    int items = 0;
    for (QAction* a : m_window->findChildren<QAction*>()) {
        if (!a->objectName().startsWith("menu")) continue;
        ++items;
        int id = a->objectName().mid(4).toInt();
        EXPECT_NE(FindCommandRoute(id), nullptr) << a->text().toStdString();
    }
    EXPECT_EQ(items, 49);
    // The texts are the menu resource's, the accelerator after a tab.
    EXPECT_EQ(Action(kCmdCaptureToggle)->text(), "&Capture file toggle   \tALT+C");
    EXPECT_EQ(Action(kCmdClearScreen)->text(), "Clear Scree&n          \tALT+N");
    EXPECT_EQ(Action(kCmdExternalProgramsSetup)->text(), "&External Programs used internaly");
    // The terminal's Screen Size choice sits in Configure.
    EXPECT_NE(Popup("C&onfigure")->findChild<QMenu*>("screenSizeMenu"), nullptr);
}

// Commands nobody registered are greyed, in the menu and on the buttons; registering
// one (for its owner only) enables it.
TEST_F(WindowTest, UnregisteredCommandsAreGreyedUntilTheirOwnerRegisters) {
    // Items are enabled or greyed when their popup is about to open, so sending the signal
    // refreshes them without showing a menu.
    emit Popup("&File")->aboutToShow();
    EXPECT_FALSE(Action(kCmdPhoneDirectory)->isEnabled());
    EXPECT_FALSE(Top(1)->isEnabled());
    EXPECT_TRUE(Action(kCmdExit)->isEnabled());
    EXPECT_TRUE(Top(9)->isEnabled());
    EXPECT_TRUE(Top(7)->isEnabled());  // help
    EXPECT_TRUE(Action(kCmdCaptureToggle)->isEnabled());

    int runs = 0;
    // Registration is refused when the owner named is not the one in the command table, and the
    // handler is not kept: running the command afterwards leaves the count at 0.
    EXPECT_FALSE(
        m_window->Commands().Register(kCmdPhoneDirectory, CommandOwner::kDialer, [&] { ++runs; }));
    // A command that the table gives to nobody cannot be registered, even when the caller names
    // kNobody as its owner.
    EXPECT_FALSE(m_window->Commands().Register(106, CommandOwner::kNobody, [&] { ++runs; }));
    m_window->RunCommand(kCmdPhoneDirectory);
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(m_window->Commands().Register(kCmdPhoneDirectory, CommandOwner::kPhoneDirectory,
                                              [&] { ++runs; }));
    emit Popup("&File")->aboutToShow();
    EXPECT_TRUE(Action(kCmdPhoneDirectory)->isEnabled());
    EXPECT_TRUE(Top(1)->isEnabled());
    QTest::mouseClick(Top(1), Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    // An enabling test greys a registered command while it says no.
    bool available = false;
    m_window->Commands().Register(
        kCmdHangUp, CommandOwner::kModemControl, [&] { ++runs; }, [&] { return available; });
    m_window->UpdateCommandStates();
    EXPECT_FALSE(Top(8)->isEnabled());
    // The enabling test guards the command itself as well as the button: the count stays at 1,
    // although RunCommand bypasses the greyed button.
    m_window->RunCommand(kCmdHangUp);
    EXPECT_EQ(runs, 1);
    available = true;
    m_window->UpdateCommandStates();
    EXPECT_TRUE(Top(8)->isEnabled());
}

TEST_F(WindowTest, MenuTicksFollowSelectionTargetCaptureAndHostMode) {
    struct Row {
        int command;
        int target;
    };
    // The rows build on each other, since the target carries over. The step command goes from the
    // strings to nowhere and then to the line, while the other commands set their target directly
    // whatever it was before.
    for (Row r : {Row{.command = kCmdCopyToStrings, .target = kToStrings},
                  Row{.command = kCmdSelectionTargetStep, .target = kToNowhere},
                  Row{.command = kCmdSelectionTargetStep, .target = kToLine},
                  Row{.command = kCmdCopyToModem, .target = kToLine},
                  Row{.command = kCmdSelectionTargetNone, .target = kToNowhere}}) {
        m_window->RunCommand(r.command);
        EXPECT_EQ(Prm().Byte(fld::kSelectionTarget), r.target) << r.command;
        // The ticks are worked out as the popup opens, so each check is preceded by this signal.
        // With the target at nowhere, neither item is ticked.
        emit Popup("&Edit")->aboutToShow();
        EXPECT_EQ(Action(kCmdCopyToModem)->isChecked(), r.target == kToLine);
        EXPECT_EQ(Action(kCmdCopyToStrings)->isChecked(), r.target == kToStrings);
    }

    emit Popup("&Session")->aboutToShow();
    EXPECT_FALSE(Action(kCmdCaptureToggle)->isChecked());
    // With a name the toggle opens the capture; the later call without one closes it. The menu
    // must follow the capture's own state, because neither call goes through the window.
    ASSERT_TRUE(terminal::ToggleCapture(std::string_view("TICK.CAP")) >= 0);
    ASSERT_TRUE(terminal::CaptureOpen());
    emit Popup("&Session")->aboutToShow();
    EXPECT_TRUE(Action(kCmdCaptureToggle)->isChecked());
    terminal::ToggleCapture();
    emit Popup("&Session")->aboutToShow();
    EXPECT_FALSE(Action(kCmdCaptureToggle)->isChecked());

    Prm().SetByte(fld::kHostAtStartup, 1);
    emit Popup("Host &Mode")->aboutToShow();
    EXPECT_TRUE(Action(kCmdHostActivate)->isChecked());
}

// Every command of the table reaches its owner's handler from where the user gives it:
// its menu item, its top or bottom button, its key; the internal ones as commands.
TEST_F(WindowTest, EveryCommandReachesItsOwner) {
    std::map<int, int> ran;
    for (const CommandRoute& route : kCommandRoutes) {
        if (route.owner == CommandOwner::kNobody) {
            EXPECT_FALSE(m_window->Commands().Register(route.id, CommandOwner::kMainWindow, [] {}));
            continue;
        }
        int id = route.id;
        // The handler holds the id by value, since the loop variable is gone when it runs, and the
        // counter map by reference, so all handlers count in one place.
        ASSERT_TRUE(m_window->Commands().Register(id, route.owner, [&ran, id] { ++ran[id]; }))
            << id;
    }
    // Must follow the registrations: a disabled button ignores a click and a disabled action does
    // not trigger, so nothing would be counted below.
    m_window->UpdateCommandStates();
    // Collects the commands that an item or a button has delivered. The pass near the end runs the
    // remaining ones directly.
    std::set<int> given;
    for (QAction* a : m_window->findChildren<QAction*>()) {
        if (!a->objectName().startsWith("menu")) continue;
        int id = a->objectName().mid(4).toInt();
        int before = ran[id];
        a->trigger();
        EXPECT_EQ(ran[id], before + 1) << "menu item " << a->text().toStdString();
        given.insert(id);
    }
    // Compares the counters before and after each click and wants exactly one command to have run,
    // without fixing which. A command that has no entry in the copy yet counts as 0 there.
    auto clickAll = [&](const QString& prefix, int count) {
        for (int n = 1; n <= count; ++n) {
            auto* b = m_window->findChild<QAbstractButton*>(prefix + QString::number(n));
            std::map<int, int> before = ran;
            QTest::mouseClick(b, Qt::LeftButton);
            int changed = 0;
            for (auto& [id, runs] : ran)
                if (runs != before[id]) {
                    ++changed;
                    given.insert(id);
                }
            EXPECT_EQ(changed, 1) << prefix.toStdString() << n;
        }
    };
    clickAll("topButton", 9);
    clickAll("bottomButton", 8);
    // The same nine top buttons take on other commands in this mode. Five are checked by command
    // and the other four must be disabled, so each button is accounted for.
    m_window->SetScrollBackButtons(true);
    // While the list is shown the buttons carry its commands.
    struct ListButton {
        int button;
        int command;
    };
    for (ListButton b : {ListButton{.button = 2, .command = kCmdScrollBackMarkedToFile},
                         ListButton{.button = 3, .command = kCmdScrollBackAllToFile},
                         ListButton{.button = 4, .command = kCmdScrollBackSendQuoted},
                         ListButton{.button = 5, .command = kCmdScrollBackSendPlain},
                         ListButton{.button = 9, .command = kCmdScrollBackClose}}) {
        int before = ran[b.command];
        QTest::mouseClick(Top(b.button), Qt::LeftButton);
        EXPECT_EQ(ran[b.command], before + 1) << "button " << b.button;
        given.insert(b.command);
    }
    for (int n : {1, 6, 7, 8}) EXPECT_FALSE(Top(n)->isEnabled()) << "blank button " << n;
    m_window->SetScrollBackButtons(false);

    // The accelerator table "Term_Menu_Keys", typed into the terminal.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command;
    };
    // The keys below are sent to the view, as they would be while the user is typing in the
    // terminal.
    View().setFocus();
    for (Key k : {Key{Qt::Key_B, Qt::AltModifier, kCmdScrollBack},
                  Key{Qt::Key_B, Qt::AltModifier | Qt::ShiftModifier, kCmdScrollBack},
                  Key{Qt::Key_C, Qt::AltModifier, kCmdCaptureToggle},
                  Key{Qt::Key_J, Qt::AltModifier, kCmdDosShell},
                  Key{Qt::Key_D, Qt::AltModifier, kCmdPhoneDirectory},
                  Key{Qt::Key_P, Qt::AltModifier, kCmdPortModemSetup},
                  Key{Qt::Key_X, Qt::AltModifier, kCmdExit},
                  Key{Qt::Key_PageUp, Qt::NoModifier, kCmdSendFile},
                  Key{Qt::Key_PageDown, Qt::NoModifier, kCmdReceiveFile}}) {
        int before = ran[k.command];
        QTest::keyClick(&View(), k.key, k.modifiers);
        EXPECT_EQ(ran[k.command], before + 1) << "key for " << k.command;
    }
    // With the scroll-back list up the keys are the list's.
    m_window->SetScrollBackButtons(true);
    // Page Up sends a file in the normal mode, as the table above showed. With the list up the
    // same key must leave that counter alone.
    int before = ran[kCmdSendFile];
    QTest::keyClick(&View(), Qt::Key_PageUp);
    EXPECT_EQ(ran[kCmdSendFile], before);
    m_window->SetScrollBackButtons(false);

    // What no menu item, button or key gives, other parts send as commands.
    for (const CommandRoute& route : kCommandRoutes) {
        // Commands already delivered by an item or a button are skipped. One given by a key alone
        // may run again here, which does no harm because the check is relative to the count just
        // before.
        if (route.owner == CommandOwner::kNobody || given.count(route.id)) continue;
        int runs = ran[route.id];
        m_window->RunCommand(route.id);
        EXPECT_EQ(ran[route.id], runs + 1) << route.id;
    }
    // A last sweep over the table, so that a command added to it later cannot slip past the steps
    // above.
    for (const CommandRoute& route : kCommandRoutes)
        if (route.owner != CommandOwner::kNobody) {
            EXPECT_GE(ran[route.id], 1) << route.id;
        }
}

TEST_F(WindowTest, MouseSelectionSendsWhatTheCellsHoldOrKeepsItInTheStrings) {
    // Row 0 holds "Hello World" in columns 0 to 10 and row 1 holds "  1) Files" in columns 0 to 9.
    // The cells in the table below refer to this layout.
    m_terminal->Display().DisplayText("Hello World\r\n  1) Files");
    View().FlushChanges();
    struct Row {
        const char* name;
        int target;
        QPoint from, to;  // cells
        Qt::MouseButton button;
        std::string sent;
        std::string stored;  // in strings entry 0
    };
    // Both end cells belong to the selection, so columns 0 to 4 give "Hello", and 10 back to 6
    // give "World". A drag from column 2 of row 1 to column 8 of row 0 stays on row 1 and gives
    // "1) File". A single cell is sent to the line even when the target is the strings.
    const Row rows[] = {
        {.name = "five cells to the line",
         .target = kToLine,
         .from = {0, 0},
         .to = {4, 0},
         .button = Qt::LeftButton,
         .sent = "Hello",
         .stored = ""},
        {.name = "dragged right to left",
         .target = kToLine,
         .from = {10, 0},
         .to = {6, 0},
         .button = Qt::LeftButton,
         .sent = "World",
         .stored = ""},
        {.name = "a blank cell sends CR",
         .target = kToLine,
         .from = {20, 0},
         .to = {20, 0},
         .button = Qt::LeftButton,
         .sent = "\r",
         .stored = ""},
        {.name = "one cell sends its character",
         .target = kToStrings,
         .from = {2, 1},
         .to = {2, 1},
         .button = Qt::LeftButton,
         .sent = "1",
         .stored = ""},
        {.name = "the span follows the start row",
         .target = kToLine,
         .from = {2, 1},
         .to = {8, 0},
         .button = Qt::LeftButton,
         .sent = "1) File",
         .stored = ""},
        {.name = "to the strings",
         .target = kToStrings,
         .from = {0, 0},
         .to = {10, 0},
         .button = Qt::LeftButton,
         .sent = "",
         .stored = "Hello World"},
        {.name = "nowhere",
         .target = kToNowhere,
         .from = {0, 0},
         .to = {3, 0},
         .button = Qt::LeftButton,
         .sent = "",
         .stored = ""},
        {.name = "the right button sends ESC",
         .target = kToLine,
         .from = {3, 0},
         .to = {3, 0},
         .button = Qt::RightButton,
         .sent = "\x1b",
         .stored = ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts with nothing sent and the first strings entry empty, so what is found
        // afterwards comes from that row's own mouse action.
        m_sent.clear();
        Prm().SetText(fld::kStringsList[0], "");
        Prm().SetByte(fld::kSelectionTarget, static_cast<uint8_t>(r.target));
        // The right button acts on a plain click and has no drag, so the selecting state is
        // checked for the left button only.
        if (r.button == Qt::RightButton) {
            QTest::mouseClick(&View(), Qt::RightButton, {}, CellCentre(r.from.x(), r.from.y()));
        } else {
            QTest::mousePress(&View(), Qt::LeftButton, {}, CellCentre(r.from.x(), r.from.y()));
            EXPECT_TRUE(m_window->Selection().Selecting());
            QTest::mouseMove(&View(), CellCentre(r.to.x(), r.to.y()));
            QTest::mouseRelease(&View(), Qt::LeftButton, {}, CellCentre(r.to.x(), r.to.y()));
            EXPECT_FALSE(m_window->Selection().Selecting());
        }
        EXPECT_EQ(m_sent, r.sent);
        EXPECT_EQ(Prm().Text(fld::kStringsList[0]), r.stored);
    }
}

// The selected span is drawn inverted while the button is down, and only the span.
TEST_F(WindowTest, TheSelectedSpanShowsInverted) {
    View().FlushChanges();
    // The cells used here are blank, so a centre pixel shows pure background: black normally and
    // white when inverted. No letter shape can disturb the comparison.
    QTest::mousePress(&View(), Qt::LeftButton, {}, CellCentre(20, 3));
    QTest::mouseMove(&View(), CellCentre(23, 3));
    QImage during = m_window->grab().toImage();
    // The grab covers the whole window, while cell positions are relative to the view, so the
    // view's offset has to be added.
    QPoint origin = View().mapTo(m_window.get(), QPoint(0, 0));
    EXPECT_EQ(during.pixelColor(origin + CellCentre(21, 3)), QColor(Qt::white));
    // Column 24 is one past the end of the span, and the check after it is one row below. Together
    // they show that the inversion stops at the span's edges.
    EXPECT_EQ(during.pixelColor(origin + CellCentre(24, 3)), QColor(Qt::black));
    EXPECT_EQ(during.pixelColor(origin + CellCentre(21, 4)), QColor(Qt::black));
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, CellCentre(23, 3));
    QImage after = m_window->grab().toImage();
    EXPECT_EQ(after.pixelColor(origin + CellCentre(21, 3)), QColor(Qt::black));
}

TEST_F(WindowTest, SelectionsFillTheStringsListAndTheLastEntryTakesTheOverflow) {
    m_terminal->Display().DisplayText("ABCDEFGHIJKLMNOPQRST");
    View().FlushChanges();
    Prm().SetByte(fld::kSelectionTarget, kToStrings);
    // Each selection covers three cells starting one further along: i = 0 gives "ABC", i = 14
    // gives "OPQ" and i = 15 gives "PQR". There are 15 entries, so the last two compete for entry
    // 14.
    for (int i = 0; i < 16; ++i) {
        QTest::mousePress(&View(), Qt::LeftButton, {}, CellCentre(i, 0));
        QTest::mouseRelease(&View(), Qt::LeftButton, {}, CellCentre(i + 2, 0));
    }
    for (uint32_t slot = 0; slot < 14; ++slot)
        EXPECT_EQ(Prm().Text(fld::kStringsList[slot]),
                  std::string("ABCDEFGHIJKLMNOPQR").substr(slot, 3));
    EXPECT_EQ(Prm().Text(fld::kStringsList[14]), "PQR");  // the 16th replaced the 15th
    EXPECT_TRUE(m_sent.empty());
}

// Builds a drop of local files and delivers it directly to the widget. sendEvent returns after the
// event has been handled, so the data and both events may live on the stack.
void Drop(QWidget* target, const std::vector<std::string>& names) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& n : names) urls << QUrl::fromLocalFile(QString::fromStdString(n));
    mime.setUrls(urls);
    // A drop goes to the widget that took the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

TEST_F(WindowTest, SixteenDroppedFilesFillTheHoldListAndOpenIt) {
    int opened = 0;
    // The handler counts openings, so the check after the drop shows that sixteen files open the
    // list once and not sixteen times.
    m_window->Commands().Register(kCmdDropFilesHold, CommandOwner::kDropFiles, [&] { ++opened; });
    std::vector<std::string> names;
    for (int i = 1; i <= 16; ++i) names.push_back("/tmp/dropped/FILE" + std::to_string(i) + ".ZIP");
    Drop(m_window.get(), names);
    EXPECT_EQ(opened, 1);
    // The 16th down to the 3rd in the first 14 slots; the 2nd, then the 1st, in the 15th.
    for (uint32_t slot = 0; slot < 14; ++slot)
        EXPECT_EQ(Prm().Text(fld::kDroppedFiles[slot]), names[15 - slot]) << slot;
    EXPECT_EQ(Prm().Text(fld::kDroppedFiles[14]), names[0]);

    // A path too long for its 128-byte slot is refused, never cut.
    Prm().SetText(fld::kDroppedFiles[3], "");
    // The path is 201 characters long. The fourth slot was emptied just above, so there is room in
    // the list and the length is the reason the path does not appear.
    std::string longName = "/" + std::string(200, 'x');
    Drop(m_window.get(), {longName});
    EXPECT_EQ(Prm().Text(fld::kDroppedFiles[3]), "");
    // The list opens for this drop too, even though its path was not stored.
    EXPECT_EQ(opened, 2);
}

TEST_F(WindowTest, ButtonColourStepsThroughFourFaces) {
    std::vector<QColor> faces;
    // The style starts at 0 and is stepped before it is read, so the four rounds leave 1, 2, 3 and
    // then 0 again. The first three faces are dark blue, red and yellow.
    for (int i = 0; i < 4; ++i) {
        m_window->RunCommand(kCmdButtonColour);
        faces.push_back(Top(1)->grab().toImage().pixelColor(6, 6));
        EXPECT_EQ(Prm().Word(fld::kButtonStyle), (i + 1) % 4);
    }
    EXPECT_EQ(faces[0], QColor(0, 0, 80));
    EXPECT_EQ(faces[1], QColor(190, 0, 0));
    EXPECT_EQ(faces[2], QColor(190, 190, 10));
}

TEST_F(WindowTest, ABackgroundRunShowsTheTransferProgressAndCommand600BringsItBack) {
    m_runState.transferActive = true;
    m_window->transferProgress = [] { return 7; };
    m_window->RunInBackground();
    EXPECT_FALSE(m_window->SaveOnFocusLoss());
    ASSERT_TRUE(ProcessUntil([&] { return m_window->isMinimized(); }));
    EXPECT_EQ(m_window->MinimizedText(), "\r\n  07%");
    EXPECT_TRUE(m_window->windowTitle().startsWith("07%")) << m_window->windowTitle().toStdString();
    m_runState.transferActive = false;
    m_runState.dialerActive = true;
    m_window->dialerStatus = [] { return std::string("Dialing 3"); };
    EXPECT_EQ(m_window->MinimizedText(), "\r\n  Dialing 3");
    m_runState.dialerActive = false;
    m_window->RunCommand(kCmdBackgroundRestore);
    ASSERT_TRUE(ProcessUntil([&] { return !m_window->isMinimized(); }));
    EXPECT_TRUE(m_window->SaveOnFocusLoss());
    EXPECT_EQ(m_window->windowTitle(), "Orvane");
    // The keys go to the terminal again, not to the window around it.
    EXPECT_TRUE(ProcessUntil([&] { return QApplication::focusWidget() == &View(); }));
}

TEST_F(WindowTest, TheAboutBoxNamesTheProduct) {
    QString text;
    // The box is modal, so RunCommand does not return until it is closed. The timer fires inside
    // the box's own event loop, takes the text and accepts the box, which lets the test continue.
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    m_window->RunCommand(kCmdAbout);
    EXPECT_TRUE(text.startsWith("Orvane ")) << text.toStdString();
}

// The help: its contexts open their topics, every link leads to a topic, every menu
// command has one, and the Help button and F1 open the contents.
TEST_F(WindowTest, HelpOpensAtItsContextsFromTheButtonAndF1) {
    platform::QtHelpWindow help;
    ASSERT_TRUE(help.LoadError().empty()) << help.LoadError();
    // The help is a local object installed by address, so the call with nullptr at the end of the
    // test has to take it out before it is destroyed.
    platform::InstallHelp(&help);
    struct Row {
        int context;
        const char* key;
    };
    for (Row r : {Row{.context = platform::kHelpPortSetup, .key = "port-setup"},
                  Row{.context = platform::kHelpAtCommands, .key = "at-commands"},
                  Row{.context = platform::kHelpMacrosReference, .key = "macros-reference"},
                  Row{.context = platform::kHelpMacrosOverview, .key = "macros-overview"},
                  Row{.context = platform::kHelpModemCommands, .key = "modem-commands"},
                  Row{.context = platform::kHelpModemResponses, .key = "modem-responses"},
                  Row{.context = 4242, .key = "contents"}}) {
        // Context 4242 belongs to no topic and must fall back to the contents, where the others
        // open the topic named in their row.
        platform::ShowHelp(r.context);
        ASSERT_NE(help.Shown(), nullptr);
        EXPECT_EQ(help.Shown()->key, r.key) << r.context;
    }
    std::set<std::string> keys;
    for (const platform::HelpTopic& t : help.Topics()) keys.insert(t.key);
    for (const platform::HelpTopic& t : help.Topics())
        for (size_t at = t.body.find("topic:"); at != std::string::npos;
             at = t.body.find("topic:", at + 1)) {
            // The key runs from just after "topic:", six characters on, to the closing quote. A
            // link to "topic:keys" followed by a quote therefore gives "keys".
            std::string key = t.body.substr(at + 6, t.body.find('"', at) - at - 6);
            EXPECT_TRUE(keys.count(key)) << t.key << " links to " << key;
        }
    for (QAction* a : m_window->findChildren<QAction*>())
        if (a->objectName().startsWith("menu")) {
            // Command topics are keyed by number, so the item "menu316" needs a topic "cmd-316".
            EXPECT_TRUE(keys.count("cmd-" + a->objectName().mid(4).toStdString()))
                << "no topic for " << a->text().toStdString();
        }

    // The search lists the topics holding every word, the index every topic.
    auto* search = help.findChild<QLineEdit*>("helpSearch");
    auto* index = help.findChild<QListWidget*>("helpIndex");
    EXPECT_EQ(index->count(), static_cast<int>(help.Topics().size()));
    // A search narrows the same list that serves as the index, and the best known match is
    // expected first. Each entry carries its topic key as user data, so the check does not depend
    // on the title.
    search->setText("carrier lock");
    ASSERT_GE(index->count(), 1);
    EXPECT_EQ(index->item(0)->data(Qt::UserRole).toString(), "port-setup");
    search->setText("");
    // A link in the text opens its topic.
    help.ShowTopic("keys");
    emit help.findChild<QTextBrowser*>("helpText")->anchorClicked(QUrl("topic:cmd-117"));
    EXPECT_EQ(help.Shown()->key, "cmd-117");

    // Hidden first, so that being visible afterwards can only come from the button.
    help.hide();
    QTest::mouseClick(Top(7), Qt::LeftButton);
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.Shown()->key, "contents");
    // F1 is a macro key; with no macro on it, it opens the help.
    help.ShowTopic("keys");
    View().setFocus();
    // The first function key entry is the one for F1. Empty, the key opens the help; with a macro
    // in it, as below, the key belongs to the macro and the help stays on the topic "keys".
    Prm().SetText(fld::kFKeyMacros[0], "");
    QTest::keyClick(&View(), Qt::Key_F1);
    EXPECT_EQ(help.Shown()->key, "contents");
    help.ShowTopic("keys");
    Prm().SetText(fld::kFKeyMacros[0], "<SendStr>hi");
    QTest::keyClick(&View(), Qt::Key_F1);
    EXPECT_EQ(help.Shown()->key, "keys");
    platform::InstallHelp(nullptr);
}

// In the program's look the help index shows a heading as a reader sees it (its
// entities decoded, never "Alias&gt;"), and the text's links are drawn in a colour that
// stands out from its background (a contrast of at least 4.5 : 1).
TEST_F(WindowTest, TheHelpIndexReadsAsWrittenAndItsLinksAreReadable) {
    InstallProgramLook();
    {
        platform::QtHelpWindow help;
        ASSERT_TRUE(help.LoadError().empty()) << help.LoadError();
        auto* index = help.findChild<QListWidget*>("helpIndex");
        QString alias;
        for (int i = 0; i < index->count(); ++i) {
            const QString text = index->item(i)->text();
            EXPECT_FALSE(text.contains(QRegularExpression("&[a-z]+;|&#"))) << text.toStdString();
            if (index->item(i)->data(Qt::UserRole).toString() == "cmd-298") alias = text;
        }
        EXPECT_EQ(alias, "Alias>");
        // The contents, whose links lead to every part of the help.
        help.ShowContext(platform::kHelpContents);
        auto* browser = help.findChild<QTextBrowser*>("helpText");
        const QColor base = browser->palette().color(QPalette::Base);
        auto luminance = [](QColor c) {
            auto channel = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        int links = 0;
        for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isAnchor()) continue;
                ++links;
                // A link without a colour of its own is drawn in the palette's.
                const QColor drawn = format.hasProperty(QTextFormat::ForegroundBrush)
                                         ? format.foreground().color()
                                         : browser->palette().color(QPalette::Link);
                const double a = luminance(drawn), b = luminance(base);
                EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5)
                    << it.fragment().text().toStdString() << ": " << drawn.name().toStdString()
                    << " on " << base.name().toStdString();
            }
        EXPECT_GE(links, 5);
        // A topic's own heading as well.
        help.ShowTopic("cmd-298");
        EXPECT_TRUE(browser->toPlainText().startsWith("Alias>"))
            << browser->toPlainText().toStdString();
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// The clock's waits keep the window painted but run no timer (no activity) and take
// no input while they last.
TEST_F(WindowTest, TickDelayKeepsPaintingAndRunsNoTimer) {
    EventPump pump;
    // Counts its paint events, which shows whether painting took place during a wait that never
    // returns to the test in between.
    struct Painted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } widget;
    widget.resize(50, 50);
    widget.show();
    // The first paint comes from showing the widget. Waiting for it here means that a higher count
    // later is due to the wait.
    ASSERT_TRUE(ProcessUntil([&] { return widget.paints > 0; }));
    int paints = widget.paints;
    bool fired = false;
    QTimer::singleShot(1, [&] { fired = true; });
    // update() only asks for a repaint; the paint event needs something to deliver it, and here
    // that has to happen inside the wait.
    widget.update();
    platform::TickDelay(3);
    EXPECT_GT(widget.paints, paints) << "the wait did not paint";
    EXPECT_FALSE(fired) << "a timer ran inside the wait";
    // The timer is held back and not lost: it fires as soon as normal event processing resumes.
    EXPECT_TRUE(ProcessUntil([&] { return fired; }));
}

// No event loop runs around the program's main loop: the pump itself lets the objects
// whose deletion was deferred go, from a loop step as from an event handler, a window
// closed with WA_DeleteOnClose too.
TEST_F(WindowTest, ThePumpDeletesWhatWasLeftForLater) {
    EventPump pump;
    QPointer<QWidget> fromStep = new QWidget(m_window.get(), Qt::Dialog);
    fromStep->show();
    fromStep->deleteLater();  // as a step of the loop does, outside any event
    QPointer<QWidget> closed = new QWidget(m_window.get(), Qt::Dialog);
    closed->setAttribute(Qt::WA_DeleteOnClose);
    closed->show();
    QPointer<QObject> fromEvent = new QObject;
    QTimer::singleShot(0, [&] {
        fromEvent->deleteLater();
        closed->close();
    });
    for (int turn = 0; turn < 3 && (fromStep || closed || fromEvent); ++turn) pump.Pump(true);
    EXPECT_TRUE(fromStep.isNull());
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(fromEvent.isNull());
}

// The whole program, in a suite directory made as the README's run command makes it.
class ProgramWindowTest : public MainWindowTest {
protected:
    // Run blocks until the program ends, so the test works from a 20 ms timer inside the program's
    // event loop. The timer calls the probe until it returns true or the limit passes; the caller
    // learns which from the reached flag, not from the return value.
    int RunUntil(OvProgram& program, std::function<bool()> probe, bool& reached,
                 int limitMs = 15000) {
        reached = false;
        QTimer timer;
        int elapsed = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Time is counted in timer rounds of 20 ms, so under load the real limit can be longer
            // than the number given.
            elapsed += 20;
            // Every box is noted and answered, so the start-up goes on.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    boxes.push_back(box->text().toStdString());
                    // The accept is queued so that the box closes after this handler has returned.
                    // A box still visible at the next round is noted again, so the list may hold
                    // the same text twice.
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                }
            if (!reached && probe()) reached = true;
            if (reached || elapsed > limitMs) {
                // The timer is stopped before the signal is raised, so the request to end goes out
                // once, both on success and when time runs out.
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        return program.Run();
    }
    // Writes a record and a port file to disk for the program to start from. Port number 0 is
    // COM1, so the text given here becomes the line the program opens.
    void PrepareSuite(const std::string& com1) {
        LoadRecord();
        Prm().SetWord(fld::kPortNumber, 0);
        Prm().SetWord(fld::kFirstRun, 1);
        ASSERT_EQ(config::SaveParameterFile(), config::kRecordSize);
        std::ofstream("PORTS.INI") << "COM1=" << com1 << "\n";
        // The key table the installed suite holds.
        std::filesystem::create_directories("VIDEOKEY");
        std::filesystem::copy_file(std::string(OV_SOURCE_DIR) + "/data/VIDEOKEY/ANSIBBS.KTS",
                                   "VIDEOKEY/ANSIBBS.KTS",
                                   std::filesystem::copy_options::overwrite_existing);
        // Empties the record in memory, so the settings the program runs with have to come from
        // the file just saved.
        Prm().Clear();
    }
    std::vector<std::string> boxes;
};

// Looks at one row at a time, so a text that wraps from one row to the next is not found.
bool ScreenHas(const terminal::TerminalScreen& screen, const std::string& text) {
    for (int r = 0; r < screen.RowCount(); ++r) {
        std::string s;
        for (int c = 0; c < screen.ColumnCount(); ++c) s += static_cast<char>(screen.At(c, r).ch);
        if (s.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST_F(ProgramWindowTest, AFirstStartInAnInstalledSuiteShowsNoErrorBox) {
    // What ov does before it starts: the folder made, the shipped files copied in from
    // the build tree's data folder.
    fs::path suite = m_dir / "Orvane";
    ASSERT_EQ(platform::EnterProgramFolder(suite.string()), "");
    const std::string data = platform::InstalledDataFolder();
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(platform::CopyMissingShippedFiles(data, suite.string()), "");
    for (std::string_view file : platform::kShippedFiles)
        EXPECT_TRUE(fs::is_regular_file(suite / file)) << file;
    OvProgram program;
    int step = 0;
    bool reached = false;
    QElapsedTimer settled;
    RunUntil(
        program,
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (step == 0 && modal && modal->objectName() == "PRM_PORT_EDIT_DIALOG") {
                step = 1;
                QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
            } else if (step == 1 && modal && modal->objectName() == "LINEEDIT_DIALOG") {
                step = 2;
                modal->findChild<QLineEdit*>("line")->setText("New User");
                QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
                settled.start();
            }
            return step == 2 && !modal && settled.elapsed() > 1500;
        },
        reached);
    EXPECT_TRUE(reached) << "stopped at step " << step;
    // A fresh suite maps COM1 to the built-in network modem; until the program has one,
    // opening it says so, and that is the only box a first start may show.
    platform::CommError error;
    std::string detail;
    bool noModem = !platform::OpenSerialDriver("modem", error, &detail) &&
                   detail == "the network modem is not available";
    for (const std::string& box : boxes)
        EXPECT_TRUE(noModem && box.starts_with("Hardware not present")) << "a box showed: " << box;
}

// Port Setup through the menu and Alt+P at any time: the panel's first button opens it,
// its OK opens the chosen line.
TEST_F(ProgramWindowTest, PortSetupFromTheMenuOpensAnotherLine) {
    PrepareSuite("exec:exec sleep 30");
    OvProgram program;
    int step = 0;
    bool reached = false;
    // The probe is a small state machine that is called again on each timer round. Each case
    // returns false until its dialog is there, then does one action and moves on, so a failure can
    // name the step where it stopped.
    RunUntil(
        program,
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            switch (step) {
                case 0:
                    if (modal || !program.Window()) return false;
                    step = 1;
                    // The panel is modal and holds its caller until it closes. Triggering it from
                    // a separate zero timer lets the probe return first, so that it can be called
                    // again while the panel is open.
                    QTimer::singleShot(
                        0, [&] { program.Window()->findChild<QAction*>("menu316")->trigger(); });
                    return false;
                case 1:
                    if (!modal || modal->objectName() != "PRM_PORTMDM_DIALOGS") return false;
                    for (const char* name : {"modemCommands", "modemResponses", "dialModifiers"})
                        EXPECT_TRUE(modal->findChild<QPushButton*>(name)->isEnabled()) << name;
                    EXPECT_TRUE(modal->findChild<QPushButton*>("atReference")->isEnabled());
                    step = 2;
                    // The dialog pointer is copied into the handler, because the local variable is
                    // gone by the time the timer fires. The click opens another modal dialog,
                    // hence the same detour as for the menu item.
                    QTimer::singleShot(
                        0, [modal] { modal->findChild<QPushButton*>("portSetup")->click(); });
                    return false;
                case 2:
                    if (!modal || modal->objectName() != "PRM_PORT_EDIT_DIALOG") return false;
                    // The key goes to the active window: wait until the dialog is it.
                    if (QApplication::activeWindow() != modal) return false;
                    EXPECT_TRUE(modal->findChild<QPushButton*>("help")->isVisible());
                    // F1 opens the dialog's help topic over it.
                    QTest::keyClick(modal, Qt::Key_F1);
                    if (auto* help = dynamic_cast<platform::QtHelpWindow*>(platform::Help())) {
                        EXPECT_TRUE(help->isVisible());
                        EXPECT_EQ(help->Shown() ? help->Shown()->key : "", "port-setup");
                        // The help was opened over the dialog and is closed again before the steps
                        // go on with the dialog beneath it.
                        help->close();
                    } else {
                        ADD_FAILURE() << "the program has no help window";
                    }
                    // The new line prints a text and then stays alive. The doubled backslashes
                    // leave the escapes for the shell's printf to turn into CR and LF.
                    modal->findChild<QLineEdit*>("portEntry")
                        ->setText("exec:printf 'via the menu\\r\\n'; exec sleep 30");
                    step = 3;
                    QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
                    return false;
                case 3:
                    // Accepting the port dialog leads back to the panel it was opened from, which
                    // has to be closed as well.
                    if (!modal || modal->objectName() != "PRM_PORTMDM_DIALOGS") return false;
                    step = 4;
                    QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
                    return false;
                case 4:
                    // The text on the screen proves that the chosen line was opened and read, not
                    // just that the dialogs closed.
                    if (modal || !ScreenHas(program.Terminal()->Display().Screen(), "via the menu"))
                        return false;
                    step = 5;
                    // Alt+P gives the panel too.
                    QTimer::singleShot(0, [&] {
                        // The accelerators belong to the active main window.
                        program.Window()->activateWindow();
                        // Lets the activation take effect before the key is sent; without an
                        // active main window the shortcut would not be found.
                        QApplication::processEvents();
                        QTest::keyClick(&program.Terminal()->View(), Qt::Key_P, Qt::AltModifier);
                    });
                    return false;
                case 5:
                    if (!modal || modal->objectName() != "PRM_PORTMDM_DIALOGS") return false;
                    QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
                    return true;
            }
            return false;
        },
        reached);
    EXPECT_TRUE(reached) << "stopped at step " << step;
    // A program on the line holds carrier up, so start-up asks about the on-line state;
    // nothing else may show.
    for (const std::string& box : boxes)
        EXPECT_TRUE(box.starts_with("Modem is reporting On Line")) << "a box showed: " << box;
}

// Mouse selection on the real window goes to a peer on an exec: line; a screenshot of
// the window is written when OV_SCREENSHOT_DIR names a folder.
TEST_F(ProgramWindowTest, ASelectionReachesThePeerOnTheLine) {
    // The peer prints a menu for the mouse to select from, then copies whatever it receives into
    // got.bin. Row 1 reads "  [F] Files" from column 0, and the clicks below rely on that.
    PrepareSuite(
        "exec:printf '\\033[1;33mMain menu\\033[0m\\r\\n  [F] Files   [M] Messages   [G] "
        "Goodbye\\r\\n'; exec cat > got.bin");
    // In the program's own look, as ov shows it.
    InstallProgramLook();
    OvProgram program;
    int step = 0;
    bool reached = false;
    RunUntil(
        program,
        [&] {
            // The first rounds may come before the program has made its terminal, so the probe
            // waits for it.
            if (!program.Terminal()) return false;
            terminal::TerminalView& view = program.Terminal()->View();
            auto centre = [&](int c, int r) { return program.Terminal()->CellRect(c, r).center(); };
            switch (step) {
                case 0:
                    // "Goodbye" ends the peer's menu, so once it is on the screen the whole text
                    // has arrived and the cells can be selected.
                    if (!ScreenHas(program.Terminal()->Display().Screen(), "Goodbye")) return false;
                    view.FlushChanges();
                    if (const char* dir = std::getenv("OV_SCREENSHOT_DIR"))
                        program.Window()->grab().save(QString(dir) + "/ov-main-window.png");
                    // "Files" dragged, a click on F, a blank cell, the right button.
                    QTest::mousePress(&view, Qt::LeftButton, {}, centre(6, 1));
                    // "Files" fills columns 6 to 10 of row 1, and column 3 holds the F between the
                    // brackets. Column 70 of row 10 is blank and gives CR, and the right button
                    // gives ESC.
                    QTest::mouseMove(&view, centre(10, 1));
                    QTest::mouseRelease(&view, Qt::LeftButton, {}, centre(10, 1));
                    QTest::mouseClick(&view, Qt::LeftButton, {}, centre(3, 1));
                    QTest::mouseClick(&view, Qt::LeftButton, {}, centre(70, 10));
                    QTest::mouseClick(&view, Qt::RightButton, {}, centre(0, 0));
                    step = 1;
                    return false;
                case 1:
                    // Five letters, one F, one CR and one ESC make 8 bytes. The file is polled
                    // because the peer writes it in its own time.
                    return ReadFile("got.bin").size() >= 8;
            }
            return false;
        },
        reached);
    EXPECT_TRUE(reached) << "stopped at step " << step << ", the peer got \"" << ReadFile("got.bin")
                         << "\"";
    // Compares the exact bytes, so the order of the four mouse actions and an unchanged CR are
    // checked too.
    EXPECT_EQ(ReadFile("got.bin"), "FilesF\r\x1b");
    // The program's look was set on the application that all these tests share, so a plain style
    // is put back for those that follow.
    QApplication::setStyle(QStringLiteral("Fusion"));
}

}  // namespace
}  // namespace ov::session
