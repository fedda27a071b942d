// The keyboard of the whole program on the offscreen platform, with a peer on an
// exec: line that writes what it receives into a file: cursor keys send the shipped
// key table's ANSI sequences, typing reaches the line, F-keys hand their macros to the
// macro runner, the Session menu's strings go out, and a missing key table is said
// once while typing still works.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "session/commands.h"
#include "session/main_loop.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/status_panes.h"
#include "session/ui/terminal_session.h"
#include "terminal/scrollback.h"
#include "terminal/view/terminal_view.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
using config::Prm;
namespace fld = config::fld;

QApplication& App() { return ov::test::TestApplication(); }

std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One thing the test does to the running program per turn of its timer, so the main
// loop runs in between (a key table text goes out on the loop's next turn).
using Action = std::function<void(OvProgram&)>;

class KeyboardProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-keyboard-");
        m_folder->WriteRecord([](config::ParameterRecord& r) {
            r.SetText(config::Field{fld::kShiftFKeyMacros[1].offset, 128}, "<SendStr>shift two");
        });
        // The peer keeps every byte it receives.
        m_folder->MapPorts("COM1=exec:stty raw -echo; exec cat > typed.bin\n");
    }
    void TearDown() override { m_folder.reset(); }

    void InstallKeyTable() { m_folder->InstallKeyTable(); }

    // Runs the program: answers the boxes, then, once the window shows and start()
    // holds, does one action a turn; ends when done() holds (or after 15 s).
    void Run(
        std::vector<Action> actions, std::function<bool()> done,
        std::function<bool(OvProgram&)> start = [](OvProgram&) { return true; }) {
        OvProgram program;
        m_program = &program;
        QTimer timer;
        size_t next = 0;
        int elapsed = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            elapsed += 20;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_boxes.push_back(box->text().toStdString());
                box->button(box->text().startsWith("Modem is reporting") ? QMessageBox::No
                                                                         : QMessageBox::Ok)
                    ->click();
                return;
            }
            bool ready = program.Terminal() && !QApplication::activeModalWidget() &&
                         program.Window()->isVisible() && (next > 0 || start(program));
            if (ready && next < actions.size()) {
                actions[next++](program);
            } else if ((ready && done()) || elapsed > 15000) {
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        program.Run();
        m_program = nullptr;
        EXPECT_EQ(next, actions.size()) << "the program never took the keys";
    }

    static Action Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [key, mods](OvProgram& p) { QTest::keyClick(&p.Terminal()->View(), key, mods); };
    }
    static Action Text(char c, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [c, mods](OvProgram& p) { QTest::keyClick(&p.Terminal()->View(), c, mods); };
    }
    // Keys that arrive together: pressed and released, queued for the widget with the
    // focus in one go, so the program handles them all before its next turn. A key with
    // text is a character key.
    struct Press {
        Qt::Key key;
        QString text;
    };
    static void PostKeys(const std::vector<Press>& keys) {
        QWidget* focus = QApplication::focusWidget();
        for (const Press& k : keys) {
            QCoreApplication::postEvent(
                focus, new QKeyEvent(QEvent::KeyPress, k.key, Qt::NoModifier, k.text));
            QCoreApplication::postEvent(
                focus, new QKeyEvent(QEvent::KeyRelease, k.key, Qt::NoModifier, k.text));
        }
    }

    // The offscreen platform has no window manager to activate the main window once the
    // start-up's box has gone; the test does what one would, and waits until the
    // terminal has the keyboard.
    static bool TerminalHasTheKeyboard(OvProgram& p) {
        p.Window()->activateWindow();
        return QApplication::focusWidget() == &p.Terminal()->View();
    }

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_macros;
    OvProgram* m_program = nullptr;
};

TEST_F(KeyboardProgramTest, CursorKeysSendTheShippedSequencesAndTypingReachesTheLine) {
    InstallKeyTable();
    const std::string expected =
        "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[K\x7fhi\r\x01"
        "A\tATA\r";
    Run({[this](OvProgram&) {
             Hooks().runMacro = [this](const std::string& t) { m_macros.push_back(t); };
         },
         Key(Qt::Key_Up), Key(Qt::Key_Down), Key(Qt::Key_Right), Key(Qt::Key_Left),
         Key(Qt::Key_Home), Key(Qt::Key_End), Key(Qt::Key_Delete), Text('h'), Text('i'),
         Key(Qt::Key_Return), Key(Qt::Key_A, Qt::ControlModifier), Text('A', Qt::ShiftModifier),
         Key(Qt::Key_Tab), Key(Qt::Key_F1),
         Key(Qt::Key_F2, Qt::ShiftModifier | Qt::ControlModifier),
         Key(Qt::Key_Q, Qt::AltModifier),  // a system key: no character
         [](OvProgram& p) { p.Window()->RunCommand(kCmdSendModemAnswer); }},
        [&] { return FileText("typed.bin").size() >= expected.size(); });
    EXPECT_EQ(FileText("typed.bin"), expected);
    EXPECT_EQ(m_macros, (std::vector<std::string>{"<SendStr>[USER_NAME]^M", "<SendStr>shift two"}));
    // The peer has carrier: the start-up asked once about the on-line state.
    EXPECT_EQ(m_boxes.size(), 1u);
}

// Keys that arrive in one go (a fast typist, a key held down, keys typed while the
// program was busy) all reach the line, in the order typed.
TEST_F(KeyboardProgramTest, KeysArrivingTogetherAllReachTheLineInOrder) {
    InstallKeyTable();
    std::vector<Press> keys(10, Press{Qt::Key_Up, {}});
    keys.insert(keys.end(), {{Qt::Key_X, "x"},
                             {Qt::Key_Home, {}},
                             {Qt::Key_End, {}},
                             {Qt::Key_Delete, {}},
                             {Qt::Key_Y, "y"},
                             {Qt::Key_Down, {}}});
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += "\x1b[A";
    expected += "x\x1b[H\x1b[K\x7fy\x1b[B";
    Run(
        {[&](OvProgram&) { PostKeys(keys); }},
        [&] { return FileText("typed.bin").size() >= expected.size(); }, TerminalHasTheKeyboard);
    EXPECT_EQ(FileText("typed.bin"), expected);
}

// Keys typed while a modem string goes out (its waits keep the windows going) are held
// until it has gone and then follow it, arrows and all.
TEST_F(KeyboardProgramTest, KeysTypedWhileAModemStringGoesOutFollowItWithTheirArrows) {
    InstallKeyTable();
    const std::vector<Press> keys = {{Qt::Key_Up, {}},   {Qt::Key_Up, {}}, {Qt::Key_O, "o"},
                                     {Qt::Key_Left, {}}, {Qt::Key_K, "k"}, {Qt::Key_Right, {}},
                                     {Qt::Key_End, {}}};
    const std::string expected = "ATA\r\x1b[A\x1b[Ao\x1b[Dk\x1b[C\x1b[K";
    Run(
        {[&](OvProgram& p) {
            PostKeys(keys);
            p.Window()->RunCommand(kCmdSendModemAnswer);
        }},
        [&] { return FileText("typed.bin").size() >= expected.size(); }, TerminalHasTheKeyboard);
    EXPECT_EQ(FileText("typed.bin"), expected);
}

TEST_F(KeyboardProgramTest, WithoutTheKeyTableTheStartSaysSoOnceAndKeysGoOutAsTyped) {
    Run({Key(Qt::Key_Up), Text('o'), Text('k')}, [&] { return FileText("typed.bin").size() >= 2; });
    EXPECT_EQ(FileText("typed.bin"), "ok");
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_TRUE(m_boxes[0].starts_with("Error opening ")) << m_boxes[0];
    EXPECT_TRUE(m_boxes[0].ends_with("/VIDEOKEY/ANSIBBS.KTS")) << m_boxes[0];
}

}  // namespace
}  // namespace ov::session

namespace ov::session {
namespace {

// A call of a few seconds: the activity pane counts its on-line time, and when the
// peer hangs up the pane says Terminal again and the call's end is reported.
TEST_F(KeyboardProgramTest, TheStatusLineCountsOnLineTimeAndSeesTheCarrierDrop) {
    InstallKeyTable();
    std::ofstream("PORTS.INI") << "COM1=exec:sleep 4\n";
    std::vector<QString> seen;
    int callsEnded = 0;
    auto activity = [this] {
        return m_program->Window()->StatusPanes()->Text(StatusPaneRow::kActivity);
    };
    Run({[&](OvProgram& p) { p.onCallEnded = [&] { ++callsEnded; }; }}, [&] {
        QString now = activity();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        return callsEnded > 0 && now == "Terminal";
    });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(callsEnded, 1);
    // The on-line time counted up once a second while the call lasted.
    std::vector<QString> onLine;
    for (const QString& text : seen)
        if (text.startsWith("ON LINE ")) onLine.push_back(text);
    ASSERT_GE(onLine.size(), 2u) << seen.front().toStdString();
    for (size_t i = 0; i < onLine.size(); ++i) {
        EXPECT_TRUE(onLine[i].startsWith("ON LINE 00:00:0")) << onLine[i].toStdString();
        if (i > 0) {
            EXPECT_LT(onLine[i - 1], onLine[i]);
        }
    }
    EXPECT_EQ(seen.back(), "Terminal");
}

}  // namespace
}  // namespace ov::session

namespace ov::session {
namespace {

// A line sent back from the scroll-back list goes through the modem-string sender:
// its "^M" goes out as a carriage return.
TEST_F(KeyboardProgramTest, LinesSentFromTheScrollBackListUseTheCommandNotation) {
    InstallKeyTable();
    std::ofstream("PORTS.INI")
        << "COM1=exec:stty raw -echo; printf 'ATZ^M\\r\\n'; exec cat > typed.bin\n";
    Run(
        {[](OvProgram& p) { p.Window()->RunCommand(kCmdScrollBack); },
         [](OvProgram& p) { p.Window()->RunCommand(kCmdScrollBackSendPlain); }},
        [&] { return FileText("typed.bin").size() >= 6; },
        [](OvProgram& p) { return !p.Terminal()->History().Lines().empty(); });
    EXPECT_EQ(FileText("typed.bin"), "ATZ\r\r\n");
}

}  // namespace
}  // namespace ov::session
