// The answering board as its callers and its operator meet it: the whole program on
// the offscreen platform with host mode on the network modem, callers coming one after
// another over TCP on 127.0.0.1 (socat hands each connection to dialogue.exp, which
// follows the steps a test writes and runs rz and sz for the transfers), and the
// operator at the program's own windows between the calls.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/free_port.h"
#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "host/file_base.h"
#include "host/password.h"
#include "host/user_file.h"
#include "platform/dos_path.h"
#include "platform/modem_driver.h"
#include "platform/spawn.h"
#include "serial/mapped_port.h"
#include "serial/modem_control.h"
#include "session/commands.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/view/terminal_view.h"

namespace ov::host {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;
using Clock = std::chrono::steady_clock;
using config::Prm;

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

QWidget* OpenHostDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HOST_DIALOG" && w->isVisible()) return w;
    return nullptr;
}

// A caller's steps for dialogue.exp, one a line.
using Steps = std::vector<std::string>;

// Through the EMSI offer and the terminal probe to the name prompt.
Steps Connect() {
    return {"want Press ESC key several times for BBS", "send \\x1b\\x1b", "want \\x1b[6n",
            "send \\x1b[1;1R", "want First & Last name:"};
}

// A new caller's log-on: the name, then the password he chooses, twice.
Steps NewCaller(const std::string& name, const std::string& password) {
    Steps s = Connect();
    s.insert(s.end(), {"send " + name + "\\r", "want PASSWORD", "send " + password + "\\r",
                       "want again:", "send " + password + "\\r", "want Enter choice:"});
    return s;
}

// The log-off from the main menu.
void LogOff(Steps& s) { s.insert(s.end(), {"send G\\r", "want Hanging up modem..."}); }

// One run of the program as host mode's board; the test gives what happens, phase by
// phase, between the program's turns.
class Board {
public:
    explicit Board(const std::function<void(config::ParameterRecord&)>& adjust = {})
        : m_folder("ov-host-board-"), m_callers("ov-host-callers-") {
        platform::SetProgramDirectory(Dir().string());
        m_folder.WriteRecord([&](config::ParameterRecord& r) {
            r.SetByte(fld::kHostAtStartup, 1);
            if (adjust) adjust(r);
        });
        m_port = test::FreePort();
        m_folder.MapPorts("COM1=modem\nLISTEN=127.0.0.1:" + std::to_string(m_port) + "\n");
        platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
    }
    ~Board() {
        StopCaller();
        platform::RegisterModemDriver(nullptr);
    }

    fs::path Dir() const { return m_folder.Path(); }
    fs::path CallerDir() const { return m_callers.Path(); }
    HostFiles Files() const { return HostFiles(Dir().string()); }
    // What the callers saw and how each call went.
    std::string Transcript() const {
        return ReadAll(CallerDir() / "transcript.txt") + "\n" + m_outcomes;
    }

    // A phase is called each turn until it says it is done.
    using Phase = std::function<bool()>;
    void Then(Phase phase) { m_phases.push_back(std::move(phase)); }

    // A caller following steps, once the board waits for a call; done when he is gone,
    // with his outcome in *code: 0 when he got through every step, -2 when the line was
    // cut before he could say (dialogue.exp tells the rest).
    void Call(Steps steps, std::optional<int>* code) {
        const int n = ++m_calls;
        Then([this, steps = std::move(steps), code, n, started = false]() mutable {
            const fs::path outcome = CallerDir() / ("outcome" + std::to_string(n) + ".txt");
            if (!started) {
                if (!Waiting()) return false;
                const fs::path file = CallerDir() / ("steps" + std::to_string(n) + ".txt");
                std::ofstream out(file, std::ios::binary);
                for (const std::string& s : steps) out << s << "\n";
                out.close();
                // A group of its own: the whole caller (socat, expect, rz or sz) ends at
                // once.
                platform::SpawnResult r = platform::Spawn(
                    {"socat", "TCP:127.0.0.1:" + std::to_string(m_port) + ",retry=100,interval=0.2",
                     "EXEC:expect -f " + std::string(OV_DIALOGUE_SCRIPT) + " " + file.string() +
                         " " + outcome.string()},
                    CallerDir().string(), platform::ProcessGroup::kOwn);
                if (r.pid <= 0) {
                    *code = -1;
                    return true;
                }
                m_caller = r.pid;
                started = true;
            }
            if (!platform::ChildEnded(m_caller)) return false;
            // socat is gone; whatever of the caller is left goes with it, before socat is
            // reaped and its group's id could pass to another process.
            ::kill(-m_caller, SIGKILL);
            platform::WaitChild(m_caller);
            m_caller = -1;
            const std::string said = ReadAll(outcome);
            m_outcomes += "call " + std::to_string(n) + ": " + (said.empty() ? "cut off\n" : said);
            *code = said.empty() ? -2 : std::atoi(said.c_str());
            return true;
        });
    }

    // A local session from the host dialog's "&Local", the keys typed in the terminal
    // window; done when it ended and the host dialog is back.
    void Local(std::string keys) {
        Then([this, keys = std::move(keys), step = 0]() mutable {
            if (step == 0) {
                QWidget* dialog = Waiting() ? OpenHostDialog() : nullptr;
                if (dialog == nullptr) return false;
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    if (b->text() == "&Local") b->click();
                QWidget* view = &m_program->Terminal()->View();
                for (char k : keys) {
                    if (k == '\r')
                        QTest::keyClick(view, Qt::Key_Return);
                    else
                        QTest::keyClick(view, k);
                }
                step = 1;
                return false;
            }
            if (step == 1 && Prm().Byte(fld::kHostState) == 3) step = 2;
            return step == 2 && Waiting();
        });
    }

    // Runs a command of the main window that opens a modal dialog and hands the dialog
    // to look, which may close it; it is cancelled otherwise.
    void Dialog(int command, std::function<void(QDialog&)> look) {
        Then([this, command, look = std::move(look)] {
            if (!Waiting()) return false;
            QTimer::singleShot(0, [look] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (d == nullptr) return;
                look(*d);
                if (d->isVisible()) d->reject();
            });
            m_program->Window()->RunCommand(command);
            return true;
        });
    }

    // Runs the program until every phase is done or the time is up; each turn also hears
    // watch. False when the time ran out.
    bool Run(std::chrono::seconds limit, const std::function<void()>& watch = {}) {
        session::OvProgram program;
        m_program = &program;
        bool done = false;
        bool prepared = false;
        QTimer timer;
        const auto end = Clock::now() + limit;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            if (!program.InMainLoop() || QApplication::activeModalWidget() != nullptr) return;
            if (!prepared) {
                // The network modem listens while S0 is set; the host answers at the first ring.
                Prm().SetText(fld::kModemHostInit1, "ATS0=3");
                program.Window()->RunCommand(session::kCmdHostDeactivate);
                program.Window()->RunCommand(session::kCmdHostActivate);
                prepared = true;
            }
            if (watch) watch();
            while (!m_phases.empty() && m_phases.front()()) m_phases.pop_front();
            done = m_phases.empty();
            if (done || Clock::now() > end) {
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        program.Run();
        m_program = nullptr;
        StopCaller();
        return done;
    }

private:
    // The board waits for a call: host mode on, no session, its dialog up.
    bool Waiting() const { return Prm().Byte(fld::kHostState) == 0 && OpenHostDialog() != nullptr; }
    void StopCaller() {
        if (m_caller <= 0) return;
        ::kill(-m_caller, SIGKILL);
        platform::WaitChild(m_caller);
        m_caller = -1;
    }

    test::ProgramFolder m_folder;
    test::TempDir m_callers;
    int m_port = 0;
    int m_calls = 0;
    pid_t m_caller = -1;
    std::string m_outcomes;
    std::deque<Phase> m_phases;
    session::OvProgram* m_program = nullptr;
};

bool ToolsMissing(std::string* which) {
    for (const char* tool : {"/usr/bin/socat", "/usr/bin/expect", "/usr/bin/rz", "/usr/bin/sz"})
        if (!fs::exists(tool)) {
            *which = tool;
            return true;
        }
    return false;
}

// Uploads are kept apart from the files on offer, and listed with them: each listed
// file downloads as the file it is, an upload from where it was received, an offered
// file from the files path, even when an upload took the name of a file there that is
// not on offer; and no upload replaces anything.
TEST(HostBoard, EveryListedFileDownloadsAsTheFileItNames) {
    std::string missing;
    if (ToolsMissing(&missing)) GTEST_SKIP() << missing << " is not installed";
    test::TestApplication();
    Board board;
    const fs::path dir = board.Dir();
    const fs::path callers = board.CallerDir();
    fs::create_directories(dir / "dl");
    fs::create_directories(dir / "ul");
    fs::create_directories(callers / "got");
    const std::string offered = Pattern(40000, 3), unlisted = Pattern(3000, 5);
    const std::string upload = Pattern(70000, 7), named = Pattern(5000, 9),
                      sameAsOffered = Pattern(2000, 13);
    std::ofstream(dir / "dl/DATA.BIN", std::ios::binary) << offered;
    std::ofstream(dir / "dl/SECRET.BIN", std::ios::binary) << unlisted;
    std::ofstream(callers / "UP.BIN", std::ios::binary) << upload;
    std::ofstream(callers / "SECRET.BIN", std::ios::binary) << named;
    std::ofstream(callers / "DATA.BIN", std::ios::binary) << sameAsOffered;
    HostFiles files = board.Files();
    ASSERT_TRUE(EnsureFileAreas(files, (dir / "dl").string() + "/"));
    FileAreaRecord area = ReadFileAreas(files).at(0);
    area.uploadPath = (dir / "ul").string() + "/";
    ASSERT_TRUE(WriteFileArea(files, 0, area));
    FileRecord data;
    data.name = "DATA.BIN";
    data.size = static_cast<int32_t>(offered.size());
    data.description = "On offer";
    ASSERT_TRUE(AppendFileRecord(files, data));

    Steps steps = NewCaller("Up Loader", "loads1");
    steps.insert(steps.end(),
                 {"send U\\r", "want filename:", "send UP.BIN\\r",
                  "want Decsribe:", "send A caller's upload\\r", "want filename:", "send \\r",
                  "want Ready to receive using ZMODEM", "sz UP.BIN SECRET.BIN DATA.BIN",
                  "want Enter choice:", "send F\\r", "want UP.BIN", "want A caller's upload",
                  "want continue", "send \\r", "want Enter choice:", "cd got"});
    for (const char* name : {"UP.BIN", "SECRET.BIN", "DATA.BIN"})
        steps.insert(steps.end(),
                     {"send D\\r", "want filename:", std::string("send ") + name + "\\r", "rz",
                      "want Enter choice:"});
    LogOff(steps);
    std::optional<int> code;
    board.Call(steps, &code);
    ASSERT_TRUE(board.Run(std::chrono::seconds(150))) << board.Transcript();

    EXPECT_EQ(code, 0) << board.Transcript();
    const std::string transcript = board.Transcript();
    EXPECT_EQ(transcript.find("Filename not found"), std::string::npos) << transcript;
    // Compared whole, reported by size: the bytes themselves say nothing to a reader.
    auto same = [](const fs::path& path, const std::string& want) {
        const std::string got = ReadAll(path);
        EXPECT_TRUE(got == want) << path << ": " << got.size() << " bytes of " << want.size();
    };
    same(callers / "got/UP.BIN", upload);
    same(callers / "got/SECRET.BIN", named);
    same(callers / "got/DATA.BIN", offered);
    // Nothing the board had was replaced; the uploads lie where they were received.
    same(dir / "dl/DATA.BIN", offered);
    same(dir / "dl/SECRET.BIN", unlisted);
    same(dir / "ul/UP.BIN", upload);
    EXPECT_FALSE(fs::exists(dir / "dl/UP.BIN"));
    std::optional<FoundFile> up = FindFile(files, "UP.BIN");
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->record.description, "A caller's upload");
    EXPECT_EQ(up->record.place, FilePlace::Uploads);
    EXPECT_EQ(FindFile(files, "DATA.BIN")->record.place, FilePlace::Offered);
}

// What the tokens of a menu file showed, as the caller saw it.
struct ShownTokens {
    std::string welcomeSpeed, speed, date, time, name, first, colour;
    int lineSeconds = -1;
};

std::optional<ShownTokens> TokensIn(const std::string& transcript) {
    std::smatch m;
    ShownTokens t;
    if (!std::regex_search(transcript, m, std::regex(R"(\[W:([^\]]*)\])"))) return std::nullopt;
    t.welcomeSpeed = m[1];
    if (!std::regex_search(
            transcript, m,
            std::regex(R"(\[S:([^\]]*)\]\[D:([^\]]*)\]\[T:([^\]]*)\])"
                       R"(\[L:([^\]]*)\]\[N:([^\]]*)\]\[F:([^\]]*)\]\[C:([^\]]*)\])")))
        return std::nullopt;
    t.speed = m[1];
    t.date = m[2];
    t.time = m[3];
    t.name = m[5];
    t.first = m[6];
    t.colour = m[7];
    std::smatch hms;
    const std::string line = m[4];
    if (std::regex_match(line, hms, std::regex(R"((\d\d):(\d\d):(\d\d))")))
        t.lineSeconds = std::stoi(hms[1]) * 3600 + std::stoi(hms[2]) * 60 + std::stoi(hms[3]);
    return t;
}

// The operator's menu files show the call as it is: the connect's rate, the status
// line's date and time and the time on line; a token written shorter names the
// keyword it is part of, and an ANSI caller's colour tokens come first.
TEST(HostBoard, MenuTokensShowTheCallAndTakeAbbreviations) {
    std::string missing;
    if (ToolsMissing(&missing)) GTEST_SKIP() << missing << " is not installed";
    test::TestApplication();
    Board board;
    std::ofstream(board.Dir() / "LOGO.MNU", std::ios::binary) << "[W:<-SPEED->]\r\n";
    std::ofstream(board.Dir() / "MAIN.MNU", std::ios::binary)
        << "[S:<-CSPEED->][D:<-CURDATE->][T:<-CURTIME->][L:<-LINETIME->]"
           "[N:<-name->][F:<-FIRST->][C:<-ed->x]\r\n";
    Steps steps = NewCaller("Token Reader", "tokens1");
    LogOff(steps);
    std::optional<int> code;
    board.Call(steps, &code);
    std::set<std::string> rates, dates, times;
    const auto start = Clock::now();
    ASSERT_TRUE(board.Run(std::chrono::seconds(120), [&] {
        rates.insert(serial::ConnectionRate());
        dates.insert(Prm().Text(fld::kCurrentDateText));
        times.insert(Prm().Text(fld::kCurrentTimeText));
    })) << board.Transcript();
    const long ran =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() + 1;
    EXPECT_EQ(code, 0) << board.Transcript();

    std::optional<ShownTokens> shown = TokensIn(board.Transcript());
    ASSERT_TRUE(shown.has_value()) << board.Transcript();
    EXPECT_TRUE(std::regex_match(shown->speed, std::regex(R"(\d+)"))) << shown->speed;
    EXPECT_TRUE(rates.count(shown->speed)) << shown->speed;
    EXPECT_EQ(shown->welcomeSpeed, shown->speed);
    EXPECT_FALSE(shown->date.empty());
    EXPECT_TRUE(dates.count(shown->date)) << shown->date;
    EXPECT_FALSE(shown->time.empty());
    EXPECT_TRUE(times.count(shown->time)) << shown->time;
    // The menu comes after the terminal probe's four seconds.
    EXPECT_GE(shown->lineSeconds, 3);
    EXPECT_LE(shown->lineSeconds, ran);
    EXPECT_EQ(shown->name, "Token Reader");
    EXPECT_EQ(shown->first, "Token");
    EXPECT_EQ(shown->colour, "\x1b[31mx");
}

// The SysOp's record, made without a password when host mode is first activated, can
// be claimed by no caller: the caller hears why, and Host Mode Setup tells the SysOp
// to choose his password in a local log-on, which he does; from then on he calls in
// with it. A SysOp name given only after that first activation names his record. The
// first new caller's own record takes the password he chooses.
TEST(HostBoard, TheSysOpChoosesHisPasswordAtTheBoard) {
    std::string missing;
    if (ToolsMissing(&missing)) GTEST_SKIP() << missing << " is not installed";
    test::TestApplication();
    Board board;  // no SysOp name yet
    std::string noName, typedName, afterLocal = "(not shown)";
    bool afterLocalVisible = true;
    auto note = [](QDialog& d) { return d.findChild<QLabel*>("sysOpPasswordNote"); };
    board.Dialog(session::kCmdHostModeSetup, [&](QDialog& d) {
        QLabel* label = note(d);
        if (label == nullptr) return;
        noName = label->isVisible() ? label->text().toStdString() : "";
        auto* name = d.findChild<QLineEdit*>("control21");
        if (name == nullptr) return;
        name->setText("Sys Op");
        typedName = label->isVisible() ? label->text().toStdString() : "";
        if (const char* shots = getenv("OV_SCREENSHOT_DIR"))
            d.grab().save(QString::fromLocal8Bit(shots) + "/HOST_EDIT_DIALOG.png");
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == "&Ok") b->click();
    });
    std::optional<int> refused, sysOp, first;
    Steps claim = Connect();
    claim.insert(claim.end(), {"send Sys Op\\r",
                               "want This name has no password yet: it is chosen only at "
                               "the board's own keyboard."});
    board.Call(claim, &refused);
    board.Local("Sys Op\rboard1\rboard1\rG\r");
    board.Dialog(session::kCmdHostModeSetup, [&](QDialog& d) {
        if (QLabel* label = note(d)) {
            afterLocal = label->text().toStdString();
            afterLocalVisible = label->isVisible();
        }
    });
    Steps back = Connect();
    back.insert(back.end(), {"send sys op\\r", "want PASSWORD", "send BOARD1\\r",
                             "want Checking for mail addressed to you", "want Enter choice:"});
    LogOff(back);
    board.Call(back, &sysOp);
    Steps newCaller = NewCaller("First Caller", "calls1");
    LogOff(newCaller);
    board.Call(newCaller, &first);
    ASSERT_TRUE(board.Run(std::chrono::seconds(240))) << board.Transcript();

    EXPECT_NE(noName.find("No SysOp name is set"), std::string::npos) << noName;
    EXPECT_NE(typedName.find("The SysOp record of Sys Op has no password yet"), std::string::npos)
        << typedName;
    EXPECT_NE(typedName.find("\"Local\" in the host dialog, log on as Sys Op"), std::string::npos)
        << typedName;
    EXPECT_FALSE(afterLocalVisible) << afterLocal;
    EXPECT_EQ(refused, 0) << board.Transcript();
    EXPECT_EQ(sysOp, 0) << board.Transcript();
    EXPECT_EQ(first, 0) << board.Transcript();
    std::vector<UserRecord> users = ReadUserRecords(board.Files());
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].name, "Sys Op");
    EXPECT_EQ(users[0].level, kSysOpLevel);
    EXPECT_TRUE(CheckPassword(users[0], "board1"));
    EXPECT_EQ(users[0].timesOn, 2) << "the local log-on and the call";
    EXPECT_EQ(users[1].name, "First Caller");
    EXPECT_TRUE(CheckPassword(users[1], "calls1"));
}

}  // namespace
}  // namespace ov::host
