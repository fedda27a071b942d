// The tools and settings commands on the real program: each command opens its dialog
// (or runs its program through the runner), files dropped on the window open the hold
// list, the Port / Modem panel opens its modem dialogs, and the QWK reader opens a
// corpus packet from the menu and from "ov --qwk", showing its welcome screen on the
// terminal and its help; a packet that is not there, one with links to the user's
// files and a zip bomb are refused, saying why.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/shared_corpus.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/help.h"
#include "platform/qt/qt_help_window.h"
#include "qwk/hostile_packets.h"
#include "qwk/ui/qwk_dialogs.h"
#include "serial/modem_database.h"
#include "session/commands.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/terminal_display.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
using config::Prm;
namespace fld = config::fld;

QApplication& App() { return ov::test::TestApplication(); }

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ScreenHas(const terminal::TerminalScreen& screen, const std::string& text) {
    for (int r = 0; r < screen.RowCount(); ++r) {
        std::string s;
        for (int c = 0; c < screen.ColumnCount(); ++c) s += static_cast<char>(screen.At(c, r).ch);
        if (s.find(text) != std::string::npos) return true;
    }
    return false;
}

// One thing the user does and what the program must show for it.
struct Step {
    std::string what;
    std::function<void()> act;           // posted once, when the step begins (may be empty)
    std::function<QWidget*()> shows;     // the window the step waits for
    std::function<void(QWidget*)> then;  // what the user does with it
};

QWidget* Modal(const char* name) {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->objectName() == name ? w : nullptr;
}

QFileDialog* FileDialog() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }

QWidget* TopLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name) return w;
    return nullptr;
}

void Later(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }
void Reject(QWidget* w) { QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection); }
void Click(QWidget* w, const char* name) {
    auto* b = w->findChild<QAbstractButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    Later([b] { b->click(); });
}
void Choose(QFileDialog* dialog, const std::string& path) {
    // Typed as a user does: selectFile depends on the dialog's file model having read
    // the directory, which it does in another thread.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

// The whole program in a suite directory, its line a program that holds carrier up.
class ProgramCommands : public testing::Test {
protected:
    void SetUp() override {
        App();
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-program-commands-");
        m_dir = m_folder->Path();
    }
    void TearDown() override { m_folder.reset(); }
    // The suite with COM1 on an exec: line; record changes what the record holds.
    void PrepareSuite(const std::function<void(config::ParameterRecord&)>& record = {},
                      const std::string& com1 = "exec:exec sleep 30") {
        m_folder->WriteRecord(record);
        m_folder->MapPorts("COM1=" + com1 + "\n");
        m_folder->InstallKeyTable();
    }
    // Runs the program through steps, once start-up has finished; every message box is
    // noted and answered. Returns the index of the step it stopped at.
    size_t RunSteps(OvProgram& program, std::vector<Step> steps, int limitMs = 20000) {
        size_t at = 0;
        std::string windows;  // what was open when the steps ended
        bool begun = false;
        bool started = false;
        QTimer timer;
        int elapsed = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            elapsed += 20;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    boxes.push_back(box->text().toStdString());
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                }
            if (!started) started = program.InMainLoop();
            if (started && at < steps.size()) {
                Step& s = steps[at];
                if (!begun) {
                    begun = true;
                    if (s.act) Later(s.act);
                } else if (QWidget* w = s.shows()) {
                    if (s.then) s.then(w);
                    ++at;
                    begun = false;
                }
            }
            bool done = at == steps.size() && !QApplication::activeModalWidget();
            if (done || elapsed > limitMs) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        windows += "\n  window: " + std::string(w->metaObject()->className()) +
                                   " " + w->objectName().toStdString();
                timer.stop();
                ::raise(SIGTERM);
            }
        });
        timer.start(20);
        program.Run();
        if (at < steps.size()) {
            std::string shown;
            for (const std::string& b : boxes) shown += "\n  box: " + b;
            shown += windows;
            ADD_FAILURE() << "stopped at \"" << steps[at].what << "\"" << shown;
        }
        return at;
    }
    std::vector<std::string> RefusedFromTheCommandLine(const std::string& packet);
    // Boxes other than the on-line question at start-up.
    std::vector<std::string> OtherBoxes() const {
        std::vector<std::string> other;
        for (const std::string& b : boxes)
            if (!b.starts_with("Modem is reporting On Line")) other.push_back(b);
        return other;
    }
    // A copy of a corpus packet in the suite's download folder (closing a packet
    // writes its last-read table back into it).
    std::string Download(const fs::path& corpus, const std::string& name) {
        fs::create_directories(m_dir / "DNLDS");
        fs::path to = m_dir / "DNLDS" / fs::path(name).filename();
        fs::copy_file(corpus / name, to, fs::copy_options::overwrite_existing);
        return to.string();
    }

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
    fs::path m_dir;
    std::vector<std::string> boxes;
};

// Posts a command to the main window.
std::function<void()> Command(OvProgram& program, int id) {
    return [&program, id] { program.Window()->RunCommand(id); };
}

TEST_F(ProgramCommands, EachToolAndSettingsCommandOpensItsDialog) {
    PrepareSuite();
    OvProgram program;
    auto close = [](QWidget* w) { Reject(w); };
    struct Row {
        int command;
        const char* dialog;
    };
    std::vector<Step> steps;
    for (Row r : {Row{.command = kCmdFileLister, .dialog = "DIRLIST_DIALOG"},
                  Row{.command = kCmdDropFilesHold, .dialog = "DROPFILES_DIALOG"},
                  Row{.command = kCmdDirectoriesSetup, .dialog = "PRM_DIR_EDIT_DIALOG"},
                  Row{.command = kCmdExternalProgramsSetup, .dialog = "PRM_PROGS_EDIT_DLG"},
                  Row{.command = kCmdHostModeSetup, .dialog = "HOST_EDIT_DIALOG"}}) {
        steps.push_back({.what = r.dialog,
                         .act = Command(program, r.command),
                         .shows = [r] { return Modal(r.dialog); },
                         .then = close});
    }
    // The colour chooser stays open beside the window and blocks a second one.
    steps.push_back({.what = "PRM_COLORS_EDIT_DIALOG",
                     .act = Command(program, kCmdColoursSetup),
                     .shows = [] { return TopLevel("PRM_COLORS_EDIT_DIALOG"); },
                     .then =
                         [&program](QWidget* w) {
                             EXPECT_FALSE(program.Window()->Commands().Enabled(kCmdColoursSetup));
                             Reject(w);
                         }});
    // The panel's modem buttons open their dialogs over it.
    steps.push_back({.what = "PRM_PORTMDM_DIALOGS",
                     .act = Command(program, kCmdPortModemSetup),
                     .shows = [] { return Modal("PRM_PORTMDM_DIALOGS"); },
                     .then = [](QWidget* w) { Click(w, "modemCommands"); }});
    const std::pair<const char*, const char*> modem[] = {
        {"PRM_MDMC_EDIT_DIALOG", "modemResponses"},
        {"PRM_MDMR_EDIT_DIALOG", "dialModifiers"},
        {"PRM_DIALS_EDIT_DIALOG", nullptr},
    };
    for (const auto& pair : modem) {
        const char* dialog = pair.first;
        const char* next = pair.second;
        steps.push_back({.what = dialog,
                         .act = {},
                         .shows = [dialog] { return Modal(dialog); },
                         .then = close});
        steps.push_back({.what = std::string("the panel after ") + dialog,
                         .act = {},
                         .shows = [] { return Modal("PRM_PORTMDM_DIALOGS"); },
                         .then =
                             [next](QWidget* w) {
                                 if (next)
                                     Click(w, next);
                                 else
                                     QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
                             }});
    }
    RunSteps(program, std::move(steps));
    EXPECT_EQ(OtherBoxes(), std::vector<std::string>{});
    EXPECT_TRUE(program.Window() == nullptr ||
                program.Window()->Commands().Enabled(kCmdColoursSetup))
        << "the closed colour chooser still blocks its command";
}

// Enter presses a dialog's default button wherever the focus is in it (a list, a field,
// another button): its answer where it has one, Close in a panel of buttons.
TEST_F(ProgramCommands, EnterPressesEachDialogsDefaultButton) {
    PrepareSuite();
    OvProgram program;
    struct Row {
        int command;
        const char* dialog;
        const char* button;  // the default one
        bool modeless = false;
    };
    const std::vector<Row> rows = {
        {.command = kCmdStringsMenu, .dialog = "STRINGS_DIALOG", .button = "control1"},
        {.command = kCmdKeyboardMacros, .dialog = "PRM_KBD_DIALOGS", .button = "control2"},
        {.command = kCmdUserFunctions, .dialog = "UTILITY_DIALOG", .button = "control2"},
        {.command = kCmdColoursSetup,
         .dialog = "PRM_COLORS_EDIT_DIALOG",
         .button = "control1",
         .modeless = true},
        {.command = kCmdPortModemSetup, .dialog = "PRM_PORTMDM_DIALOGS", .button = "close"},
        {.command = kCmdDirectoriesSetup, .dialog = "PRM_DIR_EDIT_DIALOG", .button = "control1"},
        {.command = kCmdAutoEngageSetup, .dialog = "PRM_AUTOD_DLG", .button = "control1"},
        {.command = kCmdDropFilesHold, .dialog = "DROPFILES_DIALOG", .button = "control1"},
    };
    std::map<std::string, bool> pressed;       // by dialog: its default button was pressed
    std::map<std::string, std::string> focus;  // by dialog: where Enter was pressed
    std::vector<Step> steps;
    for (const Row& r : rows) {
        auto open = [r] { return r.modeless ? TopLevel(r.dialog) : Modal(r.dialog); };
        steps.push_back({.what = r.dialog,
                         .act = Command(program, r.command),
                         .shows = open,
                         .then = [r, &pressed, &focus](QWidget* w) {
                             auto* button = w->findChild<QPushButton*>(r.button);
                             ASSERT_NE(button, nullptr) << r.dialog << " " << r.button;
                             pressed[r.dialog] = false;
                             QObject::connect(button, &QPushButton::clicked,
                                              [&pressed, r] { pressed[r.dialog] = true; });
                             QWidget* target = w->focusWidget() ? w->focusWidget() : w;
                             focus[r.dialog] = target->metaObject()->className();
                             QPointer<QWidget> guarded(target);
                             Later([guarded] {
                                 if (guarded) QTest::keyClick(guarded, Qt::Key_Return);
                             });
                         }});
        steps.push_back({.what = std::string(r.dialog) + " answered by Enter",
                         .act = {},
                         .shows = [open, &program]() -> QWidget* {
                             return open() ? nullptr : program.Window();
                         },
                         .then = {}});
    }
    RunSteps(program, std::move(steps));
    for (const Row& r : rows)
        EXPECT_TRUE(pressed[r.dialog]) << r.dialog << ": Enter on its " << focus[r.dialog];
}

// The editor on a chosen file, the command shell and the external QWK reader run
// through the program's runner, without a shell between: the editor text of the record
// with the file as one argument, the terminal of $TERMINAL with $SHELL, the reader's
// text with its exit code told when it is not 0.
TEST_F(ProgramCommands, TheEditorTheShellAndTheExternalReaderRunThroughTheRunner) {
    const fs::path terminal = m_dir / "my terminal";
    std::ofstream(terminal) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/shell.txt\"\n";
    fs::permissions(terminal, fs::perms::owner_all);
    const char* oldTerminal = std::getenv("TERMINAL");
    const std::string savedTerminal = oldTerminal ? oldTerminal : "";
    ::setenv("TERMINAL", terminal.c_str(), 1);
    ::setenv("SHELL", "/bin/sh", 1);
    fs::path note = m_dir / "my note.txt";
    std::ofstream(note) << "x";
    PrepareSuite([](config::ParameterRecord& r) {
        r.SetText(fld::kEditorProgram, "touch %f.seen");
        r.SetText(fld::kExternalReaderProgram, "sh -c \"exit 3\"");
    });
    OvProgram program;
    std::vector<Step> steps{
        {.what = "the editor's file dialog",
         .act = Command(program, kCmdEditorOpenFile),
         .shows = [] { return FileDialog(); },
         .then = [&](QWidget* w) { Choose(static_cast<QFileDialog*>(w), note.string()); }},
        {.what = "the editor's run",
         .act = {},
         .shows = [&]() -> QWidget* {
             return fs::exists(note.string() + ".seen") ? program.Window() : nullptr;
         },
         .then = {}},
        {.what = "the shell's terminal",
         .act = Command(program, kCmdDosShell),
         .shows = [&]() -> QWidget* {
             return ReadFile(m_dir / "shell.txt").empty() ? nullptr : program.Window();
         },
         .then = {}},
        {.what = "the external reader's result",
         .act = Command(program, kCmdExternalQwkReader),
         .shows = [&]() -> QWidget* { return OtherBoxes().empty() ? nullptr : program.Window(); },
         .then = {}},
    };
    RunSteps(program, std::move(steps));
    if (oldTerminal)
        ::setenv("TERMINAL", savedTerminal.c_str(), 1);
    else
        ::unsetenv("TERMINAL");
    EXPECT_EQ(ReadFile(m_dir / "shell.txt"), "-e|/bin/sh|");
    // Only the external reader's end, which was not 0, is told.
    ASSERT_EQ(OtherBoxes().size(), 1u);
    EXPECT_TRUE(OtherBoxes()[0].starts_with("sh -c ")) << OtherBoxes()[0];
    EXPECT_TRUE(OtherBoxes()[0].ends_with(" returned 3")) << OtherBoxes()[0];
}

// Opening the port takes the port's modem profile into the live modem strings, so the
// start-up's init string is the profile's.
TEST_F(ProgramCommands, TheOpenedPortsModemProfileIsTheOneInUse) {
    PrepareSuite(
        [](config::ParameterRecord& r) {
            r.SetText(fld::kModemName, "WHAT WAS THERE");
            r.SetText(fld::kModemInit1, "ATOLD");
            // The peer holds carrier up; without carrier detect the init strings go out.
            r.SetByte(fld::kCarrierDetect, 0);
            serial::StorePortProfile(r, 0,
                                     {.name = "USR SPORTSTER 56K",
                                      .setup = "",
                                      .init = "AT&F1E0",
                                      .hostInit = "",
                                      .dial = "ATDT",
                                      .answer = "ATA"});
        },
        "exec:exec cat > line.bin");
    OvProgram program;
    std::vector<Step> steps{{.what = "the init string on the line",
                             .act = {},
                             .shows = [&]() -> QWidget* {
                                 return ReadFile(m_dir / "line.bin").find("AT&F1E0") !=
                                                std::string::npos
                                            ? program.Window()
                                            : nullptr;
                             },
                             .then = {}}};
    RunSteps(program, std::move(steps));
    EXPECT_EQ(Prm().Text(fld::kModemName), "USR SPORTSTER 56K");
    EXPECT_EQ(Prm().Text(fld::kModemInit1), "AT&F1E0");
    EXPECT_EQ(ReadFile(m_dir / "line.bin").find("ATOLD"), std::string::npos)
        << ReadFile(m_dir / "line.bin");
}

TEST_F(ProgramCommands, DroppedFilesOpenTheHoldListAndATooLongPathIsRefused) {
    PrepareSuite();
    OvProgram program;
    const std::string longPath = "/" + std::string(140, 'x');
    auto drop = [&] {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile("/home/user/NEWFILES.ZIP"),
                      QUrl::fromLocalFile(QString::fromStdString(longPath))});
        QWidget* target = program.Window();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    };
    std::vector<Step> steps{{.what = "DROPFILES_DIALOG",
                             .act = drop,
                             .shows = [] { return Modal("DROPFILES_DIALOG"); },
                             .then = [](QWidget* w) { Reject(w); }}};
    RunSteps(program, std::move(steps));
    EXPECT_EQ(Prm().Text(fld::kDroppedFiles[0]), "/home/user/NEWFILES.ZIP");
    EXPECT_EQ(Prm().Text(fld::kDroppedFiles[1]), "");
    ASSERT_EQ(OtherBoxes().size(), 1u);
    EXPECT_NE(OtherBoxes()[0].find(longPath + " is too long"), std::string::npos)
        << OtherBoxes()[0];
}

// The QWK reader from the menu: a packet picked in the file dialog opens the browser.
TEST_F(ProgramCommands, TheMailButtonOpensAPickedPacket) {
    OV_SHARED_OR_SKIP(corpus, "corpus/qwk");
    PrepareSuite();
    const std::string packet = Download(corpus, "qwknet/DEMO1.QWK");
    OvProgram program;
    std::vector<Step> steps{
        {.what = "the packet's file dialog",
         .act = [&] { program.Window()->findChild<QAbstractButton*>("topButton5")->click(); },
         .shows = [] { return FileDialog(); },
         .then = [&](QWidget* w) { Choose(static_cast<QFileDialog*>(w), packet); }},
        {.what = "QWK_AREA_DIALOG",
         .act = {},
         .shows = [] { return Modal("QWK_AREA_DIALOG"); },
         .then = [](QWidget* w) { Click(w, "control2"); }},
        {.what = "the same from the menu's second number",
         .act = Command(program, kCmdQwkReaderToo),
         .shows = [] { return FileDialog(); },
         .then = [](QWidget* w) { Reject(w); }},
    };
    RunSteps(program, std::move(steps));
    EXPECT_EQ(OtherBoxes(), std::vector<std::string>{});
}

// "ov --qwk FILE": once start-up is done the packet opens; its welcome screen is drawn
// on the terminal too, and the browser's Help opens its topic.
TEST_F(ProgramCommands, APacketFromTheCommandLineOpensTheBrowserAfterStartUp) {
    OV_SHARED_OR_SKIP(corpus, "corpus/qwk");
    PrepareSuite();
    const std::string packet = Download(corpus, "qwknet/ANSI_DEMO.QWK");
    OvProgram program;
    program.OpenPacketAfterStartUp(packet);
    std::vector<Step> steps{
        {.what = "DISPSCREEN_DLG",
         .act = {},
         // Over the browser that is not shown yet.
         .shows = [] { return TopLevel("DISPSCREEN_DLG"); },
         .then =
             [&](QWidget* w) {
                 EXPECT_TRUE(
                     ScreenHas(program.Terminal()->Display().Screen(), "Welcome to ANSI_DEMO.QWK"))
                     << "the welcome screen is not on the terminal";
                 QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
             }},
        {.what = "QWK_AREA_DIALOG",
         .act = {},
         .shows = [] { return Modal("QWK_AREA_DIALOG"); },
         .then =
             [](QWidget* w) {
                 // Help comes on once an area is chosen.
                 static_cast<qwk::ui::AreaDialog*>(w)->SelectArea();
                 w->findChild<QAbstractButton*>("control495")->click();
                 auto* help = dynamic_cast<platform::QtHelpWindow*>(platform::Help());
                 ASSERT_NE(help, nullptr);
                 EXPECT_TRUE(help->isVisible());
                 ASSERT_NE(help->Shown(), nullptr);
                 EXPECT_EQ(help->Shown()->context, platform::kHelpPortSetup);
                 help->close();
                 Click(w, "control2");
             }},
    };
    RunSteps(program, std::move(steps));
    EXPECT_EQ(OtherBoxes(), std::vector<std::string>{});
}

// "ov --qwk FILE" with a packet that must not be opened: the program says why in a
// box of its own. Should the browser open all the same, it is closed, as a user would,
// so that what the packet did on closing shows. The boxes other than the start-up one.
std::vector<std::string> ProgramCommands::RefusedFromTheCommandLine(const std::string& packet) {
    OvProgram program;
    program.OpenPacketAfterStartUp(packet);
    std::vector<Step> steps{
        {.what = "the refusal",
         .act = {},
         .shows = [&]() -> QWidget* {
             if (QWidget* w = Modal("QWK_AREA_DIALOG")) return w;
             return OtherBoxes().empty() ? nullptr : program.Window();
         },
         .then =
             [](QWidget* w) {
                 if (w->objectName() == "QWK_AREA_DIALOG") Click(w, "control2");
             }},
    };
    RunSteps(program, std::move(steps));
    return OtherBoxes();
}

// A board's trap: a packet whose members are links to the user's files, one up the
// tree, one a private key (longer than a block, so a reader would take it for a reply
// file). The files are as they were, neither written to nor packed anywhere.
TEST_F(ProgramCommands, APacketWithLinksToFilesOutsideIsRefused) {
    OV_SHARED_OR_SKIP(corpus, "corpus/qwk");
    PrepareSuite();
    const std::string packet = Download(corpus, "vision3/VISION3.QWK");
    const fs::path thesis = m_dir / "thesis.txt";
    const fs::path key = m_dir / "home/.ssh/id_rsa";
    const std::string keyText = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(300, 'K') +
                                "\n-----END OPENSSH PRIVATE KEY-----\n";
    fs::create_directories(key.parent_path());
    std::ofstream(thesis) << "my thesis";
    std::ofstream(key) << keyText;
    qwk::test::AddLinkMembers(packet, (m_dir / "staging").string(),
                              {{"LASTREAD.NDX", thesis.string()}, {"VISION3.MSG", key.string()}});
    std::vector<std::string> shown = RefusedFromTheCommandLine(packet);
    EXPECT_TRUE(ReadFile(thesis) == "my thesis") << "the thesis was written through a link";
    EXPECT_TRUE(ReadFile(key) == keyText) << "the key was written through a link";
    for (const auto& e : fs::recursive_directory_iterator(m_dir)) {
        std::string ext = e.path().extension().string();
        if (ext == ".REP" || ext == ".QWK") {
            EXPECT_EQ(qwk::test::MemberBytes(e.path().string()).find("PRIVATE KEY"),
                      std::string::npos)
                << e.path() << " holds the key";
        }
    }
    ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown);
    EXPECT_TRUE(shown[0].starts_with("The QWK packet " + packet +
                                     " is not opened: it holds LASTREAD.NDX, a symbolic link"))
        << shown[0];
}

// A 2 MB zip bomb, 2 GiB of zeros: refused at once, and nothing of it comes on disk.
TEST_F(ProgramCommands, AZipBombIsRefusedBeforeItFillsTheDisk) {
    PrepareSuite();
    const std::string bomb = (m_dir / "DNLDS/BOMB.QWK").string();
    qwk::test::WriteZipBomb(bomb);
    const uint64_t before = qwk::test::BytesBelow(m_dir.string());
    std::vector<std::string> shown;
    uint64_t peak = 0;
    {
        qwk::test::PeakDiskUse disk(m_dir.string());
        shown = RefusedFromTheCommandLine(bomb);
        peak = disk.Stop();
    }
    EXPECT_LT(peak, before + (uint64_t{1} << 20)) << "the bomb was unpacked";
    EXPECT_EQ(shown, std::vector<std::string>{
                         "The QWK packet " + bomb +
                         " is not opened: it would unpack to 2,049 MiB, more than the 256 MiB a "
                         "packet may hold."});
}

TEST_F(ProgramCommands, APacketThatIsNotThereSaysWhy) {
    PrepareSuite();
    OvProgram program;
    program.OpenPacketAfterStartUp("missing.qwk");
    std::vector<Step> steps{
        {.what = "the box",
         .act = {},
         .shows = [&]() -> QWidget* { return OtherBoxes().empty() ? nullptr : program.Window(); },
         .then = {}}};
    RunSteps(program, std::move(steps));
    EXPECT_EQ(OtherBoxes(), std::vector<std::string>{
                                "The QWK packet missing.qwk cannot be opened: No such file or "
                                "directory."});
}

}  // namespace
}  // namespace ov::session
