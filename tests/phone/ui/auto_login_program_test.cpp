// A directory call in the whole program on the offscreen platform, to an expect board
// on an exec: line: the board answers the dial with CONNECT, asks for the first name
// and the password and checks each reply came once, then sz sends a file. Auto-login
// answers both prompts, auto-engage sees sz's opening header and runs "<RecvZmo>", and
// the file lands in the download folder and in recv.log.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "phone/command_line.h"
#include "phone/phone_directory.h"
#include "phone_fixture.h"
#include "session/run_state.h"
#include "session/ui/ov_program.h"

namespace ov::phone::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using config::Prm;

QApplication& App() { return ov::test::TestApplication(); }

// The board's side of the call. Each check that fails writes its reason to result.txt and ends the
// script, and success writes "logged on", so the test can follow the outcome by polling one file.
// The first reply must be the name, a return, and a "Y" with its own return. The patterns start at
// the beginning of the input, so stray characters end up in the name or password and fail the
// comparison. After the password, anything more within two seconds counts as a repeated reply.
constexpr const char* kBoard = R"EXP(log_user 0
stty raw -echo
set timeout 20
proc fail {why} { set f [open result.txt w]; puts -nonewline $f $why; close $f; exit 1 }
expect -re {ATD[^\r]*\r} {} timeout { fail "no dial" }
send "\r\nCONNECT 57600\r\n"
sleep 1
send "Welcome to the board\r\nFIRST name: "
expect -re {^(.*)\rY\r} { set name $expect_out(1,string) } timeout { fail "no name" }
send "\r\nPassword: "
expect -re {^(.*)\r} { set pwd $expect_out(1,string) } timeout { fail "no password" }
set timeout 2
expect -re {.+} { fail "more came: $expect_out(0,string)" } timeout {}
if {$name ne "Ann Example" || $pwd ne "sesame"} { fail "name <$name> password <$pwd>" }
set f [open result.txt w]; puts -nonewline $f "logged on"; close $f
send "\r\nStarting your download\r\n"
exec sz -q get.bin <@ stdin >@ stdout 2>/dev/null
sleep 3
)EXP";

TEST(AutoLoginProgram, ADirectoryCallLogsOnAndTheDownloadEngagesByItself) {
    if (std::system("command -v expect >/dev/null && command -v sz >/dev/null") != 0)
        GTEST_SKIP() << "expect and lrzsz are needed";
    App();
    ov::test::ProgramFolder folder{"ov-auto-login-"};
    fs::path downloads;
    std::string directory;
    folder.WriteRecord([&](config::ParameterRecord& r) {
        r.SetText(fld::kUserName, "Ann Example");
        downloads = r.Text(fld::kDownloadFolder);
        directory = DirectoryPath();
    });
    folder.InstallKeyTable();
    std::string payload;
    // Seven is odd, so each run of 256 bytes contains every byte value, including the control
    // characters a transfer must escape. The i / 256 term shifts each run by one (byte 0 is 0,
    // byte 256 is 1), so a lost or repeated block changes the content.
    for (int i = 0; i < 20000; ++i) payload += static_cast<char>((i * 7 + i / 256) & 0xFF);
    std::ofstream("get.bin", std::ios::binary) << payload;
    std::ofstream("board.exp") << kBoard;
    // The port runs the script as a child process, with the terminal set to raw and without echo
    // so that the dial command does not come back as input.
    folder.MapPorts("COM1=exec:stty raw -echo; exec expect board.exp\n");
    PhoneEntry board = Named("Test Board", "555-0199");
    // Auto-login needs this flag and the password from the entry; the name it sends is the user
    // name set in the record above.
    board.flags |= kFlagAutoLogin;
    board.password = "sesame";
    fs::create_directories(fs::path(directory).parent_path());
    PhoneFileHeader header;
    // Marks the file as current, so its entry is not rewritten as old format.
    header.formatMarker = kPortMarker;
    WriteBytes(directory, DirectoryImage(header, {board}));

    std::vector<std::string> boxes;
    bool done = false;
    {
        session::OvProgram program;
        // Set before Run. The name is in lower case on purpose, as entries are found without
        // regard to case.
        program.commandLine = ParseCommandLine({"--dial", "test board"});
        QTimer timer;
        const auto end = Clock::now() + std::chrono::seconds(60);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // A modal box would hold up the call, so it is answered from the timer: No where there
            // is such a button, otherwise Ok. The progress is looked at again on the next tick.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                QAbstractButton* no = box->button(QMessageBox::No);
                (no ? no : box->button(QMessageBox::Ok))->click();
                return;
            }
            // The file can exist while it is still being received, so the transfer must also have
            // ended, its log must be there and the board must have accepted the logon.
            done = fs::exists(downloads / "get.bin") && fs::exists("recv.log") &&
                   !session::State().transferActive && ReadText("result.txt") == "logged on";
            const bool failed = fs::exists("result.txt") && ReadText("result.txt") != "logged on";
            if (done || failed || Clock::now() > end) {
                // Stopping the timer first keeps the signal from being raised again while the
                // program shuts down.
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        // Returns only once the signal raised above has ended the program, so the files below are
        // final.
        program.Run();
    }
    EXPECT_EQ(ReadText("result.txt"), "logged on");
    EXPECT_TRUE(done);
    std::ifstream got(downloads / "get.bin", std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(got)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(received.size(), payload.size());
    // A plain truth check, because comparing with EXPECT_EQ would print 20000 bytes of binary data
    // on failure.
    EXPECT_TRUE(received == payload);
    EXPECT_NE(ReadText("recv.log").find("GET.BIN"), std::string::npos) << ReadText("recv.log");
    // Only start-up's question about the line's on-line report.
    for (const std::string& b : boxes)
        EXPECT_TRUE(b.starts_with("Modem is reporting On Line")) << "box: " << b;
}

}  // namespace
}  // namespace ov::phone::testing
