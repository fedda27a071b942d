// ZMODEM transfers through the whole program on the offscreen platform, with lrzsz as
// the board, on each kind of line: an exec: line, and the network modem dialling a
// telnet server on 127.0.0.1. PgDn or PgUp opens the protocol list, the transfer
// dialog runs the transfer, and once it is over the dialog is gone, the terminal has
// the focus again and the next key typed reaches the board. Cancel stops a transfer
// that still runs. Uploads reach rz whole, and cheaply, behind a line that corrupts
// bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/param_name.h"
#include "common/program_folder.h"
#include "common/qt_app.h"
#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "platform/file_dialog.h"
#include "platform/modem_driver.h"
#include "platform/modem_peers.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/view/terminal_view.h"
#include "transfer/ui/protocol_list_dialog.h"
#include "transfer/ui/transfer_dialog.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;

std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, size_t size) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out.put(static_cast<char>(x >> 16));
    }
}

bool OnPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The transfer dialog, shown or not: a window that was only hidden still counts.
transfer::ui::TransferDialog* AnyTransferDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<transfer::ui::TransferDialog*>(w)) return d;
    return nullptr;
}

// The transfer dialog as the user sees it.
transfer::ui::TransferDialog* VisibleTransferDialog() {
    transfer::ui::TransferDialog* d = AnyTransferDialog();
    return d && d->isVisible() ? d : nullptr;
}

// Keys pressed and released as the keyboard delivers them: to the widget with the focus.
void TypeToFocus(std::string_view text) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    for (char c : text) {
        const Qt::Key key = c == '\r'                ? Qt::Key_Return
                            : (c >= 'a' && c <= 'z') ? static_cast<Qt::Key>(Qt::Key_A + (c - 'a'))
                                                     : Qt::Key_unknown;
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(focus,
                                        new QKeyEvent(type, key, Qt::NoModifier, QString(c)));
    }
}

bool TerminalHasFocus(OvProgram& p) { return QApplication::focusWidget() == &p.Terminal()->View(); }

// The offscreen platform has no window manager to give the main window the focus back
// once the start-up's box has closed; the test does what one would.
void Activate(OvProgram& p) { p.Window()->activateWindow(); }

// What the test waits for, and what it then does.
struct Step {
    std::string what;
    std::function<bool(OvProgram&)> ready;
    std::function<void(OvProgram&)> act;
};

// A board's first command: it waits until one byte comes from the caller.
constexpr const char* kWaitForAKey = "dd bs=1 count=1 >/dev/null 2>&1; ";

// The line the board is on: an exec: line, or the network modem.
struct Line {
    const char* what;
    bool networkModem;
    uint32_t seed = 1;  // of a damaged line's faults
};

void PrintTo(const Line& line, std::ostream* os) { *os << line.what; }

class TransferProgramTest : public ::testing::TestWithParam<Line> {
protected:
    void SetUp() override {
        ov::test::TestApplication();
        if (!OnPath("sz") || !OnPath("rz")) GTEST_SKIP() << "lrzsz is not installed";
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-transfer-");
        m_folder->InstallKeyTable();
        m_download = fs::path(m_folder->Path()) / "dl";
        fs::create_directories(m_download);
        m_folder->WriteRecord([this](config::ParameterRecord& r) {
            r.SetText(fld::kDownloadFolder, m_download.string());
        });
    }
    void TearDown() override {
        platform::RegisterModemDriver(nullptr);
        m_folder.reset();
    }

    // Runs the program with the board the command line names on the test's line (on the
    // network modem, the user dials it first) and takes the steps in order; the
    // program's questions, the protocol list and the upload picker are answered on the
    // way. Ends when the last step is done (or after 30 s).
    void Run(const std::string& board, std::vector<Step> steps) {
        std::unique_ptr<platform::test::PeerProcess> telnetBoard;
        if (!GetParam().networkModem) {
            m_folder->MapPorts("COM1=exec:stty raw -echo; " + board + "\n");
        } else {
            m_folder->MapPorts("COM1=modem\n");
            platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
            telnetBoard = std::make_unique<platform::test::PeerProcess>(
                std::vector<std::string>{OV_TELNET_PEER, "--exec", board});
            const std::string port = telnetBoard->ReadLine();
            ASSERT_FALSE(port.empty()) << "the telnet board did not start";
            steps.insert(steps.begin() + 1,
                         {{"the terminal with the focus to dial", TerminalHasFocus,
                           [port](OvProgram&) { TypeToFocus("atdt 127.0.0.1:" + port + "\r"); }},
                          {"the call connected",
                           [](OvProgram&) { return serial::CarrierPresent() != 0; },
                           {}}});
        }
        OvProgram program;
        platform::ScriptedFileDialogs picker;
        if (!m_upload.empty()) picker.answers.push_back({m_upload.string()});
        QTimer timer;
        size_t next = 0;
        int elapsed = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            elapsed += 20;
            if (next == steps.size() || elapsed > 30000) {
                timer.stop();
                ::raise(SIGTERM);
                return;
            }
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->button(box->text().startsWith("Modem is reporting") ? QMessageBox::No
                                                                         : QMessageBox::Ok)
                    ->click();
                return;
            }
            if (auto* list = qobject_cast<transfer::ui::ProtocolListDialog*>(modal)) {
                list->Internals()->setCurrentRow(0);  // Zmodem
                list->accept();
                return;
            }
            bool started = program.Terminal() && !modal && program.Window()->isVisible();
            // The program has installed its own pickers by now; the test's take over.
            if (started && next == 0) platform::InstallFileDialogs(&picker);
            if (started && steps[next].ready(program)) {
                if (steps[next].act) steps[next].act(program);
                ++next;
            }
        });
        timer.start(20);
        program.Run();
        platform::InstallFileDialogs(nullptr);
        EXPECT_EQ(next, steps.size())
            << "never came to: " << (next < steps.size() ? steps[next].what : "");
    }

    // Presses key on the focused widget from the program's own loop, as a key the
    // window system delivers (a shortcut such as PgDn works as it does for the user).
    static std::function<void(OvProgram&)> Press(Qt::Key key) {
        return [key](OvProgram&) {
            QTimer::singleShot(0, [key] {
                if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, key);
            });
        };
    }

    // The steps after a transfer: the dialog goes, the terminal holds the focus, and
    // "ok" typed then reaches the board, which keeps it in typed.bin.
    static std::vector<Step> KeyboardComesBack() {
        return {{"the transfer dialog gone", [](OvProgram&) { return !AnyTransferDialog(); }, {}},
                {"the focus back on the terminal",
                 [](OvProgram& p) { return TerminalHasFocus(p) && fs::exists("ready"); },
                 [](OvProgram&) { TypeToFocus("ok"); }},
                {"the typed keys at the board",
                 [](OvProgram&) { return FileText("typed.bin").ends_with("ok"); },
                 {}}};
    }

    void Download(const std::function<void(OvProgram&)>& start);

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    fs::path m_download;
    fs::path m_upload;
};

// A download on a board that waits for a key from the caller before it runs sz; start
// is what the user does at the terminal then.
void TransferProgramTest::Download(const std::function<void(OvProgram&)>& start) {
    WriteFile("board/get.bin", 150000);
    std::vector<Step> steps = {
        {"the program started", [](OvProgram&) { return true; }, Activate},
        {"the terminal with the focus", TerminalHasFocus, start},
        {"the transfer dialog", [](OvProgram&) { return VisibleTransferDialog() != nullptr; }, {}},
    };
    for (Step& s : KeyboardComesBack()) steps.push_back(std::move(s));
    Run(std::string(kWaitForAKey) + "cd board && sz -q get.bin; cd ..; : > ready; cat > typed.bin",
        std::move(steps));
    EXPECT_TRUE(FileText(m_download / "get.bin") == FileText("board/get.bin"))
        << "the file came through changed";
    EXPECT_EQ(FileText("typed.bin"), "ok");
}

// PgDn starts the receiver, whose first header is the key the board waits for.
TEST_P(TransferProgramTest, ADownloadStartedWithPgDnEndsWithTheKeyboardOnTheTerminal) {
    Download(Press(Qt::Key_PageDown));
}

// The caller picks the board's download; sz's first header engages the receiver.
TEST_P(TransferProgramTest, ADownloadTheBoardStartsEndsWithTheKeyboardOnTheTerminal) {
    Download([](OvProgram&) { TypeToFocus("d"); });
}

TEST_P(TransferProgramTest, AnUploadEndsWithTheDialogClosedAndTheKeyboardOnTheTerminal) {
    m_upload = fs::path(m_folder->Path()) / "up/put.bin";
    WriteFile(m_upload, 150000);
    fs::create_directories("board");
    std::vector<Step> steps = {
        {"the program started", [](OvProgram&) { return true; }, Activate},
        {"the terminal with the focus", TerminalHasFocus, Press(Qt::Key_PageUp)},
        {"the transfer dialog", [](OvProgram&) { return VisibleTransferDialog() != nullptr; }, {}},
    };
    for (Step& s : KeyboardComesBack()) steps.push_back(std::move(s));
    Run("cd board && rz -q; cd ..; : > ready; cat > typed.bin", std::move(steps));
    EXPECT_TRUE(FileText("board/put.bin") == FileText(m_upload)) << "the file went through changed";
    EXPECT_EQ(FileText("typed.bin"), "ok");
}

// The board sends slowly (a few tens of kilobytes a second), so the transfer still runs
// when Cancel is pressed; sz ends with a failure and the file is not complete.
TEST_P(TransferProgramTest, CancelStopsARunningDownloadAndGivesTheKeyboardBack) {
    const size_t size = 4 << 20;
    WriteFile("board/big.bin", size);
    std::vector<Step> steps = {
        {"the program started", [](OvProgram&) { return true; }, Activate},
        {"the terminal with the focus", TerminalHasFocus, [](OvProgram&) { TypeToFocus("d"); }},
        {"the transfer under way",
         [](OvProgram&) {
             auto* d = VisibleTransferDialog();
             return d && d->Bar()->Progress() >= 1;
         },
         [](OvProgram&) {
             for (QPushButton* b : VisibleTransferDialog()->findChildren<QPushButton*>())
                 if (b->text() == "Cancel") b->click();
         }},
    };
    for (Step& s : KeyboardComesBack()) steps.push_back(std::move(s));
    Run(std::string(kWaitForAKey) +
            "cd board && { sz -q big.bin; echo $? > ../sz.rc; } | perl -e '$|=1; while "
            "(sysread(STDIN,$b,512)) { syswrite(STDOUT,$b); select(undef,undef,undef,0.01) }'; "
            "cd ..; : > ready; cat > typed.bin",
        std::move(steps));
    EXPECT_NE(FileText("sz.rc"), "0\n") << "sz finished the whole file";
    EXPECT_LT(fs::exists(m_download / "big.bin") ? fs::file_size(m_download / "big.bin") : 0, size);
}

INSTANTIATE_TEST_SUITE_P(Lines, TransferProgramTest,
                         ::testing::Values(Line{"exec line", false},
                                           Line{"network modem to a telnet board", true}),
                         ov::test::NameFromWhat());

// The board's rz behind a line that corrupts one byte in 10,000 both ways, the line's
// random faults drawn from the seed.
class NoisyTransferProgramTest : public TransferProgramTest {};

// The upload arrives whole, and the line carries less than 2.5 times the file both ways
// (sz sends rz 2.6 times the file on the median on such a line).
TEST_P(NoisyTransferProgramTest, AnUploadArrivesWholeAndCostsLittle) {
    constexpr size_t kSize = 300000;
    m_upload = fs::path(m_folder->Path()) / "up/put.bin";
    WriteFile(m_upload, kSize);
    fs::create_directories("board");
    std::vector<Step> steps = {
        {"the program started", [](OvProgram&) { return true; }, Activate},
        {"the terminal with the focus", TerminalHasFocus, Press(Qt::Key_PageUp)},
        {"the transfer dialog", [](OvProgram&) { return VisibleTransferDialog() != nullptr; }, {}},
        {"the transfer dialog gone", [](OvProgram&) { return !AnyTransferDialog(); }, {}},
        {"the board done", [](OvProgram&) { return fs::exists("ready"); }, {}},
    };
    Run("cd board && '" OV_CORRUPTING_LINE "' 1e-4 " + std::to_string(GetParam().seed) +
            " ../counts rz -q; cd ..; : > ready; cat > typed.bin",
        std::move(steps));
    EXPECT_TRUE(FileText("board/put.bin") == FileText(m_upload)) << "the file did not arrive";
    unsigned long long to = 0, back = 0;
    std::ifstream("counts") >> to >> back;
    EXPECT_GT(to, kSize);
    EXPECT_LT(static_cast<double>(to + back), 2.5 * kSize) << to << " sent, " << back << " back";
}

INSTANTIATE_TEST_SUITE_P(NoisyLines, NoisyTransferProgramTest,
                         ::testing::Values(Line{"exec line seed 1", false, 1},
                                           Line{"exec line seed 2", false, 2},
                                           Line{"network modem seed 1", true, 1},
                                           Line{"network modem seed 2", true, 2}),
                         ov::test::NameFromWhat());

}  // namespace
}  // namespace ov::session
