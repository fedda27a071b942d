// Transfers through the whole program on the offscreen platform, with lrzsz as the board
// on an exec: line: an upload replaces the board's older copy of the file, the choices
// of the protocol list stay in the record for the scripts and the next choice, and a
// board that hangs up during a download is told as a lost carrier.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/file_dialog.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/view/terminal_view.h"
#include "transfer/ui/protocol_list_dialog.h"
#include "transfer/ui/transfer_dialog.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
using config::Prm;
namespace fld = config::fld;

std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, size_t size) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.put(static_cast<char>(x));
    }
}

bool OnPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Watches the transfer dialogs: how many were shown, and the Status field of the last
// one as it went (hidden or deleted), or as it stands while it is still there.
class TransferWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* d = qobject_cast<transfer::ui::TransferDialog*>(watched);
        if (!d) return false;
        if (event->type() == QEvent::Show) {
            ++shown;
            m_dialog = d;
            m_gone.clear();
        } else if (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete) {
            if (m_gone.isEmpty()) m_gone = d->StatusField()->text();
        }
        return false;
    }
    QString Status() const {
        if (!m_gone.isEmpty()) return m_gone;
        return m_dialog ? m_dialog->StatusField()->text() : QString();
    }
    int shown = 0;

private:
    QPointer<transfer::ui::TransferDialog> m_dialog;
    QString m_gone;
};

struct Step {
    std::string what;
    std::function<bool(OvProgram&)> ready;
    std::function<void(OvProgram&)> act;
};

bool TerminalHasFocus(OvProgram& p) { return QApplication::focusWidget() == &p.Terminal()->View(); }

class TransferRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ov::test::TestApplication();
        if (!OnPath("sz") || !OnPath("rz") || !OnPath("sx"))
            GTEST_SKIP() << "lrzsz is not installed";
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-transfer-record-");
        m_folder->InstallKeyTable();
        m_download = fs::absolute("dl");
        fs::create_directories(m_download);
        m_folder->WriteRecord([this](config::ParameterRecord& r) {
            r.SetText(fld::kDownloadFolder, m_download.string());
        });
        qApp->installEventFilter(&m_watch);
    }
    void TearDown() override {
        qApp->removeEventFilter(&m_watch);
        m_folder.reset();
    }

    // Runs the program with the board on COM1 and takes the steps in order; the
    // program's questions are answered, the protocol list takes m_protocols' next row
    // and the pickers answer from m_picker. Ends after the last step (or after 30 s).
    void Run(const std::string& board, std::vector<Step> steps) {
        m_folder->MapPorts("COM1=exec:stty raw -echo; " + board + "\n");
        OvProgram program;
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
                list->Internals()->setCurrentRow(m_protocols.empty() ? 0 : m_protocols.front());
                if (!m_protocols.empty()) m_protocols.erase(m_protocols.begin());
                list->accept();
                return;
            }
            bool started = program.Terminal() && !modal && program.Window()->isVisible();
            if (started && next == 0) platform::InstallFileDialogs(&m_picker);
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

    static Step Started() {
        return {"the program started", [](OvProgram&) { return true; },
                [](OvProgram& p) { p.Window()->activateWindow(); }};
    }
    // Presses key on the focused widget from the program's own loop, as the window
    // system delivers it (PgUp and PgDn are the main window's shortcuts).
    static std::function<void(OvProgram&)> Press(Qt::Key key) {
        return [key](OvProgram&) {
            QTimer::singleShot(0, [key] {
                if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, key);
            });
        };
    }
    // The count-th transfer of the run has come and gone.
    Step TransferOver(int count) {
        return {
            "transfer " + std::to_string(count) + " over",
            [this, count](OvProgram&) { return m_watch.shown >= count && !State().transferActive; },
            {}};
    }
    // The record as the program left it in OV.PRM.
    static void LoadSavedRecord() {
        Prm().Clear();
        ASSERT_EQ(config::LoadParameterFile(), config::kLoadOk);
    }

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    fs::path m_download;
    std::vector<int> m_protocols;  // rows of the protocol list, one per opening
    platform::ScriptedFileDialogs m_picker;
    TransferWatch m_watch;
};

// The board already holds an older put.bin; rz replaces it only when the sender asks
// it to, so the upload comes through whole. The choice stays in the record.
TEST_F(TransferRecordTest, AnUploadReplacesTheBoardsOlderCopyAndStaysInTheRecord) {
    const fs::path upload = fs::absolute("up/put.bin");
    WriteFile(upload, 70000);
    fs::create_directories("board");
    std::ofstream("board/put.bin") << "the board's older copy\n";
    m_picker.answers.push_back({upload.string()});
    Run("cd board && rz -q; echo $? > ../rz.rc; exec sleep 30",
        {Started(),
         {"the terminal with the focus", TerminalHasFocus, Press(Qt::Key_PageUp)},
         TransferOver(1)});
    EXPECT_EQ(FileText("rz.rc"), "0\n") << "rz skipped or failed the file";
    EXPECT_TRUE(FileText("board/put.bin") == FileText(upload)) << "the board kept its copy";
    LoadSavedRecord();
    EXPECT_EQ(Prm().Byte(fld::kTransferProtocol), 1);
    EXPECT_EQ(Prm().Text(fld::kSendFileName), upload.string());
}

// An XMODEM download is saved under the name given to the picker; the record keeps the
// protocol and that name, and the next picker proposes it. Cancelling that picker
// starts nothing and leaves no protocol chosen.
TEST_F(TransferRecordTest, AnXmodemDownloadsNameIsProposedByTheNextPicker) {
    WriteFile("board/got.bin", 128 * 90);
    const fs::path saved = m_download / "saved.bin";
    m_protocols = {4, 4};  // "Xmodem", twice
    m_picker.answers.push_back({saved.string()});
    int protocolAfter = -1;
    std::string receiveNameAfter;
    std::vector<Step> steps{
        Started(),
        {"the terminal with the focus", TerminalHasFocus, Press(Qt::Key_PageDown)},
        TransferOver(1)};
    steps.push_back({"the terminal with the focus again", TerminalHasFocus, [&](OvProgram& p) {
                         protocolAfter = Prm().Byte(fld::kTransferProtocol);
                         receiveNameAfter = Prm().Text(fld::kReceiveFileName);
                         Press(Qt::Key_PageDown)(p);
                     }});
    steps.push_back(
        {"the second picker", [&](OvProgram&) { return m_picker.shown.size() == 2; }, {}});
    steps.push_back({"nothing started", [](OvProgram&) { return !State().transferActive; }, {}});
    Run("cd board && sx -q got.bin; exec sleep 30", std::move(steps));
    EXPECT_TRUE(FileText(saved) == FileText("board/got.bin")) << "the download is not saved.bin";
    EXPECT_EQ(protocolAfter, 5);
    EXPECT_EQ(receiveNameAfter, saved.string());
    ASSERT_EQ(m_picker.shown.size(), 2u);
    EXPECT_TRUE(m_picker.shown[1].save);
    EXPECT_EQ(m_picker.shown[1].proposedName, "saved.bin");
    LoadSavedRecord();
    EXPECT_EQ(Prm().Byte(fld::kTransferProtocol), 0);
    EXPECT_EQ(Prm().Text(fld::kReceiveFileName), saved.string());
}

// The board hangs up part of the way through a ZMODEM download: the Status field tells
// of the lost carrier, not of a Cancel the user never pressed.
TEST_F(TransferRecordTest, ABoardThatHangsUpDuringADownloadShowsTheLostCarrier) {
    WriteFile("board/big.bin", 2 << 20);
    QString status;
    std::vector<Step> steps{
        Started(),
        {"the terminal with the focus", TerminalHasFocus, Press(Qt::Key_PageDown)},
        TransferOver(1)};
    steps.back().act = [&](OvProgram&) { status = m_watch.Status(); };
    // The board's first byte from us is the receiver's ZRINIT; it then sends at most
    // 64 KB of the file and goes.
    Run("dd bs=1 count=1 >/dev/null 2>&1; cd board && sz -q big.bin | dd bs=1k count=64 "
        "2>/dev/null",
        std::move(steps));
    EXPECT_EQ(status.toStdString(), "No carrier detect");
    EXPECT_LT(fs::exists(m_download / "big.bin") ? fs::file_size(m_download / "big.bin") : 0,
              size_t{2} << 20);
}

}  // namespace
}  // namespace ov::session
