// The terminal's own tools through the whole program on the offscreen platform, with a
// board on an exec: line: the typing editor from the Edit menu and its File item, a
// capture name typed with a variable in it, and a call that ends while the scroll-back
// list or the typing editor covers the terminal.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/param_name.h"
#include "common/program_folder.h"
#include "common/qt_app.h"
#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "config/ui/line_edit_dialog.h"
#include "platform/file_dialog.h"
#include "serial/serial_channel.h"
#include "session/commands.h"
#include "session/main_loop.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/ansi_art.h"
#include "terminal/history/capture.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_view.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
using config::Prm;
namespace fld = config::fld;

std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the test waits for, and what it then does (posted, so that a dialog it opens
// runs its own loop while the test goes on answering).
struct Step {
    std::string what;
    std::function<bool(OvProgram&)> ready;
    std::function<void(OvProgram&)> act;
};

QAbstractButton* BottomButton(OvProgram& p, const QString& text) {
    for (QAbstractButton* b : p.Window()->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

std::string Screen(OvProgram& p) {
    return terminal::ScreenAsText(p.Terminal()->Display().Screen());
}

class TerminalProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ov::test::TestApplication();
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-terminal-program-");
        m_folder->InstallKeyTable();
        fs::create_directories("CAPTURE");
    }
    void TearDown() override { m_folder.reset(); }

    // Runs the program with the board on COM1 and takes the steps in order; boxes are
    // answered ("No" to the on-line question), line-edit dialogs from m_typed, file
    // pickers from m_picker. Ends when the last step is done (or after 30 s).
    void Run(const std::string& board, std::vector<Step> steps) {
        m_folder->MapPorts("COM1=exec:stty raw -echo; " + board + "\n");
        OvProgram program;
        QTimer timer;
        size_t next = 0;
        int elapsed = 0;
        bool acting = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            elapsed += 20;
            if (next == steps.size() || elapsed > 30000) {
                timer.stop();
                ::raise(SIGTERM);
                return;
            }
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                m_boxes.push_back(box->text().toStdString());
                box->button(box->text().startsWith("Modem is reporting") ? QMessageBox::No
                                                                         : QMessageBox::Ok)
                    ->click();
                return;
            }
            if (auto* line = qobject_cast<config::ui::LineEditDialog*>(modal)) {
                if (m_typed.empty()) {
                    line->reject();
                } else {
                    line->Edit()->setText(QString::fromStdString(m_typed.front()));
                    m_typed.pop_front();
                    line->accept();
                }
                return;
            }
            bool started = program.Terminal() && !modal && program.Window()->isVisible();
            // The program has installed its own pickers by now; the test's take over.
            if (started && next == 0) platform::InstallFileDialogs(&m_picker);
            if (started && !acting && steps[next].ready(program)) {
                if (steps[next].act) {
                    acting = true;
                    QTimer::singleShot(0, [&, act = steps[next].act] {
                        act(program);
                        acting = false;
                    });
                }
                ++next;
            }
        });
        timer.start(20);
        program.Run();
        platform::InstallFileDialogs(nullptr);
        EXPECT_EQ(next, steps.size())
            << "never came to: " << (next < steps.size() ? steps[next].what : "");
    }

    // The offscreen platform has no window manager to give the main window the focus
    // once the start-up's box has closed; the test does what one would.
    static Step Started() {
        return {"the program started", [](OvProgram&) { return true; },
                [](OvProgram& p) { p.Window()->activateWindow(); }};
    }

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    std::deque<std::string> m_typed;
    platform::ScriptedFileDialogs m_picker;
    std::vector<std::string> m_boxes;
};

// Alt+E then P opens the typing editor; what is typed there goes into MSG.TMP when it
// closes, and its File item (Alt+F) picks a file for the editor program.
TEST_F(TerminalProgramTest, TheEditMenuOpensTheTypingEditorAndItsFileItemPicksAFile) {
    const fs::path note = fs::absolute("note.txt");
    std::ofstream(note) << "x";
    m_folder->WriteRecord(
        [](config::ParameterRecord& r) { r.SetText(fld::kEditorProgram, "touch %f.seen"); });
    m_picker.answers.push_back({note.string()});
    auto editor = [](OvProgram& p) -> QWidget& { return p.Terminal()->TypingEditor(); };
    Run("exec sleep 30",
        {Started(),
         {"the terminal with the focus",
          [](OvProgram& p) { return QApplication::focusWidget() == &p.Terminal()->View(); },
          [](OvProgram& p) { QTest::keyClick(&p.Terminal()->View(), Qt::Key_E, Qt::AltModifier); }},
         {"the Edit menu open",
          [](OvProgram&) { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
          [](OvProgram&) { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_P); }},
         {"the typing editor", [&](OvProgram& p) { return editor(p).isVisible(); },
          [&](OvProgram& p) {
              QTest::keyClicks(&editor(p), "Hi");
              QTest::keyClick(&editor(p), Qt::Key_F, Qt::AltModifier);
          }},
         {"the picked file in the editor program",
          [&](OvProgram&) { return fs::exists(note.string() + ".seen"); },
          [&](OvProgram& p) { editor(p).close(); }},
         {"the terminal back", [&](OvProgram& p) { return !editor(p).isVisible(); }, {}}});
    ASSERT_EQ(m_picker.shown.size(), 1u);
    ASSERT_FALSE(m_picker.shown[0].filters.empty());
    EXPECT_EQ(m_picker.shown[0].filters[0].label, "(*.*)");
    EXPECT_FALSE(m_picker.shown[0].save);
    const std::string message = FileText("MSG.TMP");
    EXPECT_TRUE(message.starts_with("Hi ")) << message;
    EXPECT_TRUE(message.ends_with(" \r\n\r\n")) << message;
}

// The name typed for Capture^ has its variables put in before it is cut to a capture
// name: LOG[MODA].TXT is LOG and the month and day.
TEST_F(TerminalProgramTest, ACaptureNameTypedWithAVariableHasItsValue) {
    m_folder->WriteRecord(
        [](config::ParameterRecord& r) { r.SetText(fld::kEntryCaptureFile, "ENTRY.CAP"); });
    m_typed.push_back("LOG[MODA].TXT");
    std::string monthDay;
    Run("exec sleep 30",
        {Started(),
         {"the date in the record",
          [](OvProgram&) { return Prm().Text(fld::kMonthDayText).size() == 4; },
          [&](OvProgram& p) {
              monthDay = Prm().Text(fld::kMonthDayText);
              BottomButton(p, "Capture^")->click();
          }},
         {"the capture open", [](OvProgram&) { return terminal::CaptureOpen(); }, {}}});
    ASSERT_EQ(monthDay.size(), 4u);
    EXPECT_TRUE(fs::exists("CAPTURE/LOG" + monthDay + ".TXT"));
    EXPECT_FALSE(fs::exists("CAPTURE/LOG[MODA].TX"));
}

// While the scroll-back list or the typing editor covers the terminal, the end of a
// call waits: the capture file stays open and the list keeps its line counter in the
// pane. The bookkeeping follows once the terminal is back.
struct Cover {
    const char* what;
    int command;  // puts the terminal aside
    std::function<bool(OvProgram&)> shown;
    std::function<void(OvProgram&)> close;
};

class CallEndWhileCovered : public TerminalProgramTest,
                            public ::testing::WithParamInterface<Cover> {};

TEST_P(CallEndWhileCovered, WaitsUntilTheTerminalIsBack) {
    const Cover& cover = GetParam();
    m_folder->WriteRecord();
    int turns = 0;
    int turnsWhenGone = 0;
    bool openWhileCovered = false;
    QString paneWhileCovered;
    QString paneAfter = "unset";
    Run("printf 'hello board\\r\\n'; dd bs=1 count=1 >/dev/null 2>&1",
        {Started(),
         {"the board's greeting",
          [](OvProgram& p) {
              return serial::Channel().carrierState != 0 &&
                     Screen(p).find("hello board") != std::string::npos;
          },
          [&](OvProgram& p) {
              // Counts the main loop's turns: the status line runs once in each.
              auto refresh = Hooks().refreshStatusLine;
              Hooks().refreshStatusLine = [refresh, &turns] {
                  refresh();
                  ++turns;
              };
              Hooks().runMacro("<OpenCapture>CALL.CAP");
              p.Window()->RunCommand(cover.command);
          }},
         {"the terminal covered and capturing",
          [&](OvProgram& p) { return cover.shown(p) && terminal::CaptureOpen(); },
          // The board hangs up on this byte.
          [](OvProgram&) { serial::SendBytes("x"); }},
         {"the carrier gone, as a script reads it",
          [&](OvProgram&) {
              Hooks().runMacro("<GetDCD>");
              turnsWhenGone = turns;
              return serial::Channel().carrierState == 0;
          },
          {}},
         {"a turn of the loop since", [&](OvProgram&) { return turns > turnsWhenGone + 1; },
          [&](OvProgram& p) {
              openWhileCovered = terminal::CaptureOpen();
              paneWhileCovered = p.Window()->CapturePaneText();
              cover.close(p);
          }},
         {"the capture closed", [](OvProgram&) { return !terminal::CaptureOpen(); },
          [&](OvProgram& p) { paneAfter = p.Window()->CapturePaneText(); }},
         {"the pane read", [&](OvProgram&) { return paneAfter != "unset"; }, {}}});
    EXPECT_TRUE(openWhileCovered) << "the call ended while the terminal was covered";
    if (cover.command == kCmdScrollBack) {
        EXPECT_TRUE(paneWhileCovered.startsWith("   Total ")) << paneWhileCovered.toStdString();
    }
    EXPECT_EQ(paneAfter.trimmed(), "");
    EXPECT_TRUE(fs::exists("CAPTURE/CALL.CAP"));
}

INSTANTIATE_TEST_SUITE_P(
    Covers, CallEndWhileCovered,
    ::testing::Values(Cover{"scroll-back list", kCmdScrollBack,
                            [](OvProgram& p) { return p.Terminal()->List().isVisible(); },
                            [](OvProgram& p) {
                                QTest::keyClick(&p.Terminal()->List(), Qt::Key_Escape);
                            }},
                      Cover{"typing editor", kCmdTypingEditor,
                            [](OvProgram& p) { return p.Terminal()->TypingEditor().isVisible(); },
                            [](OvProgram& p) { p.Terminal()->TypingEditor().close(); }}),
    ov::test::NameFromWhat());

}  // namespace
}  // namespace ov::session
