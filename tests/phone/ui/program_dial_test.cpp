// Dialling from the whole program, on the offscreen platform, through the network
// modem (COM1=modem) to a board on 127.0.0.1: the main window's Ph-Book button and its
// directory window, ov --dial in this process and as the real binary, and what the
// command line refuses.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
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
    }
    void TearDown() override {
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

    // The part every dial shares once its dialer is open: the dialog counts the try,
    // the call connects (the dialog closes with carrier up), the board hangs up, and
    // the call reaches OV.LOG. Returns true when done.
    bool FollowTheCall(OvProgram& program) {
        ui::PhoneDialerDialog* dialer = program.Phones()->DialerDialog();
        switch (m_step) {
            case 0:
                if (!dialer) return false;
                EXPECT_TRUE(dialer->isVisible());
                EXPECT_EQ(dialer->FieldText("status"), QString::fromStdString("ATDT" + Address()));
                if (dialer->FieldText("tries") == "1") m_sawTries = true;
                m_step = 1;
                return false;
            case 1:
                if (dialer) {
                    if (dialer->FieldText("tries") == "1") m_sawTries = true;
                    return false;
                }
                if (session::State().dialerActive) return false;
                EXPECT_EQ(serial::CarrierPresent(), serial::kCarrierBit) << "connected";
                EXPECT_EQ(m_board.Callers(), 1);
                m_step = 2;
                return false;
            case 2:
                // A call of a second or more, so it shows in the counters.
                if (platform::TickCount() - Phone().onlineStart < 20) return false;
                m_board.HangUp();
                m_step = 3;
                return false;
            default:
                return Log().find("\r\nLoopback") != std::string::npos;
        }
    }

    std::unique_ptr<test::ProgramFolder> m_folder;
    std::string m_directory;
    LoopbackBoard m_board;
    std::vector<std::string> m_boxes;
    int m_step = 0;
    bool m_sawTries = false;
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

// A name no entry carries says so and ends the program with the command-line code.
TEST_F(ProgramDial, UnknownNameSaysSoAndEndsNonZero) {
    WriteDirectory({Named("Loopback", Address())});
    OvProgram program;
    program.commandLine = ParseCommandLine({"--dial", "Nowhere"});
    bool reached = false;
    const int code = RunUntil(
        program, [&] { return false; }, reached);
    EXPECT_EQ(code, kCommandLineExitCode);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], UnknownEntryMessage("Nowhere", Prm().Text(fld::kPhoneDirectoryFile)));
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
                                         OV_BIN_DIR "/ov"};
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

}  // namespace
}  // namespace ov::phone::testing
