// Every way a call is made and ended, through the whole program on the offscreen
// platform with the network modem (COM1=modem) calling a board on 127.0.0.1: each call
// that connected leaves its line in OV.LOG, a call from the directory also its time in
// the entry, and Exit during a call asks whether to hang up while a signal does not.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "loopback_board.h"
#include "phone/call_log.h"
#include "phone/command_line.h"
#include "phone/phone_directory.h"
#include "phone/ui/phone_ui.h"
#include "phone_fixture.h"
#include "platform/clock.h"
#include "platform/modem_driver.h"
#include "serial/mapped_port.h"
#include "serial/modem_control.h"
#include "serial/serial_channel.h"
#include "session/commands.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/view/terminal_view.h"

namespace ov::phone::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using session::OvProgram;

// How the call is made.
enum class Dial {
    kDirectory,   // the directory window's Dial on the entry
    kDialOption,  // ov --dial Loopback
    kTelnet,      // ov telnet://127.0.0.1:PORT
    kTyped,       // ATDT127.0.0.1:PORT typed on the terminal
};

// How it ends.
enum class End {
    kBoard,    // the board hangs up
    kHangUp,   // Session > Hang Up Modem, answered Yes
    kExitYes,  // Exit, the hang-up question answered Yes
    kExitNo,   // Exit, answered No: the program ends all the same
    kSignal,   // SIGTERM: no question
};

struct CallPath {
    const char* name;
    Dial dial;
    End end;
    // The board hangs up this long after it answered, before the program may have
    // seen the call up; 0: it keeps the call until the test ends it.
    int boardHoldMs = 0;
};

void PrintTo(const CallPath& p, std::ostream* os) { *os << p.name; }

bool FromDirectory(const CallPath& p) {
    return p.dial == Dial::kDirectory || p.dial == Dial::kDialOption;
}
bool Asks(const CallPath& p) {
    return p.end == End::kHangUp || p.end == End::kExitYes || p.end == End::kExitNo;
}

// The entry in slot k of the directory file at path.
PhoneEntry EntryInFile(const std::string& path, int k) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const size_t at = kRecordSize * static_cast<size_t>(k + 1);
    if (bytes.size() < at + kRecordSize) return {};
    return DecodeEntry(std::span<const uint8_t, kRecordSize>(bytes.data() + at, kRecordSize));
}

// The lines of OV.LOG after its five header lines.
std::vector<std::string> CallLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = log.find("\r\n", at)) != std::string::npos) {
        at += 2;
        const size_t end = log.find("\r\n", at);
        lines.push_back(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    if (lines.size() <= 5) return {};
    return {lines.begin() + 5, lines.end()};
}

std::string Column(const std::string& text) {
    std::string c = text.substr(0, 20);
    c.resize(20, ' ');
    return c;
}

class CallLogProgram : public ::testing::TestWithParam<CallPath> {
protected:
    void SetUp() override {
        ov::test::TestApplication();
        const CallPath& p = GetParam();
        m_board = std::make_unique<LoopbackBoard>(p.boardHoldMs > 0
                                                      ? std::chrono::milliseconds(p.boardHoldMs)
                                                      : std::chrono::milliseconds(30000));
        ASSERT_GT(m_board->Port(), 0);
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-call-log-");
        m_folder->WriteRecord([this](config::ParameterRecord&) { m_directory = DirectoryPath(); });
        m_folder->MapPorts("COM1=modem\nLISTEN=127.0.0.1:0\n");
        m_folder->InstallKeyTable();
        platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
        fs::create_directories(fs::path(m_directory).parent_path());
        PhoneFileHeader header;
        header.formatMarker = kPortMarker;
        WriteBytes(m_directory, DirectoryImage(header, {Named("Loopback", Address()),
                                                        Named("Other", "555-0100")}));
        m_before = ReadBytes(m_directory);
    }
    void TearDown() override {
        platform::RegisterModemDriver(nullptr);
        m_folder.reset();
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(m_board->Port()); }
    std::string Log() const {
        return ReadText((fs::path(m_folder->Path()) / kCallLogName).string());
    }
    bool Logged() const { return !CallLines(Log()).empty(); }

    // The call is up and has lasted a second: the dialer is done, the carrier is seen
    // and the call log holds an open call.
    static bool CallUp() {
        return !session::State().dialerActive && serial::Channel().carrierState != 0 &&
               CallOpen() && platform::TickCount() - Phone().onlineStart >= 20;
    }

    // Runs the program through the path; returns its exit code.
    int RunPath(OvProgram& program) {
        const CallPath& p = GetParam();
        if (p.dial == Dial::kDialOption)
            program.commandLine = ParseCommandLine({"--dial", "Loopback"});
        if (p.dial == Dial::kTelnet)
            program.commandLine = ParseCommandLine({"telnet://" + Address()});
        enum { kStart, kOnLine, kEnding, kDone } stage = kStart;
        QTimer timer;
        const auto giveUp = Clock::now() + std::chrono::seconds(40);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_boxes.push_back(box->text().toStdString());
                const bool yes = p.end != End::kExitNo;
                QAbstractButton* answer = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
                if (!answer) answer = box->button(QMessageBox::Ok);
                QTimer::singleShot(0, answer, &QAbstractButton::click);
                return;
            }
            if (Clock::now() > giveUp) {
                ADD_FAILURE() << "gave up at stage " << stage;
                timer.stop();
                ::raise(SIGTERM);
                return;
            }
            if (!program.InMainLoop() || QApplication::activeModalWidget()) return;
            switch (stage) {
                case kStart:
                    if (p.dial == Dial::kDirectory) {
                        EXPECT_TRUE(program.Phones()->DialEntry(0));
                    } else if (p.dial == Dial::kTyped) {
                        QWidget* view = &program.Terminal()->View();
                        QTest::keyClicks(view, QString::fromStdString("ATDT" + Address()));
                        QTest::keyClick(view, Qt::Key_Return);
                    }
                    stage = kOnLine;
                    return;
                case kOnLine:
                    if (p.boardHoldMs > 0) {
                        stage = kEnding;  // the board ends the call by itself
                        return;
                    }
                    if (!CallUp()) return;
                    stage = kEnding;
                    switch (p.end) {
                        case End::kBoard:
                            m_board->HangUp();
                            break;
                        case End::kSignal:
                            ::raise(SIGTERM);
                            break;
                        default:
                            // Run from the loop, not from this timer: the question
                            // box it may show is answered by this timer.
                            QTimer::singleShot(0, program.Window(), [&program, end = p.end] {
                                program.Window()->RunCommand(
                                    end == End::kHangUp ? session::kCmdHangUp : session::kCmdExit);
                            });
                            break;
                    }
                    return;
                case kEnding:
                    // Ended by the far end or by Hang Up: the call log has it while
                    // the program runs on.
                    if (!Logged()) return;
                    EXPECT_FALSE(CallOpen());
                    stage = kDone;
                    timer.stop();
                    ::raise(SIGTERM);
                    return;
                case kDone:
                    return;
            }
        });
        timer.start(20);
        return program.Run();
    }

    std::unique_ptr<LoopbackBoard> m_board;
    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    std::string m_directory;
    std::vector<uint8_t> m_before;
    std::vector<std::string> m_boxes;
};

TEST_P(CallLogProgram, TheCallIsLoggedAndADirectoryCallIsCharged) {
    const CallPath& p = GetParam();
    int code = -1;
    {
        OvProgram program;
        code = RunPath(program);
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m_board->Callers(), 1) << "one call, never redialled";

    const std::vector<std::string> lines = CallLines(Log());
    ASSERT_EQ(lines.size(), 1u) << Log();
    const std::string name = FromDirectory(p) ? "Loopback" : Address();
    EXPECT_EQ(lines[0].substr(0, 50), Column(name) + "  |  " + Column(Address()) + "  |  ")
        << lines[0];

    if (FromDirectory(p)) {
        const PhoneEntry entry = EntryInFile(m_directory, 0);
        EXPECT_NE(entry.lastDate, 0u);
        EXPECT_GT(entry.lastLineTime, 0u);
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        EXPECT_EQ(entry.monthTotals[static_cast<size_t>(today.tm_mon)], entry.lastLineTime);
        char duration[16] = {};
        platform::ElapsedText(0, entry.lastLineTime, duration);
        EXPECT_EQ(lines[0].substr(50, 8), duration) << "the log and the entry agree";
        EXPECT_EQ(EntryInFile(m_directory, 1).lastDate, 0u) << "no other entry is touched";
    } else {
        EXPECT_EQ(ReadBytes(m_directory), m_before) << "a call without an entry charges none";
    }

    if (Asks(p)) {
        EXPECT_EQ(m_boxes, std::vector<std::string>{serial::kHangUpQuestion});
    } else {
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CallLogProgram,
    ::testing::Values(
        CallPath{.name = "DirectoryDialTheBoardEnds", .dial = Dial::kDirectory, .end = End::kBoard},
        CallPath{.name = "DialOptionTheBoardEndsAtOnce",
                 .dial = Dial::kDialOption,
                 .end = End::kBoard,
                 .boardHoldMs = 300},
        CallPath{.name = "DialOptionHungUp", .dial = Dial::kDialOption, .end = End::kHangUp},
        CallPath{.name = "DialOptionThenExit", .dial = Dial::kDialOption, .end = End::kExitYes},
        CallPath{.name = "TelnetThenExit", .dial = Dial::kTelnet, .end = End::kExitYes},
        CallPath{
            .name = "TelnetThenExitWithoutHangingUp", .dial = Dial::kTelnet, .end = End::kExitNo},
        CallPath{.name = "TelnetTheBoardEnds", .dial = Dial::kTelnet, .end = End::kBoard},
        CallPath{.name = "TypedDialThenSignal", .dial = Dial::kTyped, .end = End::kSignal},
        CallPath{.name = "TypedDialTheBoardEnds", .dial = Dial::kTyped, .end = End::kBoard}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::phone::testing
