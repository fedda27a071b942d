// Dialling from the whole program, on the offscreen platform, through the network
// modem (COM1=modem) to a board on 127.0.0.1: the main window's Ph-Book button and its
// directory window, ov --dial in this process and as the real binary, the board's
// whole welcome on the screen with its cursor question answered at once, and what the
// command line refuses.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "loopback_board.h"
#include "phone/call_log.h"
#include "phone/command_line.h"
#include "phone/phone_directory.h"
#include "phone/ui/dialer_dialog.h"
#include "phone/ui/phone_ui.h"
#include "phone_fixture.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/modem_driver.h"
#include "platform/spawn.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/script_runner.h"
#include "session/ui/terminal_session.h"

namespace ov::phone::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using config::Prm;
using session::OvProgram;

QApplication& App() { return ov::test::TestApplication(); }

// The entry in slot k of the directory file at path.
PhoneEntry EntryInFile(const std::string& path, int k) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const size_t at = kRecordSize * static_cast<size_t>(k + 1);
    if (bytes.size() < at + kRecordSize) return {};
    return DecodeEntry(std::span<const uint8_t, kRecordSize>(bytes.data() + at, kRecordSize));
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto end = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A suite directory as installed, with COM1 the network modem: the record (port
// chosen, not a first run), the port map, the key table and a phone directory.
class ProgramDial : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_folder = std::make_unique<test::ProgramFolder>("ov-phone-program-");
        m_folder->WriteRecord([this](config::ParameterRecord&) { m_directory = DirectoryPath(); });
        m_folder->MapPorts("COM1=modem\nLISTEN=127.0.0.1:0\n");
        m_folder->InstallKeyTable();
        platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
        App().installEventFilter(&m_dialerSeen);
    }
    void TearDown() override {
        App().removeEventFilter(&m_dialerSeen);
        platform::RegisterModemDriver(nullptr);
        m_folder.reset();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_board.Port()); }
    void WriteDirectory(const std::vector<PhoneEntry>& entries) {
        fs::create_directories(fs::path(m_directory).parent_path());
        PhoneFileHeader header;
        header.formatMarker = kPortMarker;
        WriteBytes(m_directory, DirectoryImage(header, entries));
    }
    std::string Log() const {
        return ReadText((fs::path(m_folder->Path()) / kCallLogName).string());
    }

    // Runs the program; probe runs every 20 ms until it returns true, then SIGTERM
    // ends the program. Message boxes are noted and answered. Gives up after 40 s.
    int RunUntil(OvProgram& program, const std::function<bool()>& probe, bool& reached) {
        reached = false;
        QTimer timer;
        const auto end = Clock::now() + std::chrono::seconds(40);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    m_boxes.push_back(box->text().toStdString());
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                }
            if (!reached && probe()) reached = true;
            if (reached || Clock::now() > end) {
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        return program.Run();
    }

    // The part every dial shares once its dialer is open: the dialog shows the dial
    // string and counts the try, the call connects (the dialog closes with carrier up,
    // and goes), the board hangs up, and the call reaches OV.LOG. Returns true when
    // done. The dialog may come and go between two looks, so what it showed is read as
    // it hides.
    bool FollowTheCall(OvProgram&) {
        switch (m_step) {
            case 0:
                if (!m_dialerSeen.hidden || session::State().dialerActive) return false;
                EXPECT_TRUE(m_dialerSeen.shown);
                EXPECT_EQ(m_dialerSeen.status, QString::fromStdString("ATDT" + Address()));
                EXPECT_TRUE(m_dialerSeen.result.startsWith("CONNECT"))
                    << m_dialerSeen.result.toStdString();
                if (m_dialerSeen.tries == "1") m_sawTries = true;
                EXPECT_EQ(serial::CarrierPresent(), serial::kCarrierBit) << "connected";
                EXPECT_EQ(m_board.Callers(), 1);
                m_step = 2;
                return false;
            case 2:
                // A call of a second or more, so it shows in the counters.
                if (platform::TickCount() - Phone().onlineStart < 20) return false;
                // The dialog the program let go of is gone by now, not only hidden.
                for (QWidget* w : QApplication::topLevelWidgets())
                    EXPECT_EQ(qobject_cast<ui::PhoneDialerDialog*>(w), nullptr)
                        << "the closed dialer dialog is still there";
                m_board.HangUp();
                m_step = 3;
                return false;
            default:
                return Log().find("\r\nLoopback") != std::string::npos;
        }
    }

    // Notes the dialer dialog's showing and, as it hides, what it showed.
    struct DialerSeen : QObject {
        bool shown = false;
        bool hidden = false;
        QString status, tries, result;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<ui::PhoneDialerDialog*>(watched);
            if (!dialog) return false;
            if (event->type() == QEvent::Show) shown = true;
            if (event->type() == QEvent::Hide && shown && !hidden) {
                hidden = true;
                status = dialog->FieldText("status");
                tries = dialog->FieldText("tries");
                result = dialog->FieldText("result");
            }
            return false;
        }
    };

    std::unique_ptr<test::ProgramFolder> m_folder;
    std::string m_directory;
    LoopbackBoard m_board;
    std::vector<std::string> m_boxes;
    int m_step = 0;
    bool m_sawTries = false;
    DialerSeen m_dialerSeen;
};

// A user adds an entry 127.0.0.1:PORT from the directory window the Ph-Book button
// opens, dials it, sees the dialer count, connects, and after the board hangs up finds
// the call in OV.LOG and in the entry's counters.
TEST_F(ProgramDial, PhBookAddsAnEntryDialsItAndLogsTheCall) {
    ASSERT_GT(m_board.Port(), 0);
    OvProgram program;
    enum { kStart, kList, kEditor, kListAgain, kDialling } stage = kStart;
    int entries = 0;
    bool reached = false;
    const int code = RunUntil(
        program,
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto named = [&](const char* name) { return modal && modal->objectName() == name; };
            switch (stage) {
                case kStart: {
                    if (modal || !program.Window()) return false;
                    auto* phBook = program.Window()->findChild<QAbstractButton*>("topButton1");
                    auto* item = program.Window()->findChild<QAction*>("menu300");
                    EXPECT_TRUE(phBook && phBook->isEnabled()) << "the Ph-Book button";
                    EXPECT_TRUE(item && item->isEnabled()) << "the menu item";
                    EXPECT_TRUE(
                        program.Window()->Commands().Enabled(session::kCmdDialCurrentEntry));
                    stage = kList;
                    QTimer::singleShot(0, [phBook] { phBook->click(); });
                    return false;
                }
                case kList:
                    if (!named("PHONE_LIST_DIALOG")) return false;
                    entries = modal->findChild<QListWidget*>("list")->count();
                    stage = kEditor;
                    QTimer::singleShot(0,
                                       [modal] { modal->findChild<QToolButton*>("add")->click(); });
                    return false;
                case kEditor:
                    if (!named("PHONE_EDIT_DIALOG")) return false;
                    modal->findChild<QLineEdit*>("systemName")->setText("Loopback");
                    modal->findChild<QLineEdit*>("phoneNumber")
                        ->setText(QString::fromStdString(Address()));
                    stage = kListAgain;
                    QTimer::singleShot(0,
                                       [modal] { modal->findChild<QPushButton*>("ok")->click(); });
                    return false;
                case kListAgain: {
                    if (!named("PHONE_LIST_DIALOG")) return false;
                    auto* list = modal->findChild<QListWidget*>("list");
                    EXPECT_EQ(list->count(), entries + 1);
                    EXPECT_EQ(list->currentRow(), entries) << "the new entry is selected";
                    stage = kDialling;
                    QTimer::singleShot(
                        0, [modal] { modal->findChild<QToolButton*>("dial")->click(); });
                    return false;
                }
                case kDialling:
                    return FollowTheCall(program);
            }
            return false;
        },
        reached);
    EXPECT_TRUE(reached) << "stage " << stage << ", step " << m_step;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_sawTries) << "the dialer showed its first try";
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    // A suite as installed has no PHONE folder: the directory is made where the
    // record's name falls back to.
    const std::string directory = DirectoryPath();
    PhoneEntry entry;
    int found = 0;
    for (size_t k = 0; k + 1 < ReadBytes(directory).size() / kRecordSize; ++k)
        if (EntryInFile(directory, static_cast<int>(k)).systemName == "Loopback") {
            entry = EntryInFile(directory, static_cast<int>(k));
            ++found;
        }
    EXPECT_EQ(found, 1);
    EXPECT_NE(entry.lastDate, 0u);
    EXPECT_GT(entry.lastLineTime, 0u);
    EXPECT_EQ(entry.monthTotals[static_cast<size_t>(LocalNow().tm_mon)], entry.lastLineTime);
    EXPECT_NE(Log().find("\r\nLoopback              |  " + Address()), std::string::npos) << Log();
}

// ov --dial NAME dials that entry once start-up is done, as the window's Dial does.
TEST_F(ProgramDial, DialOptionDialsTheNamedEntry) {
    ASSERT_GT(m_board.Port(), 0);
    WriteDirectory({Named("Elsewhere", "555-0100"), Named("Loopback", Address())});
    OvProgram program;
    program.commandLine = ParseCommandLine({"--dial", "loopback"});
    bool reached = false;
    const int code = RunUntil(
        program, [&] { return FollowTheCall(program); }, reached);
    EXPECT_TRUE(reached) << "step " << m_step;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_GT(EntryInFile(m_directory, 1).lastLineTime, 0u);
    EXPECT_EQ(EntryInFile(m_directory, 0).lastDate, 0u);
}

// A directory the user may only read: ov --dial still finds the entry and calls it;
// the file is left as it was (the call's counters are not written into it), and the
// record saved at the end still names it.
TEST_F(ProgramDial, AReadOnlyDirectoryIsDialledFromAndKept) {
    ASSERT_GT(m_board.Port(), 0);
    WriteDirectory({Named("Elsewhere", "555-0100"), Named("Loopback", Address())});
    ::chmod(m_directory.c_str(), 0400);
    const std::vector<uint8_t> before = ReadBytes(m_directory);
    OvProgram program;
    program.commandLine = ParseCommandLine({"--dial", "Loopback"});
    bool reached = false;
    const int code = RunUntil(
        program, [&] { return FollowTheCall(program); }, reached);
    EXPECT_TRUE(reached) << "step " << m_step;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(ReadBytes(m_directory), before);
    config::ParameterRecord saved;
    ASSERT_EQ(config::LoadParameterFile(saved), config::kLoadOk);
    EXPECT_EQ(platform::ResolveDosPath(saved.Text(fld::kPhoneDirectoryFile)), m_directory);
    EXPECT_EQ(NamesIn(fs::path(m_directory).parent_path()), "ORV.PHO");
}

// ov telnet://host:port is a manual dial: the call is made, and charged to no entry.
TEST_F(ProgramDial, TelnetAddressIsAManualDial) {
    ASSERT_GT(m_board.Port(), 0);
    WriteDirectory({Named("Loopback", Address())});
    const std::vector<uint8_t> before = ReadBytes(m_directory);
    OvProgram program;
    program.commandLine = ParseCommandLine({"telnet://" + Address()});
    bool reached = false;
    const int code = RunUntil(
        program,
        [&] {
            if (m_step < 3) {
                FollowTheCall(program);
                return false;
            }
            return !serial::CarrierPresent();
        },
        reached);
    EXPECT_TRUE(reached) << "step " << m_step;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadBytes(m_directory), before);
    EXPECT_EQ(Log().find("Manual dial"), std::string::npos) << Log();
}

// What a board sends the moment it takes a call: 30 numbered lines, each on a line of
// its own, and the question where the caller's cursor is (a board asks it to learn
// whether the caller shows ANSI). On a 25-row screen that has shown all of it, lines 6
// to 30 fill the rows and the cursor stands at the start of the last one.
std::string NumberedWelcome() {
    std::string text;
    for (int n = 1; n <= 30; ++n)
        text += "\r\nLine " + std::string(n < 10 ? "0" : "") + std::to_string(n);
    return text + "\r\x1b[6n";
}
constexpr std::string_view kCursorReply = "\x1b[25;1R";

std::vector<std::string> WelcomeRows() {
    std::vector<std::string> rows;
    for (int n = 6; n <= 30; ++n)
        rows.push_back("Line " + std::string(n < 10 ? "0" : "") + std::to_string(n));
    return rows;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A dial from the command line, as a desktop shortcut or a script starts one, or
// from the directory window the Ph-Book button opens.
struct WelcomeCase {
    const char* name;
    // The command line; empty: the user dials the entry from the directory window.
    std::function<std::vector<std::string>(const std::string& address)> args;
};

void PrintTo(const WelcomeCase& c, std::ostream* os) { *os << c.name; }

class WelcomeDial : public ProgramDial, public ::testing::WithParamInterface<WelcomeCase> {};

// The call is made at once, the board's whole welcome is on the screen, its question
// is answered within a second with where the cursor really is, and a key the user
// types early in the call reaches the board.
TEST_P(WelcomeDial, ShowsTheWholeWelcomeAnswersTheCursorQuestionAndTakesKeys) {
    ASSERT_GT(m_board.Port(), 0);
    m_board.SetGreeting(NumberedWelcome());
    WriteDirectory({Named("Elsewhere", "555-0100"), Named("Loopback", Address())});
    OvProgram program;
    const bool fromWindow = !GetParam().args;
    if (!fromWindow) program.commandLine = ParseCommandLine(GetParam().args(Address()));
    std::vector<std::string> rows;
    std::string typedInto;
    bool reached = false;
    bool windowOpened = false;
    bool dialled = !fromWindow;
    Clock::time_point start = Clock::now();
    const int code = RunUntil(
        program,
        [&] {
            if (!dialled) {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal && !windowOpened && program.Window()) {
                    auto* phBook = program.Window()->findChild<QAbstractButton*>("topButton1");
                    if (!phBook) return false;
                    windowOpened = true;
                    QTimer::singleShot(0, [phBook] { phBook->click(); });
                }
                if (!modal || modal->objectName() != "PHONE_LIST_DIALOG") return false;
                auto* list = modal->findChild<QListWidget*>("list");
                const auto found = list->findItems("Loopback", Qt::MatchContains);
                if (found.size() != 1) return false;
                list->setCurrentItem(found.front());
                dialled = true;
                start = Clock::now();
                QTimer::singleShot(0, [modal] { modal->findChild<QToolButton*>("dial")->click(); });
                return false;
            }
            if (rows.empty() && program.Terminal() &&
                program.Terminal()->RowText(24).rfind("Line 30", 0) == 0) {
                for (int row = 0; row < 25; ++row) {
                    std::string text = program.Terminal()->RowText(row);
                    text.erase(text.find_last_not_of(' ') + 1);
                    rows.push_back(text);
                }
            }
            // A quick user starts typing half a second into the call, into whatever
            // has the keyboard then.
            const auto accepted = m_board.Accepted();
            if (typedInto.empty() && accepted &&
                Clock::now() - *accepted > std::chrono::milliseconds(500)) {
                QWidget* focus = QApplication::focusWidget();
                typedInto = focus ? focus->metaObject()->className() : "no widget";
                if (focus) QTest::keyClick(focus, Qt::Key_X);
            }
            return !rows.empty() && m_board.Received().find('x') != std::string::npos;
        },
        reached);
    EXPECT_TRUE(reached) << "welcome shown: " << !rows.empty() << ", key typed into " << typedInto
                         << ", the board received: " << m_board.Received();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(m_board.Callers(), 1);
    EXPECT_EQ(rows, WelcomeRows());

    const auto accepted = m_board.Accepted();
    ASSERT_TRUE(accepted) << "the board was never called";
    EXPECT_LT(Seconds(*accepted - start), 2.0) << "the call is made at once";
    const auto replied = m_board.ReceivedAt(kCursorReply);
    ASSERT_TRUE(replied) << "the board received: " << m_board.Received();
    EXPECT_LT(Seconds(*replied - *accepted), 1.0);
    const std::string received = m_board.Received();
    EXPECT_LT(received.find(kCursorReply), received.find('x')) << received;
    std::printf("[ measured ] %s: connected %.3f s after start, cursor answered %.3f s after\n",
                GetParam().name, Seconds(*accepted - start), Seconds(*replied - *accepted));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WelcomeDial,
    ::testing::Values(WelcomeCase{.name = "DialOption",
                                  .args =
                                      [](const std::string&) {
                                          return std::vector<std::string>{"--dial", "Loopback"};
                                      }},
                      WelcomeCase{.name = "TelnetAddress",
                                  .args =
                                      [](const std::string& address) {
                                          return std::vector<std::string>{"telnet://" + address};
                                      }},
                      WelcomeCase{.name = "DirectoryWindow", .args = {}}),
    [](const auto& info) { return std::string(info.param.name); });

// While a script is recorded, a dial from the directory writes the entry it dials
// first, so that the recorded log-on can build and dial it again.
TEST_F(ProgramDial, ARecordedDirectoryDialBeginsWithItsEntry) {
    ASSERT_GT(m_board.Port(), 0);
    PhoneEntry entry = Named("Loopback", Address());
    entry.captureFile = "LOOP.CAP";
    WriteDirectory({entry});
    const std::string script = (fs::path(m_folder->Path()) / "REC.SCR").string();
    OvProgram program;
    bool dialled = false;
    bool reached = false;
    RunUntil(
        program,
        [&] {
            if (!dialled) {
                if (!program.Scripts() || !program.Phones()) return false;
                EXPECT_TRUE(program.Scripts()->StartRecording(script));
                EXPECT_TRUE(program.Phones()->DialEntry(0));
                dialled = true;
                return false;
            }
            return FollowTheCall(program);
        },
        reached);
    EXPECT_TRUE(reached) << "step " << m_step;
    const std::string recorded = ReadText(script);
    EXPECT_NE(
        recorded.find("; Initialise Phone Record\r\n<InitPhoRec>Loopback\r\n<Pho_Num>" + Address() +
                      "\r\n<Pho_CapFile>LOOP.CAP\r\n<Pho_LineCtrl>8N1\r\n"
                      "<Pho_Baud>38400\r\n<Pho_ReDial>25\r\n"),
        std::string::npos)
        << recorded;
}

// A name no entry carries says so and ends the program with the command-line code.
TEST_F(ProgramDial, UnknownNameSaysSoAndEndsNonZero) {
    WriteDirectory({Named("Loopback", Address())});
    OvProgram program;
    program.commandLine = ParseCommandLine({"--dial", "Nowhere"});
    bool reached = false;
    const int code = RunUntil(
        program, [&] { return false; }, reached);
    EXPECT_EQ(code, kCommandLineExitCode);
    // The command line is used from scripts: the message goes to standard error only.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(m_board.Callers(), 0);
}

// The built ov, started from a desktop shortcut's command line.
class OvBinaryDial : public ProgramDial {
protected:
    // Runs ov with args in the suite, its standard output and error into files.
    platform::ChildProcess Start(const std::vector<std::string>& args) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("OV_SUITE_DIR", m_folder->Path().c_str(), 1);  // the suite is its folder
        std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" >\"$0\" 2>\"$0.err\"",
                                         (fs::path(m_folder->Path()) / "out.txt").string(),
                                         std::string(OV_BIN_DIR) + "/ov"};
        argv.insert(argv.end(), args.begin(), args.end());
        return platform::ChildProcess(argv, m_folder->Path());
    }
    std::string Out() const { return ReadText((fs::path(m_folder->Path()) / "out.txt").string()); }
    std::string Err() const {
        return ReadText((fs::path(m_folder->Path()) / "out.txt.err").string());
    }
};

TEST_F(OvBinaryDial, DialsTheEntryConnectsAndLogsTheCall) {
    ASSERT_GT(m_board.Port(), 0);
    WriteDirectory({Named("Loopback", Address())});
    platform::ChildProcess ov = Start({"--dial", "Loopback"});
    ASSERT_TRUE(ov.Started());
    // Connected: the dialer has written the entry's date. The board stays a while
    // longer, so the dialer's own pause and carrier test find it there.
    ASSERT_TRUE(WaitFor([&] { return EntryInFile(m_directory, 0).lastDate != 0; },
                        std::chrono::seconds(30)))
        << Err();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    m_board.HangUp();
    EXPECT_TRUE(WaitFor([&] { return Log().find("\r\nLoopback") != std::string::npos; },
                        std::chrono::seconds(20)))
        << Err();
    EXPECT_EQ(m_board.Callers(), 1);
    ov.Terminate(5000);
    EXPECT_EQ(ov.Poll(), 0) << Err();
    EXPECT_GT(EntryInFile(m_directory, 0).lastLineTime, 0u);
}

// The built ov started with a telnet address calls at once, and the board's cursor
// question is answered within a second.
TEST_F(OvBinaryDial, TelnetAddressConnectsAtOnceAndAnswersTheCursorQuestion) {
    ASSERT_GT(m_board.Port(), 0);
    m_board.SetGreeting(NumberedWelcome());
    const Clock::time_point start = Clock::now();
    platform::ChildProcess ov = Start({"telnet://" + Address()});
    ASSERT_TRUE(ov.Started());
    EXPECT_TRUE(WaitFor([&] { return m_board.ReceivedAt(kCursorReply).has_value(); },
                        std::chrono::seconds(20)))
        << "the board received: " << m_board.Received() << "\n"
        << Err();
    ov.Terminate(5000);
    const auto accepted = m_board.Accepted();
    const auto replied = m_board.ReceivedAt(kCursorReply);
    ASSERT_TRUE(accepted && replied);
    EXPECT_LT(Seconds(*accepted - start), 3.0) << "the call is made as the program starts";
    EXPECT_LT(Seconds(*replied - *accepted), 1.0);
    std::printf(
        "[ measured ] ov binary: connected %.3f s after start, cursor answered %.3f s after\n",
        Seconds(*accepted - start), Seconds(*replied - *accepted));
}

TEST_F(OvBinaryDial, HelpAndUnknownOptionsNeedNoWindow) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string out, err;
    } cases[] = {
        {.name = "help", .args = {"--help"}, .code = 0, .out = CommandLineHelp(), .err = ""},
        {.name = "unknown option",
         .args = {"--dail", "Loopback"},
         .code = kCommandLineExitCode,
         .out = "",
         .err = "ov: unknown option '--dail'"},
        {.name = "dial without a name",
         .args = {"--dial"},
         .code = kCommandLineExitCode,
         .out = "",
         .err = "ov: option '--dial' needs an entry name or number"},
        {.name = "not an address",
         .args = {"telnet://"},
         .code = kCommandLineExitCode,
         .out = "",
         .err = "ov: 'telnet://' is not a telnet://host[:port] address"},
    };
    for (const Case& c : cases) {
        platform::ChildProcess ov = Start(c.args);
        EXPECT_EQ(ov.Wait(), c.code) << c.name;
        EXPECT_EQ(Out(), c.out) << c.name;
        EXPECT_EQ(Err().find(c.err), 0u) << c.name << ": " << Err();
    }
    EXPECT_FALSE(fs::exists(fs::path(m_folder->Path()) / kCallLogName));
}

// From a script: an entry the directory does not hold is said on standard error and
// ends the program with 2, with no box that would wait for a click nobody gives.
TEST_F(OvBinaryDial, AnUnknownEntryEndsWithTwoAndNoBox) {
    WriteDirectory({Named("Loopback", Address())});
    platform::ChildProcess ov = Start({"--dial", "No Such Board"});
    ASSERT_TRUE(ov.Started());
    const bool ended = WaitFor([&] { return ov.Poll().has_value(); }, std::chrono::seconds(20));
    if (!ended) ov.Terminate();
    ASSERT_TRUE(ended) << "still running: a box waits for a click";
    EXPECT_EQ(*ov.Poll(), kCommandLineExitCode);
    EXPECT_EQ(Out(), "");
    EXPECT_NE(Err().find("ov: No entry \"No Such Board\" in the phone directory "),
              std::string::npos)
        << Err();
    EXPECT_EQ(m_board.Callers(), 0);
}

}  // namespace
}  // namespace ov::phone::testing
