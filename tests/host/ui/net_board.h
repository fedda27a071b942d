#pragma once
// The whole program as an answering board for tests: a fresh install in a folder of
// its own, host mode on its network modem listening on a free port of 127.0.0.1, and
// callers that are TCP connections played by the test's own turns (what the board
// sends is read as it comes, what the caller types goes out as the board takes it).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/free_port.h"
#include "common/program_folder.h"
#include "common/qt_app.h"
#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "host/host_files.h"
#include "platform/dos_path.h"
#include "platform/modem_driver.h"
#include "platform/port_map.h"
#include "serial/mapped_port.h"
#include "session/commands.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"

namespace ov::host::testing {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kOffer = "Press ESC key several times for BBS";
constexpr std::string_view kNamePrompt = "First & Last name:";
constexpr std::string_view kChoice = "Enter choice:";

inline double SecondsSince(Clock::time_point t) {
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

inline size_t Count(std::string_view text, std::string_view what) {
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
        m_folder.InstallKeyTable();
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

    // OV.PRM as a user left it; adjust changes it further.
    void WriteRecord(const std::function<void(config::ParameterRecord&)>& adjust) {
        m_folder.WriteRecord(adjust);
    }

    // Runs ov, turns host mode on once its loop runs (unless activate is false: OV.PRM
    // says whether it starts in host mode), and calls turn every 20 ms with the seconds
    // since the start until it returns true or limit has passed; ov then ends by
    // SIGTERM. True when turn said so.
    bool Run(const std::function<bool(double seconds)>& turn, double limit, bool activate = true) {
        ov::test::ClearPendingExit();
        session::OvProgram program;
        m_program = &program;
        bool activated = !activate, done = false;
        Clock::time_point start = Clock::now();
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            if (!activated && program.InMainLoop()) {
                namespace fld = config::fld;
                using config::Prm;
                if (!hostInit2.empty()) Prm().SetText(fld::kModemHostInit2, hostInit2);
                program.Window()->RunCommand(session::kCmdHostActivate);
                activated = true;
                start = Clock::now();
            }
            done = activated && turn(SecondsSince(start));
            if (done || SecondsSince(start) > limit) {
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        program.Run();
        m_program = nullptr;
        return done;
    }
    // The program while Run runs it.
    const session::OvProgram* Program() const { return m_program; }

private:
    ov::test::ProgramFolder m_folder;
    int m_port = 0;
    const session::OvProgram* m_program = nullptr;
};

}  // namespace ov::host::testing
