// The whole program in this process, on the offscreen platform: start-up in an empty
// directory, a real line on a pseudo-terminal, and SIGTERM ending it like Exit.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/modem_driver.h"
#include "platform/modem_peers.h"
#include "serial/mapped_port.h"
#include "serial/modem_database.h"
#include "serial/serial_channel.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/startup.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/history/capture.h"
#include "terminal/history_ui/scrollback_list_view.h"
#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_view.h"
#include "ui/text_util.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
using config::Prm;
namespace fld = config::fld;

QApplication& App() { return ov::test::TestApplication(); }

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-program-");
        m_dir = m_folder->Path();
        m_folder->InstallKeyTable();
    }
    void TearDown() override { m_folder.reset(); }

    // A record whose port and user were chosen before, and a port map entry for COM1.
    void PrepareSuite(const std::string& com1) {
        m_folder->WriteRecord();
        m_folder->MapPorts("COM1=" + com1 + "\n");
    }

    // Runs the program; probe runs every 20 ms until it returns true, then SIGTERM
    // ends the program. Gives up (and terminates) after 15 s.
    int RunUntil(OvProgram& program, std::function<bool()> probe, bool& reached) {
        reached = false;
        QTimer timer;
        int elapsed = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            elapsed += 20;
            AnswerOnLineQuestion();
            if (!reached && probe()) reached = true;
            if (reached || elapsed > 15000) {
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        return program.Run();
    }

    // An exec: peer is a line with carrier, so the start-up asks whether the modem
    // should be told to report it properly: No, it is a call.
    void AnswerOnLineQuestion() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->text().startsWith("Modem is reporting On Line")) return;
        ++m_onLineQuestions;
        box->button(QMessageBox::No)->click();
    }

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    fs::path m_dir;
    int m_onLineQuestions = 0;
};

std::string ScreenLine(const terminal::TerminalScreen& screen, int row) {
    std::string s;
    for (int c = 0; c < screen.ColumnCount(); ++c) s += static_cast<char>(screen.At(c, row).ch);
    return s;
}

bool ScreenHas(const terminal::TerminalScreen& screen, const std::string& text) {
    for (int r = 0; r < screen.RowCount(); ++r)
        if (ScreenLine(screen, r).find(text) != std::string::npos) return true;
    return false;
}

TEST_F(ProgramTest, FirstRunMakesTheRecordShowsPortSetupAndSavesOnSigterm) {
    OvProgram program;
    bool reached = false;
    int code = RunUntil(
        program,
        [] {
            QWidget* modal = QApplication::activeModalWidget();
            return modal && modal->objectName() == "PRM_PORT_EDIT_DIALOG";
        },
        reached);
    EXPECT_TRUE(reached) << "the Port Setup dialog never showed";
    EXPECT_EQ(code, 0);

    ASSERT_TRUE(fs::exists("OV.PRM"));
    EXPECT_EQ(fs::file_size("OV.PRM"), config::kRecordSize);
    for (const char* folder :
         {"PHONE", "CAPTURE", "SCRIPTS", "SCREENS", "VIDEOKEY", "DNLDS", "UPLDS", "TEMP"})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    std::ifstream map("PORTS.INI");
    std::string text((std::istreambuf_iterator<char>(map)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("COM1=modem"), std::string::npos);

    // The record on disk is the one of the run: the start-up chose COM1.
    std::ifstream prm("OV.PRM", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(prm)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), config::kRecordSize);
    EXPECT_EQ(static_cast<uint8_t>(bytes[410]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[411]), 0);
}

// The user ends the program (as Exit does) and the record cannot be saved: a box
// says so and waits for its answer, and the program ends with a non-zero code.
TEST_F(ProgramTest, ASaveThatFailsAfterExitShowsABoxAndEndsNonZero) {
    OvProgram program;
    QString boxText;
    QTimer timer;
    int elapsed = 0;
    bool quitAsked = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        elapsed += 20;
        QWidget* modal = QApplication::activeModalWidget();
        if (!quitAsked && modal && modal->objectName() == "PRM_PORT_EDIT_DIALOG") {
            // Something now stands where the record is saved.
            fs::remove("OV.PRM");
            fs::create_directory("OV.PRM");
            quitAsked = true;
            program.RequestQuit(0);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxText = box->text();
            box->button(QMessageBox::Ok)->click();
        } else if (elapsed > 15000) {
            timer.stop();
            ::raise(SIGTERM);
        }
    });
    timer.start(20);
    int code = program.Run();
    EXPECT_TRUE(quitAsked) << "the Port Setup dialog never showed";
    EXPECT_EQ(code, kExitRecordNotSaved);
    EXPECT_TRUE(boxText.contains("could not be saved")) << boxText.toStdString();
    EXPECT_TRUE(boxText.contains("OV.PRM")) << boxText.toStdString();
}

// The first start as a user goes through it: the Port Setup dialog maps COM1 to a
// program, its OK opens that line, the name question follows, and the peer's text
// reaches the screen.
TEST_F(ProgramTest, PortSetupOkOpensTheChosenLineThenTheNameIsAsked) {
    OvProgram program;
    int step = 0;
    bool reached = false;
    int code = RunUntil(
        program,
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (step == 0 && modal && modal->objectName() == "PRM_PORT_EDIT_DIALOG") {
                step = 1;
                modal->findChild<QLineEdit*>("portEntry")
                    ->setText("exec:printf 'via setup\\r\\n'; exec sleep 30");
                QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
            } else if (step == 1 && modal && modal->objectName() == "LINEEDIT_DIALOG") {
                step = 2;
                modal->findChild<QLineEdit*>("line")->setText("Ada Lovelace");
                QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
            } else if (step == 2 && !modal && program.Terminal() &&
                       ScreenHas(program.Terminal()->Display().Screen(), "via setup")) {
                return true;
            }
            return false;
        },
        reached);
    EXPECT_TRUE(reached) << "stopped at step " << step;
    EXPECT_EQ(code, 0);
    std::ifstream map("PORTS.INI");
    std::string text((std::istreambuf_iterator<char>(map)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("COM1=exec:printf 'via setup\\r\\n'; exec sleep 30"), std::string::npos);
    std::ifstream prm("OV.PRM", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(prm)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), config::kRecordSize);
    EXPECT_EQ(bytes.substr(7120, 13), std::string("Ada Lovelace\0", 13));
    EXPECT_EQ(static_cast<uint8_t>(bytes[478]), 1);  // asked once
}

TEST_F(ProgramTest, WhatTheExecPeerPrintsReachesTheTerminal) {
    PrepareSuite("exec:printf 'hello from the peer\\r\\n\\033[1;31mred\\033[0m'; exec sleep 30");
    OvProgram program;
    bool reached = false;
    int code = RunUntil(
        program,
        [&] {
            return program.Terminal() &&
                   ScreenHas(program.Terminal()->Display().Screen(), "hello from the peer");
        },
        reached);
    EXPECT_TRUE(reached) << "the peer's text never reached the screen";
    EXPECT_EQ(code, 0);
    const auto& screen = program.Terminal()->Display().Screen();
    EXPECT_EQ(screen.At(0, 1).ch, 'r');
    EXPECT_EQ(terminal::attribute::Foreground(screen.At(0, 1).attr), 1);  // red
    EXPECT_TRUE(terminal::attribute::Bold(screen.At(0, 1).attr));
}

// Commands of the main window against a live peer: capture on (named through the
// line-edit dialog), a reply from the peer, capture off; then the scroll-back list.
TEST_F(ProgramTest, CaptureAndScrollBackFollowTheLine) {
    PrepareSuite("exec:printf 'ready\\r\\n'; read x; printf 'got %s\\r\\n' \"$x\"; exec sleep 30");
    OvProgram program;
    int step = 0;
    bool reached = false;
    std::vector<std::string> listLines;
    bool listWasActive = false;
    int code = RunUntil(
        program,
        [&] {
            const auto& screen = program.Terminal()->Display().Screen();
            switch (step) {
                case 0:
                    if (!ScreenHas(screen, "ready")) return false;
                    step = 1;
                    QTimer::singleShot(50, [] {
                        QWidget* modal = QApplication::activeModalWidget();
                        if (!modal || modal->objectName() != "LINEEDIT_DIALOG") {
                            ADD_FAILURE() << "no line-edit dialog: "
                                          << (modal ? modal->objectName().toStdString() : "none");
                            return;
                        }
                        auto* edit = modal->findChild<QLineEdit*>("line");
                        edit->setText("SESSION.LOG");
                        QMetaObject::invokeMethod(modal, "accept");
                    });
                    program.Window()->RunCommand(kCmdCaptureToggle);
                    if (!terminal::CaptureOpen()) {
                        ADD_FAILURE()
                            << "capture did not open: " << Prm().Text(fld::kCaptureDirectory) << " "
                            << Prm().Text(fld::kCaptureFileName);
                        return true;
                    }
                    serial::SendBytes(std::string_view("go\n"));
                    step = 2;
                    return false;
                case 2:
                    if (!ScreenHas(screen, "got go")) return false;
                    program.Window()->RunCommand(kCmdCaptureToggle);  // closes it
                    program.Window()->RunCommand(kCmdScrollBack);
                    listWasActive =
                        !State().mainWindowActive && program.Terminal()->List().isVisible();
                    listLines = program.Terminal()->List().AllLines();
                    program.Window()->RunCommand(kCmdScrollBackClose);
                    step = 3;
                    return true;
            }
            return false;
        },
        reached);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(step, 3);
    EXPECT_FALSE(terminal::CaptureOpen());

    std::ifstream cap("CAPTURE/SESSION.LOG", std::ios::binary);
    std::string captured((std::istreambuf_iterator<char>(cap)), std::istreambuf_iterator<char>());
    // The capture block holds what arrived since it was last written, so the file
    // starts with the text received just before capture was switched on.
    EXPECT_EQ(captured, "ready\r\ngot go\r\n");

    EXPECT_TRUE(listWasActive);
    EXPECT_TRUE(State().mainWindowActive);
    ASSERT_GE(listLines.size(), 2u);
    EXPECT_EQ(listLines[0], "ready");
    EXPECT_EQ(listLines[1], "got go");
}

// A fresh install's first start as a new user meets it: COM1 is the network modem, the
// Port Setup dialog shows a modem its own picker lists, and Cancel still leaves a line
// that answers AT; the empty terminal says first how to make a call.
TEST_F(ProgramTest, AFirstStartCancelledLeavesTheNetworkModemAnsweringAndSaysHowToCall) {
    platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
    serial::ModemDatabase database;
    ASSERT_EQ(serial::LoadModemDatabase(database), 1) << "the shipped ORV.MDM is found";
    OvProgram program;
    auto type = [&](const std::string& text) {
        for (char c : text) {
            const int key = c == '\r' ? Qt::Key_Return : Qt::Key_unknown;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(&program.Terminal()->View(), &press);
        }
    };
    // The row where the echo of a typed "AT" stands alone, followed by OK.
    auto answered = [&] {
        const auto& screen = program.Terminal()->Display().Screen();
        for (int r = 0; r + 1 < screen.RowCount(); ++r)
            if (QString::fromStdString(ScreenLine(screen, r)).trimmed() == "AT" &&
                QString::fromStdString(ScreenLine(screen, r + 1)).trimmed() == "OK")
                return true;
        return false;
    };
    std::string shownModem;
    std::string firstLine;
    int step = 0;
    bool reached = false;
    int code = RunUntil(
        program,
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            switch (step) {
                case 0:
                    if (!modal || modal->objectName() != "PRM_PORT_EDIT_DIALOG") return false;
                    shownModem = modal->findChild<QComboBox*>("modem")->currentText().toStdString();
                    step = 1;
                    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
                    return false;
                case 1:
                    if (!modal || modal->objectName() != "LINEEDIT_DIALOG") return false;
                    step = 2;
                    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
                    return false;
                case 2:
                    if (modal || !program.InMainLoop()) return false;
                    firstLine = ScreenLine(program.Terminal()->Display().Screen(), 0);
                    type("AT\r");
                    step = 3;
                    return false;
                default:
                    return answered();
            }
        },
        reached);
    EXPECT_TRUE(reached) << "step " << step;
    EXPECT_EQ(code, 0);
    std::vector<std::string> names;
    for (const serial::ModemRecord& r : database.records) names.push_back(r.name);
    EXPECT_NE(std::find(names.begin(), names.end(), ui::StrUpper(shownModem)), names.end())
        << "\"" << shownModem << "\" is not in ORV.MDM";
    EXPECT_EQ(QString::fromStdString(firstLine).trimmed().toStdString(), kTerminalHint);
    // The hint is for the screen only: the scroll-back holds what the line sent.
    const terminal::ScrollBack& history = program.Terminal()->History();
    for (const terminal::ScrollLine& line : history.Lines())
        EXPECT_EQ(history.LineText(line).find("Alt+D"), std::string::npos);
    platform::RegisterModemDriver(nullptr);
}

// COM1=modem: a dial typed into the terminal reaches a telnet server, whose greeting
// and echo come back to the screen.
TEST_F(ProgramTest, ADialTypedInTheTerminalReachesATelnetBoard) {
    PrepareSuite("modem");
    platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
    platform::test::PeerProcess board(
        {OV_TELNET_PEER, "--exec", "printf 'Welcome to the board\\r\\n'; exec cat"});
    const std::string port = board.ReadLine();
    ASSERT_FALSE(port.empty());
    OvProgram program;
    auto type = [&](const std::string& text) {
        for (char c : text) {
            const int key = c == '\r' ? Qt::Key_Return : Qt::Key_unknown;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(&program.Terminal()->View(), &press);
        }
    };
    int step = 0;
    bool reached = false;
    int code = RunUntil(
        program,
        [&] {
            if (!program.Terminal()) return false;
            const auto& screen = program.Terminal()->Display().Screen();
            switch (step) {
                case 0:
                    type("ATDT 127.0.0.1:" + port + "\r");
                    step = 1;
                    return false;
                case 1:
                    if (!ScreenHas(screen, "CONNECT") || !ScreenHas(screen, "Welcome to the board"))
                        return false;
                    EXPECT_EQ(serial::CarrierPresent(), serial::kCarrierBit);
                    type("echo me");
                    step = 2;
                    return false;
                default:
                    return ScreenHas(screen, "echo me");
            }
        },
        reached);
    EXPECT_TRUE(reached) << "step " << step;
    EXPECT_EQ(code, 0);
    platform::RegisterModemDriver(nullptr);
}

}  // namespace
}  // namespace ov::session
