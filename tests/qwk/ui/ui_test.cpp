// The browser, header and welcome windows, offscreen, on corpus packets unpacked by the
// real unzip, with a real (scripted) editor program and scripted boxes and file dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "common/qt_app.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/file_dialog.h"
#include "qwk/ui/qwk_dialogs.h"
#include "qwk_fixture.h"
#include "terminal/terminal_display.h"

namespace ov::qwk::ui {
namespace {

using ov::qwk::test::CorpusDir;
using ov::qwk::test::HaveCorpus;
using ov::qwk::test::ReadAll;
using ov::qwk::test::WriteAll;

QApplication& App() { return ov::test::TestApplication(); }

// Looks an item up by the object name "control" plus its number and by widget class, so a right
// number with the wrong W gives null too. EXPECT_NE reports that but does not stop the test, and
// callers use the pointer at once, so W and number must fit the window.
template <typename W>
W* Control(QWidget& dialog, int number) {
    W* w = dialog.findChild<W*>(QStringLiteral("control%1").arg(number));
    EXPECT_NE(w, nullptr) << "control " << number;
    return w;
}

// Reads one row of the emulated screen as text. Trailing blanks are dropped so that expectations
// need not know the screen's width, and each cell is narrowed to one char, which suits single-byte
// text.
std::string ScreenRow(const ov::terminal::TerminalDisplay& d, int row) {
    std::string s;
    const auto& screen = d.Screen();
    for (int c = 0; c < screen.ColumnCount(); ++c) s += static_cast<char>(screen.At(c, row).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class BrowserWindow : public ov::qwk::test::PacketFixture {
protected:
    // The application object must exist before a test builds its first widget. GTEST_SKIP leaves
    // SetUp early and skips the test body, but TearDown still runs, so it has to work when the
    // file dialogs were never installed.
    void SetUp() override {
        App();
        PacketFixture::SetUp();
        if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
        ov::platform::InstallFileDialogs(&m_files);
        // The editor: appends a line to the file it is given.
        std::string editor = m_root / "editor.sh";
        // The doubled backslashes reach the script as \r\n escapes, which the shell's printf turns
        // into a real CR LF. Appending with >> keeps what the browser put in the file, such as the
        // quoted message.
        WriteAll(editor, "#!/bin/sh\nprintf 'My answer.\\r\\n' >> \"$1\"\n");
        // A newly written file is not executable, and the script is started as a program of its
        // own.
        std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
        m_options.editorProgram = editor;
        // The Unix program "true" succeeds without touching its arguments, so a spelling pass
        // would leave the message as it is.
        m_options.spellerProgram = "true";
        m_options.openDropDowns = false;
        // The welcome window is modal and waits for somebody to close it. The test that turns it
        // on again runs a timer that does so.
        m_options.showWelcome = false;
        m_options.screensDirectory = m_root / "SCREENS";
    }
    // The scripted dialogs were installed by address and belong to this fixture, so they are taken
    // out before the fixture is destroyed.
    void TearDown() override {
        ov::platform::InstallFileDialogs(nullptr);
        PacketFixture::TearDown();
    }
    std::unique_ptr<AreaDialog> Open(const char* packet) {
        auto d = std::make_unique<AreaDialog>(m_session, m_options);
        EXPECT_TRUE(d->OpenPacket(Download(packet)));
        d->show();
        return d;
    }
    static QString Text(QWidget& d, int control) { return Control<QLabel>(d, control)->text(); }

    ov::platform::ScriptedFileDialogs m_files;
    BrowserOptions m_options;
};

TEST_F(BrowserWindow, OpensOnAreaChoiceThenShowsTheSelectedAreasMessage) {
    auto d = Open("vision3/VISION3.QWK");
    EXPECT_EQ(d->windowTitle(), "ViSiON/3 BBS");
    QComboBox* areas = Control<QComboBox>(*d, 99);
    ASSERT_EQ(areas->count(), 4);
    EXPECT_EQ(areas->currentIndex(), 1);  // the personal area, the first with messages
    // While an area is being chosen, Select Area (105) is on and the reply (110) and new message
    // (111) buttons are off. Selecting an area swaps this: 105 goes off and 110 comes on.
    EXPECT_TRUE(Control<QPushButton>(*d, 105)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(*d, 110)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(*d, 111)->isEnabled());

    QTest::mouseClick(Control<QPushButton>(*d, 105), Qt::LeftButton);
    EXPECT_EQ(Text(*d, 130), "SysOp");
    EXPECT_EQ(Text(*d, 132), "TestUser");
    EXPECT_EQ(Text(*d, 126), "Welcome");
    EXPECT_EQ(Text(*d, 141), "1  of  1");
    EXPECT_EQ(Text(*d, 128), "03-05-26 10:00");
    QListWidget* lines = Control<QListWidget>(*d, 101);
    ASSERT_EQ(lines->count(), 26);
    EXPECT_EQ(lines->item(0)->text(), "Welcome to ViSiON/3.");
    EXPECT_EQ(lines->item(1)->text(), "Enjoy your stay.");
    EXPECT_FALSE(Control<QPushButton>(*d, 105)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(*d, 110)->isEnabled());

    // ">>" on the last message: back to choosing, the next area with messages offered.
    QTest::keyClick(lines, Qt::Key_Right);
    EXPECT_TRUE(Control<QPushButton>(*d, 105)->isEnabled());
    // The choice moves from entry 1 to entry 3, so entry 2 is passed over.
    EXPECT_EQ(areas->currentIndex(), 3);
    QTest::keyClick(d.get(), Qt::Key_Return);  // Enter = Select Area while it is on
    EXPECT_EQ(Text(*d, 141), "1  of  2");
    QTest::keyClick(lines, Qt::Key_Return);  // then Enter = ">>"
    EXPECT_EQ(Text(*d, 126), "Hello world");
    QTest::keyClick(lines, Qt::Key_Left);
    EXPECT_EQ(Text(*d, 126), "Welcome");
    d->CloseBrowser();
}

TEST_F(BrowserWindow, ReplyThroughTheHeaderDialogAndExportOnClose) {
    auto d = Open("vision3/VISION3.QWK");
    Control<QComboBox>(*d, 99)->setCurrentIndex(3);
    d->SelectArea();
    bool sawHeader = false;
    // The click on Reply opens a modal dialog and does not return until that closes. The zero
    // timer is therefore set up beforehand: it fires inside the dialog's own event loop, where the
    // lambda plays the user. It captures locals by reference, which works because the click
    // returns before they go out of scope.
    QTimer::singleShot(0, [&] {
        QWidget* h = QApplication::activeModalWidget();
        ASSERT_NE(h, nullptr);
        sawHeader = h->objectName() == "QWK_HDR_EDIT_DLG";
        EXPECT_EQ(Control<QLineEdit>(*h, 160)->text(), "Test Caller");
        EXPECT_EQ(Control<QLineEdit>(*h, 161)->text(), "SysOp");
        EXPECT_EQ(Control<QLineEdit>(*h, 162)->text(), "Welcome");
        EXPECT_FALSE(Control<QPushButton>(*h, 170)->isEnabled());
        Control<QLineEdit>(*h, 162)->setText("Re: Welcome");
        QTest::mouseClick(Control<QPushButton>(*h, 172), Qt::LeftButton);  // the editor
        // Save (170) stays off until the editor has run. The click on 172 returns after the script
        // has ended, so the button can be checked straight away.
        EXPECT_TRUE(Control<QPushButton>(*h, 170)->isEnabled());
        Control<QRadioButton>(*h, 121)->setChecked(true);
        QTest::mouseClick(Control<QPushButton>(*h, 170), Qt::LeftButton);  // Save
    });
    QTest::mouseClick(Control<QPushButton>(*d, 110), Qt::LeftButton);
    // The checks in the lambda count for nothing if it never ran, so this flag proves that the
    // header dialog did come up.
    EXPECT_TRUE(sawHeader);
    EXPECT_EQ(Control<QComboBox>(*d, 99)->itemData(0, Qt::UserRole + 3).toInt(), 1);

    // The reply quotes the message and carries the editor's line.
    QwkReader& r = m_session.reader;
    // The index of the reply area has to be loaded before a message can be read, and Header() and
    // Lines() then describe the message just read. Both steps are ASSERTs because the line checks
    // below index into the result.
    ASSERT_EQ(r.LoadConferenceIndex(kReplyArea), 1);
    ASSERT_TRUE(r.ReadQwkMessage());
    EXPECT_EQ(r.Header().subject, "Re: Welcome");
    EXPECT_EQ(r.Header().status, '*');
    EXPECT_EQ(r.Lines()[0], ">Welcome to ViSiON/3.");
    EXPECT_EQ(r.Lines()[3], "My answer.");

    // The answer must be in place before the click, since closing with a stored reply asks a
    // question while the click is still being handled. Yes writes the reply packet, named after
    // the opened one: VISION3.QWK gives VISION3.REP.
    m_boxes.answers = {ov::platform::kIdYes};
    QTest::mouseClick(Control<QPushButton>(*d, 2), Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::exists(m_session.settings.uploadDirectory + "/VISION3.REP"));
    EXPECT_FALSE(d->isVisible());
}

TEST_F(BrowserWindow, EnterMsgAsksForAnAreaThenComposes) {
    auto d = Open("qwknet/MULTICNF.QWK");
    Control<QComboBox>(*d, 99)->setCurrentIndex(1);
    d->SelectArea();
    QTest::mouseClick(Control<QPushButton>(*d, 111), Qt::LeftButton);
    // Enter Msg does not open the header dialog yet. It puts the browser back into choosing, and
    // the next Select Area click leads to the dialog instead of to the area's messages.
    EXPECT_TRUE(Control<QPushButton>(*d, 105)->isEnabled());
    Control<QComboBox>(*d, 99)->setCurrentIndex(2);
    // The starting value differs from the expected empty addressee, so the check below also fails
    // if the lambda never ran.
    QString to = "x";
    QTimer::singleShot(0, [&] {
        QWidget* h = QApplication::activeModalWidget();
        ASSERT_NE(h, nullptr);
        to = Control<QLineEdit>(*h, 161)->text();
        Control<QLineEdit>(*h, 161)->setText("All");
        Control<QLineEdit>(*h, 162)->setText("New topic");
        QTest::mouseClick(Control<QPushButton>(*h, 172), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(*h, 170), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(*d, 105), Qt::LeftButton);
    EXPECT_EQ(to, "");
    QwkReader& r = m_session.reader;
    ASSERT_EQ(r.LoadConferenceIndex(kReplyArea), 1);
    ASSERT_TRUE(r.ReadQwkMessage());
    // The message goes to the area picked after Enter Msg (entry 2, conference 1), not to entry 1,
    // which was open before. Being no reply, it has an empty reference.
    EXPECT_EQ(HeaderConference(r.Header()), 1);
    EXPECT_EQ(r.Header().reference, "");
    EXPECT_EQ(r.Lines()[2], "My answer.");
    d->CloseBrowser();
}

TEST_F(BrowserWindow, WriteToFileAppendsTheListUnderTheSuggestedName) {
    auto d = Open("qwknet/MULTICNF.QWK");
    Control<QComboBox>(*d, 99)->setCurrentIndex(2);
    d->SelectArea();
    d->Next();  // "Re: Hello"
    std::string out = m_root / "SCREENS/RE_HELLO";
    std::filesystem::create_directories(m_root / "SCREENS");
    // One dialog is scripted, and its answer is a single path. That path differs from the
    // suggested name on purpose: the text must land where the user pointed. The directory is made
    // above because the fixture merely names it.
    m_files.answers = {{out}};
    QTest::mouseClick(Control<QPushButton>(*d, 113), Qt::LeftButton);
    ASSERT_EQ(m_files.shown.size(), 1u);
    // The name comes from the subject "Re: Hello": capitals, the colon and the blank each turned
    // into an underscore, which gives RE__HELLO, then cut to eight characters.
    EXPECT_EQ(m_files.shown[0].proposedName, "RE__HELL");
    std::string text = ReadAll(out);
    EXPECT_EQ(text.substr(0, 32), "\r\nThanks!\r\nReplying in the same ");
    EXPECT_TRUE(text.ends_with(" \r\n\r\n"));
    d->CloseBrowser();
}

TEST_F(BrowserWindow, OpensEveryCorpusPacketThroughUnzip) {
    m_options.showWelcome = true;
    int welcomes = 0;
    QTimer closer;
    // The windows block the loop below, so a timer polls every 10 ms and accepts whichever modal
    // window is up. The comparison adds 1 for a welcome window and 0 for another one.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            welcomes += w->objectName() == "DISPSCREEN_DLG";
            static_cast<QDialog*>(w)->accept();
        }
    });
    closer.start(10);
    for (const char* packet : {"qwknet/DEMO1.QWK", "qwknet/ANSI_DEMO.QWK", "qwknet/MULTICNF.QWK",
                               "vision3/TESTBBS.QWK", "vision3/VISION3.QWK"}) {
        AreaDialog d(m_session, m_options);
        ASSERT_TRUE(d.OpenPacket(Download(packet))) << packet;
        QComboBox* areas = Control<QComboBox>(d, 99);
        // Entry 0 holds the replies, so an opened packet must offer a later entry.
        EXPECT_GE(areas->currentIndex(), 1) << packet;
        d.SelectArea();
        EXPECT_FALSE(Control<QLabel>(d, 126)->text().isEmpty()) << packet;
        d.CloseBrowser();
        // The packets share one session and one work directory. Closing must empty it, or files of
        // one packet would be found while the next is open.
        EXPECT_TRUE(std::filesystem::is_empty(m_session.settings.workDirectory)) << packet;
    }
    EXPECT_EQ(welcomes, 1);  // only ANSI_DEMO's welcome file is in its packet
}

TEST_F(BrowserWindow, TheEntryOpensAPacketWithTheRecordsDefaults) {
    // The record as a fresh install has it: "PKUNZIP.EXE" and "PKZIP.EXE" mean the
    // system's unzip and zip, the work directory lies under the program's TEMP/.
    ov::config::ParameterRecord& prm = ov::config::Prm();
    // The defaults go in first, because filling them afterwards would overwrite the two folders
    // set below.
    ov::config::FillDefaultValues(prm, m_root.Path());
    prm.SetText(ov::config::fld::kWorkFolder, m_root / "TEMP/");
    prm.SetText(ov::config::fld::kUploadFolder, m_root / "UPLDS/");
    std::string packet = Download("qwknet/ANSI_DEMO.QWK");
    std::vector<std::string> seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            seen.push_back(w->objectName().toStdString());
            // The browser is left through its own button so that its normal closing work runs; the
            // other windows are just accepted. A window closes in the tick that records it, so its
            // name is listed once.
            if (w->objectName() == "QWK_AREA_DIALOG")
                QTest::mouseClick(Control<QPushButton>(*w, 2), Qt::LeftButton);
            else
                static_cast<QDialog*>(w)->accept();
        }
    });
    closer.start(10);
    // A new session shows that RunQwkBrowser fills the settings from the record by itself. The
    // work directory becomes the record's work folder plus "QWK".
    QwkSession session;
    EXPECT_TRUE(RunQwkBrowser(nullptr, session, packet));
    EXPECT_EQ(seen, (std::vector<std::string>{"DISPSCREEN_DLG", "QWK_AREA_DIALOG"}));
    EXPECT_EQ(session.settings.workDirectory, m_root / "TEMP/QWK");
    EXPECT_TRUE(std::filesystem::is_empty(m_root / "TEMP/QWK"));
    EXPECT_TRUE(m_boxes.shown.empty());
    // The packet got its last-read table back.
    EXPECT_TRUE(std::filesystem::exists(Unpack(packet) + "/LASTREAD.NDX"));
}

TEST(WelcomeScreen, DrawsTheBoardsAnsiScreenWithItsNames) {
    App();
    if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
    ov::test::TempDir dir;
    // The -o switch overwrites without asking, as a question would hang the test; -j drops stored
    // directories, so WELCOME.ANS lies directly in the temporary directory. The quotes keep paths
    // with blanks whole.
    std::string cmd =
        "unzip -o -j -qq '" + CorpusDir() + "/qwknet/ANSI_DEMO.QWK' -d '" + dir.Path() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    QwkControl c;
    c.boardName = "ANSI Demo BBS";
    c.city = "London, UK";
    c.sysop = "John Sysop";
    // A cursor-position request in the file is drawn as nothing and answered nowhere.
    std::string screen = ReadAll(dir / "WELCOME.ANS") + "\x1b[6n";
    WelcomeDialog w(c, screen);
    EXPECT_EQ(Control<QLabel>(w, 4545)->text(), "ANSI Demo BBS\r\nLondon, UK\r\nJohn Sysop");
    EXPECT_EQ(ScreenRow(w.Display(), 0), "Welcome to ANSI_DEMO.QWK");
    EXPECT_EQ(ScreenRow(w.Display(), 1), "Synthetic ANSI welcome screen");
    w.show();
    // Grabbing makes the window paint itself, so the drawing code runs even without a visible
    // screen.
    QImage shot = w.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
}  // namespace ov::qwk::ui
