// The phone directory window, the entry editor and the dialer dialog, in process on
// the offscreen platform; dials go to the scripted modem on an exec: line.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <chrono>

#include "channel_modem.h"
#include "common/qt_app.h"
#include "phone/call_log.h"
#include "phone/command_line.h"
#include "phone/phone_texts.h"
#include "phone/ui/dialer_dialog.h"
#include "phone/ui/directory_window.h"
#include "phone/ui/phone_edit_dialog.h"
#include "phone/ui/phone_ui.h"
#include "phone_fixture.h"
#include "platform/dos_file.h"
#include "platform/message_box.h"
#include "serial/channel_state.h"

namespace ov::phone::testing {
namespace {

// Works the real widgets, found by object name, and checks the outcome in their labels, in the
// config record, in the shared phone and run state and in files under a temporary folder. The
// PhoneWindows fixture swaps in scripted message boxes, so a box is recorded and answered instead
// of waiting for a user. Where the code under test opens a modal dialog, OnNextModal must be
// called first, because the opening call does not return until that dialog closes. Tests that dial
// build the ui with MakeUi, start a call through it, then pump it with RunDialer until the call
// connects or a deadline passes.
QApplication& App() { return ov::test::TestApplication(); }

// Runs action on the next modal dialog once the event loop has shown it.
void OnNextModal(std::function<void(QWidget*)> action) {
    // A zero timer fires only when an event loop runs, here the one inside the modal dialog's own
    // exec. The action is moved into the lambda because it runs after this function has returned.
    QTimer::singleShot(0, [action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failed assertion leaves only this lambda; the failure is recorded and the test body
        // carries on.
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

// Holds what a windowed test needs: recorded message boxes, an installed serial channel, the
// PhoneUi and the values its callbacks leave behind. Tests that only open a window or an editor
// never call MakeUi, so ui stays null for them.
class PhoneWindows : public PhoneTest {
protected:
    void SetUp() override {
        // Qt needs the application object before any widget is constructed.
        App();
        PhoneTest::SetUp();
        platform::InstallMessageBoxes(&boxes);
        config::Prm().SetByte(fld::kDialWait, 5);
        config::Prm().SetText(fld::kDialModifiers[0], "");
    }
    void TearDown() override {
        // The ui goes first: its callbacks capture this fixture and it holds the channel's modem,
        // so it is destroyed while both are still in place.
        ui.reset();
        serial::Close();
        platform::InstallMessageBoxes(nullptr);
    }
    // A PhoneUi dialling through the scripted modem.
    void MakeUi() {
        ASSERT_TRUE(OpenScriptedModem(temp.Path(), modemLog));
        ui::PhoneUiServices services;
        services.modem = ChannelModem();
        services.session.ClearScreen = [this] { ++cleared; };
        // Keeps a copy of the requested settings for the test to inspect, then closes the port
        // before opening it again with them.
        services.reopenPort = [this](serial::LineSettings& settings) {
            reopenedWith = settings;
            serial::Close();
            serial::Open(settings);
        };
        // Takes the place of the number prompt: it hands over typedNumber and returns true, as for
        // a prompt that was answered.
        services.askNumber = [this](std::string& number) {
            number = typedNumber;
            return true;
        };
        ui = std::make_unique<ui::PhoneUi>(std::move(services));
    }
    // Steps the dialer as the main loop does until it is no longer active.
    void RunDialer(int seconds) {
        // The deadline keeps a stuck call from hanging the run. On timeout the loop just ends with
        // dialerActive still set, so a caller that cares must check it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (run.dialerActive && std::chrono::steady_clock::now() < end) {
            ui->DialStep();
            // A step can finish the call and take the dialog away, so the pointer is fetched anew
            // and tested each time. The count is saved while the dialog exists, for checks made
            // after it has gone.
            if (ui->DialerDialog()) lastTries = ui->DialerDialog()->FieldText("tries");
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    platform::ScriptedMessageBoxes boxes;
    serial::ChannelState channel;
    // Declared after channel, so it is destroyed before it and the installed channel never
    // outlives its object.
    platform::ScopedInstall<serial::ChannelState> channelInstalled{channel};
    std::unique_ptr<ui::PhoneUi> ui;
    std::string modemLog = temp / "modem.log";
    std::string typedNumber;
    serial::LineSettings reopenedWith;
    int cleared = 0;
    QString lastTries;  // the dialer's count as last shown
};

TEST_F(PhoneWindows, ListShowsTheDirectoryAndTheSelectedEntry) {
    PhoneFileHeader h = MarkedHeader();
    // The index counts from zero: 1 selects the second entry, whose row text starts with "2".
    h.currentIndex = 1;
    PhoneEntry b = Named("Board B", "555-0102");
    b.flags |= kFlagCapture;
    b.captureFile = "BB[MODA]";
    // The sum is 66629, more than 16 bits can hold, so a truncated value would not give the
    // 01:01:00 expected below.
    b.lastLineTime = 65536 + 1093;
    WriteBytes(path, DirectoryImage(h, {Named("Board A", "555-0101"), b, Named("Board C", "3")}));
    // A marker entry: if drawing the list loaded the selected entry, this name would be
    // overwritten.
    phone.current = Named("untouched", "0");
    ui::PhoneDirectoryWindow window;
    window.show();
    EXPECT_EQ(window.findChild<QLabel*>("title")->text(),
              QString::fromStdString("Directory of " + path + ",  3 records"));
    ASSERT_EQ(window.List()->count(), 3);
    EXPECT_TRUE(window.List()->item(1)->text().startsWith("2   Board B"));
    EXPECT_EQ(window.List()->currentRow(), 1);
    EXPECT_EQ(window.FieldText("captureFile"), "BB[MODA]");
    EXPECT_EQ(window.FieldText("captureOnConnect"), "Yes");
    EXPECT_EQ(window.FieldText("autoLogin"), " No");
    EXPECT_EQ(window.FieldText("timeOnLine"), "01:01:00");
    EXPECT_EQ(window.FieldText("controlFlags"), "Capture");
    EXPECT_EQ(phone.current.systemName, "untouched") << "drawing the list loads no entry";
}

TEST_F(PhoneWindows, DialWithoutASelectionSaysSo) {
    WriteDirectory({Named("Board A", "1")});
    ui::PhoneDirectoryWindow window;
    // Row -1 is Qt's way of having no current item, which undoes any selection the window made on
    // opening.
    window.List()->setCurrentRow(-1);
    window.DialSelected();
    window.EditSelected();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "You need to select a record.");
    EXPECT_EQ(boxes.shown[0].icon, platform::BoxIcon::Stop);
}

// A directory without entries is the user's all the same: it shows empty and stays
// the one the record names.
TEST_F(PhoneWindows, AnEmptyDirectoryShowsEmptyAndStays) {
    WriteDirectory({});
    // The current directory belongs to the whole process, so it is saved here and restored before
    // the checks. Inside the temporary folder, an ORV.PHO made under its bare name would land
    // where the last check looks for it.
    const std::string before = platform::DosCurrentDirectory();
    ASSERT_TRUE(platform::DosChangeDirectory(temp.Path()));
    // Starts at -1 so that a count that was never read cannot pass for an empty list.
    int shown = -1;
    {
        ui::PhoneDirectoryWindow window;
        shown = window.List()->count();
    }
    platform::DosChangeDirectory(before);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(config::Prm().Text(fld::kPhoneDirectoryFile), path);
    EXPECT_FALSE(std::filesystem::exists(temp / "ORV.PHO"));
}

// A directory that cannot be opened (here a folder in its place): the window says why
// and offers the program folder's own ORV.PHO. Only a Yes takes it; No leaves the
// record naming the user's file and changes nothing on disk.
TEST_F(PhoneWindows, AnUnopenableDirectoryIsReplacedInTheRecordOnlyWhenTheUserSaysSo) {
    for (const int answer : {platform::kIdNo, platform::kIdYes}) {
        // Each pass starts afresh: path may be a file or the previous pass's folder, so remove_all
        // handles either, and the record is pointed back at it.
        std::filesystem::remove_all(path);
        std::filesystem::remove(temp / "ORV.PHO");
        std::filesystem::create_directory(path);
        config::Prm().SetText(fld::kPhoneDirectoryFile, path);
        boxes.shown.clear();
        boxes.answers = {answer};
        const std::string before = platform::DosCurrentDirectory();
        ASSERT_TRUE(platform::DosChangeDirectory(temp.Path()));
        int shown = -1;
        QString title;
        {
            ui::PhoneDirectoryWindow window;
            shown = window.List()->count();
            title = window.findChild<QLabel*>("title")->text();
            // Nothing open: Add is refused, nothing made (a window that shows
            // another directory instead would open the editor and wait).
            if (answer == platform::kIdNo && title.contains("not open: ")) window.AddEntry();
        }
        platform::DosChangeDirectory(before);
        const bool yes = answer == platform::kIdYes;
        ASSERT_GE(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].icon, platform::BoxIcon::Question);
        EXPECT_NE(boxes.shown[0].text.find(path + " is a directory"), std::string::npos)
            << boxes.shown[0].text;
        EXPECT_TRUE(std::filesystem::is_directory(path));
        // ORV.PHO was removed above, so the 16 rows after a Yes come from a directory made while
        // the window opened.
        EXPECT_EQ(shown, yes ? 16 : 0);
        EXPECT_EQ(std::filesystem::exists(temp / "ORV.PHO"), yes);
        EXPECT_EQ(config::Prm().Text(fld::kPhoneDirectoryFile), yes ? "ORV.PHO" : path);
        if (!yes) {
            EXPECT_TRUE(title.contains("not open: ")) << title.toStdString();
            // The first box is the question from opening the window, the second the refusal from
            // AddEntry.
            ASSERT_EQ(boxes.shown.size(), 2u);
            EXPECT_EQ(boxes.shown[1].text.rfind("No phone directory is open:", 0), 0u);
        }
    }
}

// A directory the user may only read lists and dials; Edit, Add and Remove say why
// they cannot change it, and the file stays as it was.
TEST_F(PhoneWindows, AReadOnlyDirectoryDialsAndRefusesChangesWithTheReason) {
    WriteDirectory({Named("Board A", "1"), Named("Board B", "2")});
    ::chmod(path.c_str(), 0400);
    const std::vector<uint8_t> before = ReadBytes(path);
    ui::PhoneDirectoryWindow window;
    // Only a read-only window refuses Edit and Add; any other would wait in the editor.
    ASSERT_TRUE(window.findChild<QLabel*>("title")->text().endsWith(
        QString::fromStdString("(read-only: " + path + " is marked read-only)")))
        << window.findChild<QLabel*>("title")->text().toStdString();
    ASSERT_EQ(window.List()->count(), 2);
    // Row 1 is chosen so that the later dial must load Board B, not simply the first entry.
    window.List()->setCurrentRow(1);
    window.EditSelected();
    window.AddEntry();
    window.RemoveSelected();
    ASSERT_EQ(boxes.shown.size(), 3u);
    for (const auto& box : boxes.shown)
        EXPECT_EQ(box.text,
                  "The phone directory cannot be changed:\n" + path + " is marked read-only");
    EXPECT_EQ(window.List()->count(), 2);
    window.DialSelected();
    EXPECT_EQ(window.Result(), ui::PhoneDirectoryWindow::Outcome::Dial);
    EXPECT_EQ(phone.current.systemName, "Board B");
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(PhoneWindows, EditorCopiesTextsOnOkAndFlagsAtOnce) {
    PhoneEntry e = Named("Old", "1");
    ui::PhoneEditDialog editor(e);
    editor.findChild<QLineEdit*>("systemName")->setText("New name");
    editor.findChild<QLineEdit*>("password")->setText(QString(30, 'p'));
    // Queued before the click below, which blocks until the flags dialog is accepted.
    OnNextModal([](QWidget* flags) {
        flags->findChild<QCheckBox*>("autoLogon")->setChecked(true);
        flags->findChild<QCheckBox*>("ldFilter")->setChecked(true);
        static_cast<QDialog*>(flags)->accept();
    });
    editor.findChild<QPushButton*>("flagsControl")->click();
    // The whole value is compared, so a stray extra bit fails too. The flags are already in the
    // entry although the editor itself is still open.
    EXPECT_EQ(e.flags, kFlagWritten | kFlagAutoLogin | kFlagLdFilter);
    // The order is the text's own, not that of ticking: LDF comes first though it was ticked
    // second, and the leading separator is kept.
    EXPECT_EQ(editor.findChild<QLabel*>("flagsText")->text(), ", LDF, AutoL");
    EXPECT_EQ(e.systemName, "Old") << "texts wait for OK";
    editor.accept();
    EXPECT_EQ(e.systemName, "New name");
    EXPECT_EQ(e.password, std::string(16, 'p')) << "the field holds 16";
}

TEST_F(PhoneWindows, EntryPortDialogPacksTheLineAndSetsOwnPort) {
    PhoneEntry e = Named("Board", "1");
    ui::EntryPortDialog dialog(e);
    dialog.findChild<QCheckBox*>("ownPort")->setChecked(true);
    dialog.findChild<QComboBox*>("port")->setCurrentIndex(1);
    dialog.findChild<QComboBox*>("baudRate")->setCurrentIndex(4);
    dialog.findChild<QComboBox*>("dataBits")->setCurrentIndex(2);
    dialog.findChild<QComboBox*>("parity")->setCurrentIndex(2);
    dialog.accept();
    EXPECT_TRUE(e.Has(kFlagOwnPort));
    EXPECT_EQ(e.port, 1);
    EXPECT_EQ(e.baudIndex, 4);
    // 26 is binary 11010, laid out as in a UART line control register: the low bits 10 give 7 data
    // bits, the clear bit 2 gives one stop bit, and the two set bits above it give even parity.
    EXPECT_EQ(e.lineControl, 26) << "7E1";
    config::Prm().SetByte(fld::kLockBaud, 0);
    // The port index 1 is shown as 2, and baud index 4 as 9600.
    EXPECT_EQ(EntryLineText(e, config::Prm()), "2,9600,7E1");
    config::Prm().SetByte(fld::kLockBaud, 1);
    EXPECT_EQ(EntryLineText(e, config::Prm()), "2,57600,7E1") << "a locked rate is the program's";
}

// A user adds an entry, dials it from the window, watches the dialer count, connects;
// when the remote hangs up the call is in OV.LOG and in the entry's counters.
TEST_F(PhoneWindows, AddDialConnectAndLogACall) {
    WriteDirectory({Named("Board A", "555-0101")});
    MakeUi();
    // Two modal loops nest here. This action runs inside the directory window's loop and queues a
    // second one for the editor before AddEntry blocks on it.
    OnNextModal([](QWidget* w) {
        auto* window = static_cast<ui::PhoneDirectoryWindow*>(w);
        OnNextModal([](QWidget* editor) {
            editor->findChild<QLineEdit*>("systemName")->setText("Loopback");
            editor->findChild<QLineEdit*>("phoneNumber")->setText("HANGUP");
            static_cast<QDialog*>(editor)->accept();
        });
        window->AddEntry();
        EXPECT_EQ(window->List()->count(), 2);
        EXPECT_EQ(window->List()->currentRow(), 1);
        // Dialling closes the window, which lets OpenDirectoryWindow return with the dialer
        // already up.
        window->DialSelected();
    });
    ui->OpenDirectoryWindow();

    // This pointer is used only before RunDialer, since the dialog is gone once the call has
    // connected.
    ui::PhoneDialerDialog* dialer = ui->DialerDialog();
    ASSERT_NE(dialer, nullptr);
    EXPECT_TRUE(run.dialerActive);
    EXPECT_EQ(run.modelessDialog, dialer);
    EXPECT_EQ(dialer->windowTitle(), "> Loopback <");
    EXPECT_EQ(dialer->FieldText("status"), "ATDTHANGUP");
    EXPECT_EQ(dialer->FieldText("tries"), "1");
    EXPECT_EQ(reopenedWith.port, 0) << "the program's port";
    RunDialer(10);
    EXPECT_FALSE(run.dialerActive);
    EXPECT_EQ(run.modelessDialog, nullptr);
    EXPECT_EQ(cleared, 1) << "the screen is cleared after connecting";
    EXPECT_EQ(phone.header.currentIndex, 1);

    // The call is logged only after the carrier drops, so the test waits for the remote to hang
    // up, ten seconds at most.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (serial::CarrierPresent() && std::chrono::steady_clock::now() < end)
        platform::TickDelay(1);
    const std::string log = temp / "OV.LOG";
    WriteCallLogAt(LocalNow(), platform::TickCount(), log);
    EXPECT_NE(ReadText(log).find("\r\nLoopback              |  HANGUP"), std::string::npos);
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    // The time on line depends on how long the call really took, so it need only be above zero;
    // the date comes from the fixed clock and must match exactly.
    EXPECT_GT(phone.block[1].lastLineTime, 0u);
    EXPECT_EQ(phone.block[1].lastDate, static_cast<uint32_t>(FixedNow()));
}

TEST_F(PhoneWindows, DialByNameFindsTheEntryOrFailsWithoutABox) {
    WriteDirectory({Named("Board A", "555-0101"), Named("Board B", "BUSY2")});
    MakeUi();
    EXPECT_FALSE(ui->DialByName("Nowhere"));
    EXPECT_TRUE(boxes.shown.empty()) << "the command line reports it, without a box";
    EXPECT_EQ(ui->DialerDialog(), nullptr);

    // The lower-case name must still find "Board B".
    EXPECT_TRUE(ui->DialByName("board b"));
    ASSERT_NE(ui->DialerDialog(), nullptr);
    EXPECT_EQ(ui->DialerDialog()->FieldText("status"), "ATDTBUSY2");
    RunDialer(15);
    EXPECT_EQ(cleared, 1);
    // Read from lastTries because the dialog no longer exists. The count includes the successful
    // try: two busy plus one connected makes 3.
    EXPECT_EQ(lastTries, "3") << "two busy signals, then the connection";
}

// The current entry is loaded beforehand with a password and the auto-login flag, so anything
// carried over into the manual call would show in the dialer's password field or in the armed
// auto-login.
TEST_F(PhoneWindows, ManualDialCallsFromAnEmptyEntry) {
    PhoneEntry secret = Named("Secret board", "1");
    secret.password = "hunter2";
    secret.flags |= kFlagAutoLogin;
    phone.current = secret;
    MakeUi();
    typedNumber = "127.0.0.1:2323";
    ui->AskManualDial();
    ASSERT_NE(ui->DialerDialog(), nullptr);
    EXPECT_EQ(ui->DialerDialog()->FieldText("password"), "");
    EXPECT_EQ(ui->DialerDialog()->FieldText("status"), "ATDT127.0.0.1:2323");
    RunDialer(10);
    EXPECT_EQ(config::Prm().Byte(fld::kAutoLoginArmed), 0);
    EXPECT_TRUE(phone.copies.path.empty());
}

}  // namespace
}  // namespace ov::phone::testing
