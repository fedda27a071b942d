// Callers who would lock or hold the answering board, through the whole program on the
// offscreen platform: host mode on the network modem of a fresh install, each caller a
// TCP connection to its listening address on 127.0.0.1, played by the test's own turns
// (what the board sends is read as it comes, what the caller types goes out as the
// board takes it).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/free_port.h"
#include "common/program_folder.h"
#include "common/qt_app.h"
#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "emsi/emsi_packet.h"
#include "host/password.h"
#include "host/user_file.h"
#include "platform/dos_path.h"
#include "platform/modem_driver.h"
#include "platform/port_map.h"
#include "serial/mapped_port.h"
#include "session/commands.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"

namespace ov::host {
namespace {

namespace fld = config::fld;
using Clock = std::chrono::steady_clock;
using config::Prm;

constexpr std::string_view kOffer = "Press ESC key several times for BBS";
constexpr std::string_view kNamePrompt = "First & Last name:";
constexpr std::string_view kChoice = "Enter choice:";

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// One caller on the line. Its script answers what the board sends, step by step: each
// step waits for a text (after the one before it) and types a reply, or hangs up.
class NetCaller {
public:
    NetCaller() = default;
    NetCaller(const NetCaller&) = delete;
    NetCaller& operator=(const NetCaller&) = delete;
    ~NetCaller() { HangUp(); }

    bool Connect(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            HangUp();
            return false;
        }
        m_called = Clock::now();
        return true;
    }
    // Waits for text, then types reply (an empty reply types nothing).
    NetCaller& When(std::string_view text, std::string_view reply) {
        m_steps.push_back({std::string(text), std::string(reply), false});
        return *this;
    }
    NetCaller& HangUpAt(std::string_view text) {
        m_steps.push_back({std::string(text), {}, true});
        return *this;
    }
    // A person's way to the name prompt: ESC at the EMSI offer, an ANSI terminal's
    // answer to the probe.
    NetCaller& ToTheNamePrompt() {
        return When(kOffer, "\x1b\x1b").When("\x1b[6n", "\x1b[1;1R").When(kNamePrompt, "");
    }
    // A new caller's log-on with the password typed twice, to the main menu.
    NetCaller& LogOn(std::string_view name, std::string_view password) {
        ToTheNamePrompt();
        const std::string typed = std::string(password) + "\r";
        return When("", std::string(name) + "\r")
            .When("PASSWORD", typed)
            .When("again:", typed)
            .When(kChoice, "");
    }

    // Takes what arrived, sends what it can of what waits, and follows the script.
    void Turn() {
        if (m_fd < 0) return;
        char buffer[65536];
        for (;;) {
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_got.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                m_closedByBoard = true;
                HangUp();
                return;
            }
            break;
        }
        while (m_step < m_steps.size()) {
            const Step& s = m_steps[m_step];
            size_t at = m_got.find(s.text, m_scriptAt);
            if (at == std::string::npos) break;
            m_scriptAt = at + s.text.size();
            ++m_step;
            if (s.hangUp) {
                HangUp();
                return;
            }
            m_out += s.reply;
        }
        while (!m_out.empty()) {
            ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) break;
            m_out.erase(0, static_cast<size_t>(n));
        }
    }
    void Type(std::string_view bytes) {
        m_out += bytes;
        Turn();
    }
    void HangUp() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    bool Calling() const { return m_fd >= 0; }
    bool Called() const { return m_called != Clock::time_point{}; }
    bool ScriptDone() const { return m_step == m_steps.size(); }
    // The board ended the call.
    bool HungUpOn() const { return m_closedByBoard; }
    bool Typing() const { return !m_out.empty(); }
    const std::string& Got() const { return m_got; }

private:
    struct Step {
        std::string text, reply;
        bool hangUp;
    };
    int m_fd = -1;
    Clock::time_point m_called{};
    std::string m_got, m_out;
    std::vector<Step> m_steps;
    size_t m_step = 0, m_scriptAt = 0;
    bool m_closedByBoard = false;
};

size_t Count(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A fresh install in a folder of its own, its network modem listening on a free port.
class Board {
public:
    explicit Board(std::string_view prefix) : m_folder(prefix) {
        ov::test::TestApplication();
        platform::SetProgramDirectory(m_folder.Path());
        m_folder.WriteRecord();
        int holder = -1;
        m_port = ov::test::FreePort(holder);
        std::string map = platform::PortMap::Defaults().Text();
        const std::string listen = "LISTEN=127.0.0.1:2323";
        const size_t at = map.find(listen);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            map.replace(at, listen.size(), "LISTEN=127.0.0.1:" + std::to_string(m_port));
        m_folder.MapPorts(map);
        ::close(holder);
        platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
    }
    ~Board() { platform::RegisterModemDriver(nullptr); }

    int Port() const { return m_port; }
    HostFiles Files() const { return HostFiles(m_folder.Path()); }

    // Host Init 2, as the README's example sets it ("ATS0=1"); empty leaves it.
    std::string hostInit2;

    // Runs ov, turns host mode on once its loop runs, and calls turn every 20 ms with
    // the seconds since then until it returns true or limit has passed; ov then ends
    // by SIGTERM. True when turn said so.
    bool Run(const std::function<bool(double seconds)>& turn, double limit) {
        ov::test::ClearPendingExit();
        session::OvProgram program;
        bool activated = false, done = false;
        Clock::time_point start{};
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            if (!activated && program.InMainLoop()) {
                if (!hostInit2.empty()) Prm().SetText(fld::kModemHostInit2, hostInit2);
                program.Window()->RunCommand(session::kCmdHostActivate);
                activated = true;
                start = Clock::now();
            }
            if (!activated) return;
            done = turn(SecondsSince(start));
            static int lastState = -1; static size_t lastGot = 0;
            if (getenv("OV_TRACE") && (Prm().Byte(fld::kHostState) != lastState)) { lastState = Prm().Byte(fld::kHostState); std::printf("%.2f state %d\n", SecondsSince(start), lastState); }
            (void)lastGot;
            if (done || SecondsSince(start) > limit) {
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        program.Run();
        return done;
    }

private:
    ov::test::ProgramFolder m_folder;
    int m_port = 0;
};

uint8_t BoardState() { return Prm().Byte(fld::kHostState); }

// Whether the user file holds name, and with a password.
struct Stored {
    bool present = false;
    bool password = false;
};
Stored StoredUser(const HostFiles& files, std::string_view name) {
    for (const UserRecord& u : ReadUserRecords(files))
        if (u.name == name) return {true, u.passwordLength > 0 || HasPasswordText(u)};
    return {};
}

// A new caller who gives his name and hangs up at the password prompt leaves no record:
// the next caller of that name (the same person, say) chooses his password and logs on.
TEST(HostCallers, AHangUpAtThePasswordPromptLocksNoName) {
    Board board("ov-host-lock-");
    NetCaller first, second;
    first.ToTheNamePrompt().When("", "Pat Doe\r").HangUpAt("PASSWORD");
    second.LogOn("Pat Doe", "secret").When("", "G\r");
    bool sawCall = false;
    const bool done = board.Run(
        [&](double) {
            if (!first.Called()) {
                EXPECT_TRUE(first.Connect(board.Port()));
            }
            first.Turn();
            sawCall = sawCall || BoardState() == 1;
            // The second calls once the first call has ended and the board waits again.
            if (!first.Calling() && sawCall && BoardState() == 0 && !second.Called()) {
                EXPECT_TRUE(second.Connect(board.Port()));
            }
            second.Turn();
            return second.Called() && !second.Calling();
        },
        60);
    EXPECT_TRUE(done) << "the second call did not end";
    EXPECT_TRUE(second.ScriptDone()) << second.Got();
    EXPECT_EQ(second.Got().find("Password error"), std::string::npos) << second.Got();
    const Stored pat = StoredUser(board.Files(), "Pat Doe");
    EXPECT_TRUE(pat.present && pat.password);
    EXPECT_EQ(ReadUserRecords(board.Files()).size(), 2u) << "the SysOp and Pat Doe";
}

// ov ending while a new caller is at the password prompt leaves no record either: the
// next start lets him choose one.
TEST(HostCallers, AnEndOfOvDuringANewCallersLogOnLocksNoName) {
    Board board("ov-host-lock-end-");
    {
        NetCaller caller;
        caller.ToTheNamePrompt().When("", "Pat Doe\r").When("PASSWORD", "");
        EXPECT_TRUE(board.Run(
            [&](double) {
                if (!caller.Called()) {
                    EXPECT_TRUE(caller.Connect(board.Port()));
                }
                caller.Turn();
                return caller.ScriptDone();
            },
            60));
    }
    EXPECT_FALSE(StoredUser(board.Files(), "Pat Doe").present);
    NetCaller again;
    again.LogOn("Pat Doe", "secret");
    EXPECT_TRUE(board.Run(
        [&](double) {
            if (!again.Called()) {
                EXPECT_TRUE(again.Connect(board.Port()));
            }
            again.Turn();
            return again.ScriptDone() || again.Got().find("Password error") != std::string::npos;
        },
        60));
    EXPECT_TRUE(again.ScriptDone()) << again.Got();
    EXPECT_TRUE(StoredUser(board.Files(), "Pat Doe").password);
}

// A fake mailer that answers the offer with its inquiry and then a DAT with a wrong
// CRC, again and again, is hung up on after a few tries instead of being refused for
// as long as it goes on.
TEST(HostCallers, AMailerSendingDamagedDatsIsHungUpOn) {
    Board board("ov-host-mailer-");
    std::string bad =
        emsi::DataPacket(emsi::EmsiType::Dat, "{EMSI}{2:999/999}{}{8N1}{ZAP,ZMO}{FE}{peer}{1}{x}");
    bad[bad.size() - 3] ^= 1;  // a CRC digit
    NetCaller mailer;
    mailer.When("**EMSI_REQ", emsi::ShortPacket(emsi::EmsiType::Inq));
    Clock::time_point firstDat{}, lastDat{};
    double callSeconds = 0;
    const bool done = board.Run(
        [&](double) {
            if (!mailer.Called()) {
                EXPECT_TRUE(mailer.Connect(board.Port()));
            }
            mailer.Turn();
            if (mailer.ScriptDone() && mailer.Calling() &&
                (lastDat == Clock::time_point{} || SecondsSince(lastDat) >= 0.5)) {
                lastDat = Clock::now();
                if (firstDat == Clock::time_point{}) firstDat = lastDat;
                mailer.Type(bad);
            }
            if (mailer.HungUpOn()) callSeconds = SecondsSince(firstDat);
            return mailer.HungUpOn();
        },
        40);
    const std::string nak = emsi::ShortPacket(emsi::EmsiType::Nak);
    EXPECT_TRUE(done) << "still refused after 40 s: " << Count(mailer.Got(), nak) << " NAKs";
    EXPECT_LE(Count(mailer.Got(), nak), 6u);  // six tries at most
    EXPECT_LT(callSeconds, 10.0);
    std::printf("damaged DATs: hung up %.1f s after the first, %zu NAKs\n", callSeconds,
                Count(mailer.Got(), nak));
}

// Junk typed at the main menu costs its echo and no menu: the board draws the menu once,
// takes 200 KB of junk at the speed it comes and still hears the caller's G at once.
TEST(HostCallers, JunkAtTheMainMenuDrawsNoMenuAndLeavesTheBoardListening) {
    Board board("ov-host-junk-");
    std::string junk;
    while (junk.size() < 200 * 1024) junk += "0123456789 -=;,./";
    junk.resize(200 * 1024);  // an even count: keys taken in pairs leave none over
    NetCaller caller;
    caller.LogOn("Pat Doe", "secret");
    size_t menuEnd = 0;
    Clock::time_point junkSent{};
    double served = 0;
    const bool done = board.Run(
        [&](double) {
            if (!caller.Called()) {
                EXPECT_TRUE(caller.Connect(board.Port()));
            }
            caller.Turn();
            if (caller.ScriptDone() && junkSent == Clock::time_point{}) {
                menuEnd = caller.Got().size();
                junkSent = Clock::now();
                caller.Type(junk + "G\r");
            }
            if (caller.HungUpOn()) served = SecondsSince(junkSent);
            return caller.HungUpOn();
        },
        90);
    const std::string after = caller.Got().substr(std::min(menuEnd, caller.Got().size()));
    EXPECT_TRUE(done) << "the board still takes junk after 90 s";
    EXPECT_NE(after.find("Hanging up modem..."), std::string::npos);
    EXPECT_EQ(Count(after, "MAIN MENU"), 0u);
    EXPECT_LT(after.size(), 2 * junk.size()) << "more than the echo came back";
    std::printf("200 KB of junk: the log-off after it came %.1f s later; %zu bytes back\n", served,
                after.size());
}

// With the modem set to answer by itself (Host Init 2 "ATS0=1", as the README says),
// callers are answered by the modem and served by the board: one who calls at the
// activation, one who calls two and a half seconds after a call ended (the board's
// modem strings are then due) and one who calls later. None of them gets a modem
// string, the answer string least of all.
TEST(HostCallers, AModemThatAnswersByItselfHasItsCallersServed) {
    Board board("ov-host-s0-");
    board.hostInit2 = "ATS0=1";
    NetCaller callers[3];
    for (NetCaller& c : callers) c.ToTheNamePrompt().HangUpAt("");
    size_t next = 0;
    Clock::time_point idleSince{};
    bool inCall = false;
    const bool done = board.Run(
        [&](double) {
            const bool calling = BoardState() != 0;
            if (inCall && !calling) idleSince = Clock::now();
            inCall = calling;
            const double after[] = {0, 2.5, 8};
            if (next < 3 && (next == 0 || !callers[next - 1].Calling()) && !calling &&
                (next == 0 ||
                 (idleSince != Clock::time_point{} && SecondsSince(idleSince) >= after[next]))) {
                EXPECT_TRUE(callers[next].Connect(board.Port()));
                idleSince = {};
                ++next;
            }
            for (NetCaller& c : callers) c.Turn();
            // A caller left hanging ends the wait early: it can only fail.
            for (NetCaller& c : callers)
                if (c.Calling() && c.Got().find("ATA") != std::string::npos) return true;
            return next == 3 && !callers[2].Calling();
        },
        60);
    EXPECT_TRUE(done);
    for (const NetCaller& c : callers) {
        EXPECT_TRUE(c.ScriptDone()) << testing::PrintToString(c.Got());
        for (const char* modemText : {"+++", "ATZ", "ATQ", "ATS0", "AT&", "ATA"})
            EXPECT_EQ(c.Got().find(modemText), std::string::npos) << modemText << " in " << c.Got();
    }
}

}  // namespace
}  // namespace ov::host
