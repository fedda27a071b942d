// The mail session end to end: the whole program on the offscreen platform with COM1
// the network modem, and Debian's ifcico as the other mailer on 127.0.0.1. ifcico calls
// the program in host mode; the program's Poll Mail Nodes calls ifcico answering under
// socat. Mail goes both ways, with the session password.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "../ifcico_support.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "emsi/files/mail_nodes.h"
#include "emsi/line/mail_line.h"
#include "platform/dos_path.h"
#include "platform/modem_driver.h"
#include "platform/spawn.h"
#include "serial/mapped_port.h"
#include "session/commands.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"

namespace ov::emsi {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;
using Clock = std::chrono::steady_clock;
using config::Prm;

// Makes bytes that look random but repeat for the same seed, so the test can compare whole files.
// Unsigned overflow wraps by definition, and bits 16 to 23 become the byte: with a 32-bit
// unsigned, seed 3 becomes 3310558080 and the first byte is 83.
std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

struct Direction {
    const char* what;
    bool ifcicoCalls;  // else the program polls
    bool pty = false;  // polling COM1 as an exec: line: a stand-in modem, then ifcico
    // ifcico calls from an address our node table does not list, and offers a file
    // past the quota of such a mailer after one within it.
    bool unlisted = false;
};

class MailProgram : public ::testing::TestWithParam<Direction> {};

TEST_P(MailProgram, MailGoesBothWaysWithThePassword) {
    const Direction& d = GetParam();
    for (const char* tool : {test::kIfcico, test::kSocat})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    ov::test::TestApplication();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    ov::test::TempDir temp{"ov-mail-program-"};
    const fs::path dir = temp.Path();
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    platform::SetProgramDirectory(dir.string());

    int probe = -1;
    const int port = test::FreePort(probe);
    close(probe);
    int probe2 = -1;
    const int ifcicoPort = test::FreePort(probe2);
    close(probe2);
    test::IfcicoSetup setup("Secret");
    Prm().Clear();
    ASSERT_EQ(config::LoadParameterFile(), config::kLoadOk);
    Prm().SetWord(fld::kPortNumber, 0);
    Prm().SetWord(fld::kFirstRun, 1);
    Prm().SetByte(fld::kHostAtStartup, d.ifcicoCalls ? 1 : 0);
    Prm().SetText(fld::kMailAddress, "2:270/17");
    Prm().SetText(fld::kSystemName, "Orvane end to end");
    WriteMailNode(Prm(), 1,
                  {.address = d.unlisted ? "2:999/998" : "2:999/999",
                   .name = "ifcico",
                   .phone = "127.0.0.1:" + std::to_string(ifcicoPort),
                   .password = "sEcReT"});
    ASSERT_EQ(config::SaveParameterFile(), config::kRecordSize);
    Prm().Clear();
    if (d.pty) {
        // Answers the modem strings with OK and the dial with CONNECT, then is ifcico.
        // What the line brings before its stty is one line to it: it tells when it
        // reads lines, and the poll's dial waits for that.
        std::ofstream(dir / "standin.sh") << "stty icanon icrnl -echo\n: > standin.ready\n"
                                             "while read line; do case "
                                             "\"$line\" in ATD*) break;; esac; printf 'OK\\r\\n'; "
                                             "done\nprintf 'CONNECT 33600\\r\\n'\nexec "
                                          << test::kIfcico << " -I" << setup.Config() << "\n";
        std::ofstream("PORTS.INI") << "COM1=exec:/bin/sh " << (dir / "standin.sh").string() << "\n";
    } else {
        std::ofstream("PORTS.INI") << "COM1=modem\nLISTEN=127.0.0.1:" << port << "\n";
    }
    platform::RegisterNetworkModem([] { return serial::PortMapFile(); });

    // Our crash packet for ifcico, and ifcico's file for us.
    const std::string packet = Pattern(4000, 3), theirs = Pattern(30000, 5);
    fs::create_directories(dir / "OUTBOUND");
    std::ofstream(dir / "OUTBOUND/03e703e7.cut", std::ios::binary) << packet;
    std::ofstream(setup.Dir() / "pub/forov.bin", std::ios::binary) << theirs;
    std::ofstream flo(setup.Outbound() / "010e0011.flo");
    flo << (setup.Dir() / "pub/forov.bin").string() << "\n";
    if (d.unlisted) {
        std::ofstream(setup.Dir() / "pub/big.bin", std::ios::binary)
            << Pattern(kUnlistedMailerQuota + 1024 * 1024, 7);
        flo << (setup.Dir() / "pub/big.bin").string() << "\n";
    }
    flo.close();

    session::OvProgram program;
    pid_t peer = -1;
    std::optional<int> peerCode;
    bool polled = false, mailSeen = false, waiting = false;
    std::optional<Clock::time_point> activated;
    Clock::time_point quietSince{};
    QTimer timer;
    const auto end = Clock::now() + std::chrono::seconds(90);
    const auto started = Clock::now();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        if (d.ifcicoCalls && !activated && program.InMainLoop()) {
            // The network modem listens once host mode has sent S0.
            Prm().SetText(fld::kModemHostInit1, "ATS0=3");
            program.Window()->RunCommand(session::kCmdHostDeactivate);
            program.Window()->RunCommand(session::kCmdHostActivate);
            activated = Clock::now();
        }
        bool ready =
            !d.ifcicoCalls || (activated && Clock::now() - *activated > std::chrono::seconds(3));
        if (peer < 0 && program.InMainLoop() && ready && !d.pty) {
            if (d.ifcicoCalls) {
                peer =
                    platform::Spawn({test::kIfcico, "-I" + setup.Config(), "-r1",
                                     "-a127.0.0.1:" + std::to_string(port), "-t0", "f17.n270.z2"},
                                    dir.string())
                        .pid;
            } else {
                peer =
                    platform::Spawn(
                        {test::kSocat,
                         "TCP-LISTEN:" + std::to_string(ifcicoPort) + ",bind=127.0.0.1,reuseaddr",
                         "EXEC:" + std::string(test::kIfcico) + " -I" + setup.Config()},
                        dir.string())
                        .pid;
            }
            ASSERT_GT(peer, 0);
        }
        // The poll's one dial needs its answerer ready: socat listening, or the stand-in
        // modem reading lines.
        const bool answerer = d.pty ? program.InMainLoop() && fs::exists(dir / "standin.ready")
                                    : peer > 0 && ov::test::IsListening(ifcicoPort);
        if (!d.ifcicoCalls && !polled && answerer) {
            polled = true;
            program.Window()->RunCommand(session::kCmdMailPoll);
        }
        if (session::State().mailSessionActive) mailSeen = true;
        if (peer > 0 && !peerCode) peerCode = platform::PollChild(peer);
        // A call that came before the modem listened is made again.
        if (d.ifcicoCalls && peerCode && !mailSeen &&
            Clock::now() < end - std::chrono::seconds(40)) {
            peer = -1;
            peerCode.reset();
        }
        // Done once the peer has finished and the program's session is over.
        // Host mode waits for the next caller again (host state 0) once the mailer is gone.
        waiting = Prm().Byte(fld::kHostState) == 0;
        bool over = mailSeen && !session::State().mailSessionActive && waiting &&
                    (peerCode || !d.ifcicoCalls);
        if (!over) quietSince = Clock::now();
        if (Clock::now() - quietSince > std::chrono::milliseconds(500) || Clock::now() > end) {
            timer.stop();
            ::raise(SIGTERM);
        }
    });
    timer.start(20);
    program.Run();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    if (peer > 0 && !peerCode) {
        ::kill(peer, SIGTERM);
        platform::WaitChild(peer);
    }
    platform::RegisterModemDriver(nullptr);
    fs::current_path(old);
    std::string log = setup.Log();
    std::cout << d.what << ": " << took << " ms from start to hang-up\n";

    EXPECT_TRUE(mailSeen) << log;
    EXPECT_TRUE(waiting);
    // What ifcico received: our packet under a .pkt name.
    int packets = 0;
    for (const auto& entry : fs::directory_iterator(setup.Inbound()))
        if (entry.is_regular_file() && entry.path().extension() == ".pkt" &&
            test::ReadAll(entry.path()) == packet)
            ++packets;
    EXPECT_EQ(packets, 1) << log;
    EXPECT_FALSE(fs::exists(dir / "OUTBOUND/03e703e7.cut"));
    EXPECT_FALSE(fs::exists(dir / "OUTBOUND/03e703e7.bsy"));
    // What we received, in the mail folder (the download folder), never the outbound.
    const std::string got = test::ReadAll(dir / "DNLDS/forov.bin");
    EXPECT_TRUE(got == theirs) << "received " << got.size() << " of " << theirs.size() << "\n"
                               << log;
    if (!d.ifcicoCalls) {
        EXPECT_NE(log.find("remote gave correct password"), std::string::npos) << log;
    }
    // Nothing of the file past an unlisted mailer's quota is kept.
    EXPECT_FALSE(fs::exists(dir / "DNLDS/big.bin")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Directions, MailProgram,
    ::testing::Values(Direction{.what = "ifcico calls host mode", .ifcicoCalls = true},
                      Direction{.what = "Poll Mail Nodes calls ifcico", .ifcicoCalls = false},
                      Direction{.what = "an unlisted ifcico calls host mode",
                                .ifcicoCalls = true,
                                .unlisted = true},
                      Direction{.what = "Poll Mail Nodes calls ifcico on a pty",
                                .ifcicoCalls = false,
                                .pty = true}),
    [](const ::testing::TestParamInfo<Direction>& info) {
        if (info.param.pty) return std::string("ProgramPollsOnAPty");
        if (info.param.unlisted) return std::string("AnUnlistedIfcicoCallsWithTooMuch");
        return std::string(info.param.ifcicoCalls ? "IfcicoCalls" : "ProgramPolls");
    });

}  // namespace
}  // namespace ov::emsi
