// The answering board end to end: the whole program on the offscreen platform, host
// mode on, and a real caller: expect with rz and sz for the transfers, coming through
// the network modem (socat to its listening address on 127.0.0.1), running on the
// serial line itself (exec:), or logging on with telnet.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/free_port.h"
#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "host/file_base.h"
#include "host/message_base.h"
#include "host/user_file.h"
#include "platform/dos_path.h"
#include "platform/modem_driver.h"
#include "platform/port_map.h"
#include "platform/spawn.h"
#include "serial/mapped_port.h"
#include "session/commands.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"

namespace ov::host {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;
using Clock = std::chrono::steady_clock;
using config::Prm;

QApplication& App() { return ov::test::TestApplication(); }

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// How the caller comes, and what he does.
struct CallerCase {
    const char* name;
    enum class Way : uint8_t { Socat, Exec, Telnet } way;
    bool fullSession;  // caller.exp (everything) or telnet.exp (log-on and off)
};

class HostProgram : public ::testing::TestWithParam<CallerCase> {};

TEST_P(HostProgram, TheCallerIsServed) {
    const CallerCase& c = GetParam();
    using Way = CallerCase::Way;
    for (const char* tool : {"/usr/bin/socat", "/usr/bin/expect", "/usr/bin/rz", "/usr/bin/sz"})
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
    if (c.way == Way::Telnet && !fs::exists("/usr/bin/telnet")) GTEST_SKIP() << "no telnet";
    App();
    test::ProgramFolder folder{"ov-host-program-"};
    test::TempDir callerDir{"ov-host-caller-"};
    const fs::path dir = folder.Path();
    const fs::path callerPath = callerDir.Path();
    platform::SetProgramDirectory(dir.string());
    // The program line's caller is served from the moment host mode is activated, so
    // the test activates it itself; the network modem's caller finds it on at start-up.
    folder.WriteRecord([&c](config::ParameterRecord& r) {
        r.SetByte(fld::kHostAtStartup, c.way == Way::Exec ? 0 : 1);
    });
    const int port = test::FreePort();
    ASSERT_GT(port, 0);
    if (c.way == Way::Exec) {
        // The caller on the line itself, its terminal raw: carrier is the call.
        folder.MapPorts("COM1=exec:cd '" + callerPath.string() +
                        "' && stty raw -echo && exec expect -f " + OV_CALLER_SCRIPT + "\n");
        folder.InstallKeyTable();
    } else {
        folder.MapPorts("COM1=modem\nLISTEN=127.0.0.1:" + std::to_string(port) + "\n");
        platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
    }

    // The board's files: one file on offer in dl/, uploads into ul/.
    fs::create_directories(dir / "dl");
    fs::create_directories(dir / "ul");
    const std::string offered = Pattern(150000, 7), uploaded = Pattern(120000, 11);
    std::ofstream(dir / "dl/DATA.BIN", std::ios::binary) << offered;
    std::ofstream(callerPath / "UP.BIN", std::ios::binary) << uploaded;
    HostFiles files(dir.string());
    ASSERT_TRUE(EnsureFileAreas(files, (dir / "dl").string() + "/"));
    FileAreaRecord area = ReadFileAreas(files).at(0);
    area.uploadPath = (dir / "ul").string() + "/";
    ASSERT_TRUE(WriteFileArea(files, 0, area));
    FileRecord data;
    data.name = "DATA.BIN";
    data.size = static_cast<int32_t>(offered.size());
    data.description = "Test data on offer";
    ASSERT_TRUE(AppendFileRecord(files, data));

    session::OvProgram program;
    pid_t caller = -1;
    std::optional<int> callerCode;
    bool called = false;  // the session ran (exec: the caller's line)
    bool ended = false;
    std::optional<Clock::time_point> activated;
    std::optional<Clock::duration> servedAfter;  // from the activation to the call
    QTimer timer;
    const auto end = Clock::now() + std::chrono::seconds(120);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // The program line reports carrier at start: the modem is not asked to
                // change that.
                if (QAbstractButton* no = box->button(QMessageBox::No))
                    QMetaObject::invokeMethod(no, "click", Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            }
        const uint8_t state = Prm().Byte(fld::kHostState);
        if (c.way == Way::Exec && !activated && program.InMainLoop()) {
            program.Window()->RunCommand(session::kCmdHostActivate);
            activated = Clock::now();
        }
        if (c.way != Way::Exec && caller < 0 && program.InMainLoop()) {
            // A modem set to answer by itself (S0) still leaves the answering to the host.
            Prm().SetText(fld::kModemHostInit1, "ATS0=3");
            program.Window()->RunCommand(session::kCmdHostDeactivate);
            program.Window()->RunCommand(session::kCmdHostActivate);
            std::vector<std::string> command =
                c.way == Way::Socat
                    ? std::vector<std::string>{"socat",
                                               "TCP:127.0.0.1:" + std::to_string(port) +
                                                   ",retry=50,interval=0.2",
                                               std::string("EXEC:expect -f ") + OV_CALLER_SCRIPT}
                    : std::vector<std::string>{"expect", "-f", OV_TELNET_SCRIPT,
                                               std::to_string(port)};
            // In a group of its own, which ends whole: socat's SIGTERM may leave
            // expect stuck in its exit.
            platform::SpawnResult r =
                platform::Spawn(command, callerPath, platform::ProcessGroup::kOwn);
            caller = r.pid;
            ASSERT_GT(caller, 0);
        }
        if (caller > 0 && !callerCode && platform::ChildEnded(caller)) {
            // What is left of the caller's group goes before its leader is reaped and the
            // group's id could pass to another process.
            ::kill(-caller, SIGKILL);
            callerCode = platform::WaitChild(caller);
        }
        if (state == 1 && !called && activated) servedAfter = Clock::now() - *activated;
        if (state == 1) called = true;
        // The program's caller: gone with the hang-up, once he said he leaves.
        if (c.way == Way::Exec && called && state == 0 && fs::exists(callerPath / "caller.leaving"))
            ended = true;
        if (callerCode || ended || Clock::now() > end) {
            timer.stop();
            ::raise(SIGTERM);
        }
    });
    timer.start(20);
    program.Run();
    if (caller > 0 && !callerCode) {
        ::kill(-caller, SIGKILL);
        platform::WaitChild(caller);
    }
    platform::RegisterModemDriver(nullptr);

    if (c.way == Way::Exec) {
        ASSERT_TRUE(ended) << "the caller on the line did not get to the log-off";
        // No modem to set up: the program is a call at once, not after the seconds a
        // modem is given to settle.
        ASSERT_TRUE(servedAfter.has_value());
        EXPECT_LT(*servedAfter, std::chrono::milliseconds(2500))
            << std::chrono::duration_cast<std::chrono::milliseconds>(*servedAfter).count()
            << " ms from the activation to the call";
    } else {
        ASSERT_TRUE(callerCode.has_value()) << "the caller did not finish";
        EXPECT_EQ(*callerCode, 0);
    }
    std::vector<UserRecord> users = ReadUserRecords(files);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].name, c.fullSession ? "Test Caller" : "Telnet Caller");
    EXPECT_GT(users[1].passwordLength, 0);
    if (!c.fullSession) return;
    // Compared whole, reported by size: the bytes themselves say nothing to a reader.
    const std::string got = ReadAll(callerPath / "DATA.BIN");
    const std::string put = ReadAll(dir / "ul/UP.BIN");
    EXPECT_TRUE(got == offered) << "downloaded " << got.size() << " of " << offered.size();
    EXPECT_TRUE(put == uploaded) << "uploaded " << put.size() << " of " << uploaded.size();
    EXPECT_FALSE(fs::exists(dir / "dl/UP.BIN")) << "an upload among the files on offer";
    std::optional<FoundFile> up = FindFile(files, "UP.BIN");
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->record.description, "An uploaded file");
    std::vector<int32_t> index = ReadMessageIndex(files);
    ASSERT_EQ(index.size(), 1u);
    std::optional<StoredMessage> msg = ReadMessage(files, index[0]);
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->header.from, "Test Caller");
    EXPECT_EQ(msg->body, "Line one of the message\r");
}

INSTANTIATE_TEST_SUITE_P(
    Callers, HostProgram,
    ::testing::Values(CallerCase{"ByTheNetworkModem", CallerCase::Way::Socat, true},
                      CallerCase{"OnAProgramLine", CallerCase::Way::Exec, true},
                      CallerCase{"ByTelnet", CallerCase::Way::Telnet, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TCP caller of the network modem: takes what the board sends, presses ESC at
// the EMSI offer, and hangs up once asked for his name.
struct NetCaller {
    int fd = -1;
    std::string got;
    bool pressedEsc = false;
    bool done = false;

    bool Connect(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
        ::close(fd);
        fd = -1;
        return false;
    }
    void Turn() {
        if (fd < 0 || done) return;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            got.append(buffer, static_cast<size_t>(n));
        if (!pressedEsc && got.find("Press ESC key several times for BBS") != std::string::npos) {
            ASSERT_EQ(::send(fd, "\x1b\x1b", 2, MSG_NOSIGNAL), 2);
            pressedEsc = true;
        }
        if (n == 0 || got.find("First & Last name:") != std::string::npos) {
            ::close(fd);
            fd = -1;
            done = true;
        }
    }
    ~NetCaller() {
        if (fd >= 0) ::close(fd);
    }
};

// A fresh install's host mode on the network modem, nothing configured: a caller who
// connects the moment it is activated, before its modem strings went out, and one who
// calls later both get the EMSI offer and then the log-on prompt, and never a modem
// string.
TEST(HostProgramAnswer, AFreshInstallAnswersEveryCallerOnTheListenAddress) {
    App();
    test::ProgramFolder folder{"ov-host-answer-"};
    platform::SetProgramDirectory(folder.Path());
    folder.WriteRecord();
    int holder = -1;
    const int port = test::FreePort(holder);
    ASSERT_GT(port, 0);
    std::string map = platform::PortMap::Defaults().Text();
    const std::string listen = "LISTEN=127.0.0.1:2323";
    ASSERT_NE(map.find(listen), std::string::npos);
    map.replace(map.find(listen), listen.size(), "LISTEN=127.0.0.1:" + std::to_string(port));
    folder.MapPorts(map);
    ::close(holder);
    platform::RegisterNetworkModem([] { return serial::PortMapFile(); });

    session::OvProgram program;
    NetCaller first, second;
    bool activated = false, firstReached = false, sawCall = false;
    bool secondCalled = false, secondReached = false;
    QTimer timer;
    const auto end = Clock::now() + std::chrono::seconds(60);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        if (!activated && program.InMainLoop()) {
            program.Window()->RunCommand(session::kCmdHostActivate);
            activated = true;
            firstReached = first.Connect(port);
        }
        first.Turn();
        if (Prm().Byte(fld::kHostState) == 1) sawCall = true;
        // The second calls once the first call has ended and the board waits again.
        if (first.done && sawCall && !secondCalled && Prm().Byte(fld::kHostState) == 0) {
            secondCalled = true;
            secondReached = second.Connect(port);
        }
        second.Turn();
        if ((activated && !firstReached) || (secondCalled && (second.done || !secondReached)) ||
            Clock::now() > end) {
            timer.stop();
            ::raise(SIGTERM);
        }
    });
    timer.start(20);
    program.Run();
    platform::RegisterModemDriver(nullptr);

    ASSERT_TRUE(firstReached) << "nobody answers on 127.0.0.1:" << port;
    for (const NetCaller* c : {&first, &second}) {
        const std::string& got = c->got;
        const size_t offer = got.find("Press ESC key several times for BBS");
        EXPECT_NE(offer, std::string::npos) << got;
        EXPECT_NE(got.find("First & Last name:", offer == std::string::npos ? 0 : offer),
                  std::string::npos)
            << got;
        for (const char* modemText : {"+++", "ATZ", "ATQ", "ATS0", "AT&C", "ATA\r"})
            EXPECT_EQ(got.find(modemText), std::string::npos) << modemText << " in " << got;
    }
    EXPECT_TRUE(secondReached);
}

}  // namespace
}  // namespace ov::host
