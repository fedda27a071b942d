// Scripts and macros in the whole program on the offscreen platform, with real peers on
// an exec: line: an F-key macro sends the user name through the modem-string sender,
// and a script file picked with Run Script logs on to an expect board.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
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
#include "config/ui/line_edit_dialog.h"
#include "platform/file_dialog.h"
#include "serial/serial_channel.h"
#include "session/commands.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/script_runner.h"
#include "session/ui/terminal_session.h"
#include "terminal/ansi_art.h"
#include "terminal/terminal_display.h"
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

using Action = std::function<void(OvProgram&)>;
// An action that is tried again on the next turn until it returns true.
using Step = std::function<bool(OvProgram&)>;

class ScriptProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-script-program-");
        m_folder->WriteRecord(
            [](config::ParameterRecord& r) { r.SetText(fld::kUserName, "Ann Example"); });
        m_folder->InstallKeyTable();
    }
    void TearDown() override {
        platform::InstallFileDialogs(nullptr);
        m_folder.reset();
    }

    // Runs the program: answers the boxes ("No" to the on-line question), then does
    // one action a turn once the window shows; ends when done() holds (or after 20 s).
    void Run(std::vector<Action> actions, std::function<bool()> done) {
        std::vector<Step> steps;
        for (Action& a : actions)
            steps.push_back([a = std::move(a)](OvProgram& p) {
                a(p);
                return true;
            });
        RunSteps(std::move(steps), std::move(done));
    }
    void RunSteps(std::vector<Step> actions, std::function<bool()> done) {
        OvProgram program;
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
                         program.Window()->isVisible();
            if (ready && next < actions.size()) {
                if (actions[next](program)) ++next;
            } else if ((ready && done()) || elapsed > 20000) {
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        program.Run();
        EXPECT_EQ(next, actions.size()) << "the program never took the actions";
    }

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    std::vector<std::string> m_boxes;
};

TEST_F(ScriptProgramTest, AnFKeyMacroSendsTheUserNameAndCr) {
    std::ofstream("PORTS.INI") << "COM1=exec:stty raw -echo; exec cat > typed.bin\n";
    Run({[](OvProgram& p) {
            // The shipped F1 text, as a user would have it.
            Prm().SetText(fld::kFKeyMacros[0], "<SendStr>[USER_NAME]^M");
            QTest::keyClick(&p.Terminal()->View(), Qt::Key_F1);
        }},
        [] { return FileText("typed.bin").size() >= 12; });
    EXPECT_EQ(FileText("typed.bin"), "Ann Example\r");
}

// A macro's program line is split into words before the variables go in, and the
// program starts without a shell: the name with its blank and "$(...)" is one argument.
TEST_F(ScriptProgramTest, RunProgStartsTheProgramWithItsWordsAndNoShell) {
    std::ofstream("PORTS.INI") << "COM1=exec:exec sleep 30\n";
    Run({[](OvProgram&) {
            Prm().SetText(fld::kUserName, "Ann $(echo x) Example");
            Hooks().runMacro("<RunProg>  touch \"[USER_NAME].txt\" plain");
        }},
        [] { return fs::exists("plain"); });
    EXPECT_TRUE(fs::exists("Ann $(echo x) Example.txt"));
    EXPECT_FALSE(fs::exists("Ann x Example.txt"));
}

// The stored "Supplied Editor" user function names EDITOR.EXE: the editor set in the
// record runs in its place.
TEST_F(ScriptProgramTest, RunProgOfTheDefaultsEditorRunsTheEditorOfTheRecord) {
    std::ofstream("PORTS.INI") << "COM1=exec:exec sleep 30\n";
    Run({[](OvProgram&) {
            Prm().SetText(fld::kEditorProgram, "touch edited.txt");
            Hooks().runMacro("<RunProg> EDITOR.EXE");
        }},
        [] { return fs::exists("edited.txt"); });
    EXPECT_TRUE(fs::exists("edited.txt"));
}

// An identity button with nothing to send still answers the board's prompt with Enter.
TEST_F(ScriptProgramTest, AnIdentityButtonWithAnEmptyTextSendsTheCrAlone) {
    std::ofstream("PORTS.INI") << "COM1=exec:stty raw -echo; exec cat > typed.bin\n";
    Run({[](OvProgram& p) {
            Prm().SetText(fld::kEntryId, "");
            p.Window()->RunCommand(kCmdSendId);
        }},
        [] { return !FileText("typed.bin").empty(); });
    EXPECT_EQ(FileText("typed.bin"), "\r");
}

// MsgFile> asks for a text file and sends it as typed, up to its end-of-file character.
TEST_F(ScriptProgramTest, MsgFileSendsAPickedTextFile) {
    std::ofstream("note.txt", std::ios::binary) << "Dear SysOp,\r\nthanks.\r\n\x1a"
                                                   "not sent";
    std::ofstream("PORTS.INI") << "COM1=exec:stty raw -echo; exec cat > typed.bin\n";
    bool enabled = false;
    Run({[&](OvProgram& p) {
            QTimer::singleShot(50, [] {
                auto* line =
                    qobject_cast<config::ui::LineEditDialog*>(QApplication::activeModalWidget());
                if (!line) {
                    ADD_FAILURE() << "no line-edit dialog";
                    return;
                }
                line->Edit()->setText(QString::fromStdString(fs::absolute("note.txt").string()));
                QMetaObject::invokeMethod(line, "accept");
            });
            for (QAbstractButton* b : p.Window()->findChildren<QAbstractButton*>())
                if (b->text() == "MsgFile>") {
                    enabled = b->isEnabled();
                    b->click();
                }
        }},
        [] { return FileText("typed.bin").size() >= 22 && !State().transferActive; });
    EXPECT_TRUE(enabled) << "MsgFile> is greyed";
    EXPECT_EQ(FileText("typed.bin"), "Dear SysOp,\r\nthanks.\r\n");
}

// A BBS that asked for IEMSI gets our EMSI_ICI: the user's texts, and no password when
// the phone entry has none (the IEMSI dialog's own password is never sent). Its
// EMSI_ISI, CRC-32 from Tcl's zlib, is acknowledged and shown; the call goes on.
TEST_F(ScriptProgramTest, SendEmsiIciLogsOnByIemsiAndTheCallGoesOn) {
    std::ofstream("board.exp") << R"(log_user 0
stty raw -echo
set timeout 15
expect -re {\*\*EMSI_ICI[0-9A-F]{4}([^\r]*)\r} { set ici $expect_out(1,string) } timeout { exit 1 }
set f [open ici.txt w]; puts -nonewline $f $ici; close $f
set data "{Test BBS,1.0}{The Test Board}{Leeds}{Sys Op}{0}{}{0}{}"
set body [format "EMSI_ISI%04X%s" [string length $data] $data]
send "**$body[format %08X [zlib crc32 $body]]\r"
expect "**EMSI_ACK" {} timeout { exit 1 }
send "\r\nWelcome back, IEMSI user\r\n"
expect "after" {} timeout { exit 1 }
close [open done.txt w]
sleep 5
)";
    std::ofstream("PORTS.INI") << "COM1=exec:stty raw -echo; exec expect board.exp\n";
    std::string screen;
    RunSteps({[](OvProgram&) {
                  Prm().SetText(fld::kUserPassword, "GLOBAL-SECRET");
                  Prm().SetText(fld::kEntryPassword, "");
                  Hooks().runMacro("<SendEmsiICI>");
                  return true;
              },
              [&](OvProgram& p) {
                  // Typing reaches the line again once the log-on is over.
                  screen = terminal::ScreenAsText(p.Terminal()->Display().Screen());
                  if (State().mailSessionActive || screen.find("Welcome back") == std::string::npos)
                      return false;
                  serial::SendBytes("after");
                  return true;
              }},
             [] { return fs::exists("done.txt"); });
    const std::string ici = FileText("ici.txt");
    EXPECT_TRUE(ici.starts_with("{Ann Example}")) << ici;
    EXPECT_EQ(ici.find("GLOBAL-SECRET"), std::string::npos) << ici;
    EXPECT_NE(ici.find("}{}{ANSI,24,80,0}"), std::string::npos)
        << "an empty password field: " << ici;
    EXPECT_NE(screen.find("Received IEMSI request from remote"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Remote Software:Test BBS,1.0"), std::string::npos) << screen;
    EXPECT_TRUE(fs::exists("done.txt"));
}

// The board wakes on a CR, greets, asks for the name and the password and checks both; the script
// waits for each prompt, answers, and pauses before the password.
TEST_F(ScriptProgramTest, RunScriptLogsOnToAnExpectBoard) {
    std::ofstream("board.exp") << R"(log_user 0
stty raw -echo
set timeout 15
expect "\r" {} timeout { exit 1 }
send "Welcome to the board\r\nlogin: "
expect "Ann Example\r" {} timeout { exit 1 }
send "\r\nPassword: "
set asked [clock milliseconds]
expect "sesame\r" {} timeout { exit 1 }
set f [open result.txt w]
puts -nonewline $f "logged on [expr {[clock milliseconds] - $asked}]"
close $f
send "\r\nHello Ann\r\n"
sleep 5
)";
    std::ofstream("PORTS.INI") << "COM1=exec:stty raw -echo; exec expect board.exp\n";
    fs::create_directory("SCRIPTS");
    std::ofstream("SCRIPTS/LOGON.SCR", std::ios::binary) << "; log on to the test board\r\n"
                                                            ":start\r\n"
                                                            "<SendStr>^M\r\n"
                                                            "<WaitStr>login:\r\n"
                                                            "<SendStr>[USER_NAME]^M\r\n"
                                                            "<WaitStr>Password:\r\n"
                                                            "<Delay>1\r\n"
                                                            "<SendStr>sesame^M\r\n";
    platform::ScriptedFileDialogs dialogs;
    dialogs.answers.push_back({fs::absolute("SCRIPTS/LOGON.SCR").string()});
    bool scriptSeen = false;
    Run({[&](OvProgram&) { platform::InstallFileDialogs(&dialogs); },
         [](OvProgram& p) { p.Window()->RunCommand(kCmdRunScript); },
         [&](OvProgram&) { scriptSeen = State().scriptRunning; }},
        [] { return FileText("result.txt").starts_with("logged on") && !State().scriptRunning; });
    platform::InstallFileDialogs(nullptr);
    EXPECT_TRUE(scriptSeen);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    ASSERT_FALSE(dialogs.shown[0].filters.empty());
    EXPECT_EQ(dialogs.shown[0].filters[0].pattern, "*.SCR");
    const std::string result = FileText("result.txt");
    ASSERT_TRUE(result.starts_with("logged on ")) << result;
    // "<Delay>1" lasts until two whole seconds have passed.
    EXPECT_GE(std::stoi(result.substr(10)), 1500) << result;
}

// Record Script, then a typed log-on: the file holds the prompt and the password as
// its variable, owner-only, and is closed with "<EndS>" at the exit.
TEST_F(ScriptProgramTest, RecordingATypedLogOnKeepsThePasswordOut) {
    std::ofstream("board.exp") << R"(log_user 0
stty raw -echo
set timeout 15
expect "\r" {} timeout { exit 1 }
send "Password: "
expect "sesame\r" {} timeout { exit 1 }
close [open done.txt w]
sleep 5
)";
    std::ofstream("PORTS.INI") << "COM1=exec:stty raw -echo; exec expect board.exp\n";
    auto key = [](Qt::Key k) {
        return [k](OvProgram& p) {
            QTest::keyClick(&p.Terminal()->View(), k);
            return true;
        };
    };
    std::vector<Step> steps{
        [](OvProgram& p) {
            Prm().SetText(fld::kEntryPassword, "sesame");
            // The dialog runs a loop of its own, where this test's
            // timer does not fire.
            QTimer::singleShot(50, [] {
                auto* line =
                    qobject_cast<config::ui::LineEditDialog*>(QApplication::activeModalWidget());
                if (!line) {
                    ADD_FAILURE() << "no line-edit dialog";
                    return;
                }
                line->Edit()->setText("LOGON.SCR");
                QMetaObject::invokeMethod(line, "accept");
            });
            p.Window()->RunCommand(kCmdRecordScript);
            return true;
        },
        key(Qt::Key_Return), [](OvProgram&) { return serial::HistoryContains("Password: ") >= 0; }};
    for (char c : std::string("sesame"))
        steps.push_back(key(static_cast<Qt::Key>(Qt::Key_A + (c - 'a'))));
    steps.push_back(key(Qt::Key_Return));
    RunSteps(std::move(steps), [] { return fs::exists("done.txt"); });
    ASSERT_TRUE(fs::exists("done.txt"));
    const std::string recorded = FileText("LOGON.SCR");
    EXPECT_TRUE(recorded.starts_with(";\r\n;Script Recorded at ")) << recorded;
    EXPECT_TRUE(
        recorded.ends_with("\r\n;\r\n<Sendstr>^M\r\n<Waitstr>Password: \r\n"
                           "<Sendstr>[PHO_PWD]^M\r\n<EndS>\r\n\r\n"))
        << recorded;
    struct stat st {};
    ASSERT_EQ(::stat("LOGON.SCR", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ov::session
