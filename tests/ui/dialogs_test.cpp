// The drop list and the settings dialogs, driven offscreen on a real record, with real
// files for the folders and the host's user file.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include <fstream>
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "host/host_files.h"
#include "host/password.h"
#include "host/user_file.h"
#include "platform/message_box.h"
#include "ui/dialogs/colours_dialog.h"
#include "ui/dialogs/drop_files_dialog.h"
#include "ui/dialogs/mail_setup_dialog.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/drop_list.h"
#include "ui/view/file_lister_dialog.h"
#include "ui/view/look3d_style.h"
#include "ui/view/modem_list_dialog.h"

namespace ov::ui {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;

QApplication& App() { return ov::test::TestApplication(); }

// Reads the whole list, empty entries included, so a comparison also catches a path that landed in
// a wrong place or a leftover further down.
std::vector<std::string> Entries(const config::ParameterRecord& r) {
    std::vector<std::string> out;
    for (int i = 0; i < kDropEntries; ++i) out.push_back(DropEntry(r, i));
    return out;
}

// One row of the table for DropStore. Paths in before go in by position, so an empty string there
// leaves a gap between held entries. The refused count defaults to zero and is named just where a
// path is turned away.
struct DropCase {
    const char* name;
    std::vector<std::string> before;  // entries already held
    std::vector<std::string> dropped;
    std::vector<std::string> after;  // the first entries afterwards (the rest empty)
    size_t refused = 0;
};

class DropStore : public ::testing::TestWithParam<DropCase> {};

// Fills the record entry by entry, drops the paths in one call and compares the complete list.
// StoreDroppedFiles hands back the paths it could not keep, and their number is checked against
// the case.
TEST_P(DropStore, KeepsTheDroppedPaths) {
    config::ParameterRecord record;
    for (size_t i = 0; i < GetParam().before.size(); ++i)
        SetDropEntry(record, static_cast<int>(i), GetParam().before[i]);
    EXPECT_EQ(StoreDroppedFiles(record, GetParam().dropped).size(), GetParam().refused);
    std::vector<std::string> want = GetParam().after;
    // Pads the expected list with empty strings up to the list's fixed length, so a case spells
    // out just its leading entries while the rest must still be empty.
    want.resize(kDropEntries);
    EXPECT_EQ(Entries(record), want);
}

// Makes distinct paths counted from 1, so Numbered(3) gives /f/1, /f/2, /f/3 and a shifted entry
// shows up in the comparison.
std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("/f/" + std::to_string(i));
    return v;
}

// The expected list once a full one has taken another path: /f/1 to /f/14 stay where they are and
// the last place holds the newcomer.
std::vector<std::string> FifteenWithLast(const std::string& last) {
    std::vector<std::string> v = Numbered(14);
    v.push_back(last);
    return v;
}

// The cases pin the order and the limits. Paths dropped together are stored from the last to the
// first, so /a, /b, /c become /c, /b, /a, and a gap is used before the places behind it. A path of
// 128 characters (a slash and 127 letters) is refused while one of 127 is kept, and the refusal
// uses up no entry: the shorter path still lands in the first place.
INSTANTIATE_TEST_SUITE_P(Cases, DropStore,
                         ::testing::Values(DropCase{.name = "reverseOrder",
                                                    .before = {},
                                                    .dropped = {"/a", "/b", "/c"},
                                                    .after = {"/c", "/b", "/a"}},
                                           DropCase{.name = "fillsTheFirstEmpty",
                                                    .before = {"/x", "", "/y"},
                                                    .dropped = {"/n"},
                                                    .after = {"/x", "/n", "/y"}},
                                           DropCase{.name = "sixteenthReplacesTheFifteenth",
                                                    .before = Numbered(15),
                                                    .dropped = {"/new"},
                                                    .after = FifteenWithLast("/new")},
                                           DropCase{.name = "tildeKept",
                                                    .before = {},
                                                    .dropped = {"~/my files/~1.zip"},
                                                    .after = {"~/my files/~1.zip"}},
                                           DropCase{.name = "pathOf128Refused",
                                                    .before = {},
                                                    .dropped = {"/" + std::string(127, 'p'),
                                                                "/" + std::string(126, 'q')},
                                                    .after = {"/" + std::string(126, 'q')},
                                                    .refused = 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dropping /c, /b, /a stores them as /a, /b, /c, so removing entry 0 must leave /b, /c with no
// gap. The second half shows that a 128-character path makes SetDropEntry return false and leaves
// the old text, /c, in place rather than a cut-off one.
TEST(DropList, ZapMovesTheLaterEntriesUp) {
    config::ParameterRecord record;
    StoreDroppedFiles(record, {"/c", "/b", "/a"});
    ZapDropEntry(record, 0);
    std::vector<std::string> want = {"/b", "/c"};
    want.resize(kDropEntries);
    EXPECT_EQ(Entries(record), want);
    EXPECT_FALSE(SetDropEntry(record, 1, std::string(128, 'x')));
    EXPECT_EQ(DropEntry(record, 1), "/c");
}

// Gives a test its own directory, a record filled with defaults for that directory, and message
// boxes that are recorded rather than shown.
class UiDialogs : public ov::test::InTempDir {
protected:
    // The order matters: Qt needs the application object before a widget is made, and the defaults
    // are filled from the directory that the base class prepares.
    void SetUp() override {
        App();
        InTempDir::SetUp();
        config::FillDefaultValues(m_record, m_dir.string());
        platform::InstallMessageBoxes(&m_boxes);
    }
    // The installed pointer refers to a member of this fixture, so it is taken back before the
    // fixture is destroyed; otherwise a later message box would reach a dead object.
    void TearDown() override {
        platform::InstallMessageBoxes(nullptr);
        InTempDir::TearDown();
    }
    // Finds a child by type and by object name, so both must match: control 206 is found as a
    // QLineEdit but not as the default QPushButton. A miss is reported with its number, which a
    // bare null pointer would not tell.
    template <typename W = QPushButton>
    W* Control(QWidget& d, int n) {
        W* w = d.findChild<W*>(QStringLiteral("control%1").arg(n));
        EXPECT_NE(w, nullptr) << "control " << n;
        return w;
    }
    config::ParameterRecord m_record;
    // Keeps the boxes in the order they came up. Tests that count them clear the list first when
    // earlier steps could have added some.
    platform::ScriptedMessageBoxes m_boxes;
};

// The path holds a tilde, a caret code and backquotes, characters that a macro reader or a shell
// would change. The sender must receive the very same text, and the upload must also close the
// dialog as accepted.
TEST_F(UiDialogs, UploadSendsTheHeldPathAsItIs) {
    StoreDroppedFiles(m_record, {"~/up ^M load/`x`.zip"});
    std::string sent;
    DropFilesDialog dialog(m_record,
                           {.send = [&](std::string_view t) { sent = t; }, .runner = nullptr});
    EXPECT_EQ(dialog.windowTitle(), "Files dragged in from File Manager");
    Control(dialog, 506)->click();
    EXPECT_EQ(sent, "~/up ^M load/`x`.zip") << "no pause or control-letter codes read";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(UiDialogs, DropListRunEditAndZap) {
    // The blank in the name is deliberate: passed through a shell unquoted it would be split into
    // two words, run and me.sh, and nothing would start.
    const std::string script = Path("run me.sh");
    { std::ofstream(script) << "#!/bin/sh\ntouch \"$0.ran\"\n"; }
    // A newly written file has no execute permission, so it is added here before the dialog is
    // asked to run the script.
    fs::permissions(script, fs::perms::owner_all);
    StoreDroppedFiles(m_record, {script});
    DropFilesDialog dialog(m_record, {.send = [](std::string_view) {}, .runner = nullptr});
    // The marker file is looked for straight after the click with no waiting, so the test relies
    // on the click returning after the script has finished.
    Control(dialog, 504)->click();
    EXPECT_TRUE(fs::exists(script + ".ran")) << "run as a program, blanks and all";

    auto* list = Control<QListWidget>(dialog, 98);
    // With no line selected, both buttons must ask for a record instead of acting on some entry.
    // The count is asserted before indexing, since reading a second box that never came would be
    // out of range.
    list->clearSelection();
    Control(dialog, 497)->click();
    Control(dialog, 1002)->click();
    ASSERT_EQ(m_boxes.shown.size(), 2u);
    EXPECT_EQ(m_boxes.shown[0].text, kSelectARecordText);
    EXPECT_EQ(m_boxes.shown[1].text, kSelectARecordText);

    // With a line chosen the same button now empties the entry. The list keeps its full number of
    // lines, as empty entries are shown too, so a row number stays equal to an entry number.
    list->setCurrentRow(0);
    Control(dialog, 1002)->click();
    EXPECT_EQ(DropEntry(m_record, 0), "");
    EXPECT_EQ(list->count(), kDropEntries);
}

// Goes through the modem command dialog three times, for Cancel, for OK without a port and for OK
// with one, and then through the modem response dialog. Reading the same field after the first two
// passes separates discarding from storing.
TEST_F(UiDialogs, CancelDiscardsAndOkStoresTheModemStrings) {
    // Port -1 stands for no port here. The copy of all the port profiles taken next is what shows
    // that OK wrote to none of them.
    m_record.SetWord(fld::kPortNumber, -1);
    const std::vector<uint8_t> profiles(m_record.At(fld::kPortModemProfiles.offset),
                                        m_record.At(fld::kPortModemProfiles.End()));
    {
        auto d = MakeSettingsDialog("PRM_MDMC_EDIT_DIALOG", m_record);
        Control<QLineEdit>(*d, 206)->setText("ATA1");
        Control(*d, 2)->click();
    }
    EXPECT_EQ(m_record.Text(fld::kModemAnswer), "ATA");
    {
        auto d = MakeSettingsDialog("PRM_MDMC_EDIT_DIALOG", m_record);
        Control<QLineEdit>(*d, 206)->setText("ATA1");
        Control(*d, 1)->click();
    }
    EXPECT_EQ(m_record.Text(fld::kModemAnswer), "ATA1");
    EXPECT_TRUE(
        std::equal(profiles.begin(), profiles.end(), m_record.At(fld::kPortModemProfiles.offset)))
        << "port -1: no profile changes";

    // With port 2 set, OK must leave the live profile and the profile at index 2 with the same
    // 1360 bytes. Comparing the whole block finds a field that was left out of the copy.
    m_record.SetWord(fld::kPortNumber, 2);
    {
        auto d = MakeSettingsDialog("PRM_MDMC_EDIT_DIALOG", m_record);
        EXPECT_EQ(Control<QLineEdit>(*d, 214)->maxLength(), 80);
        Control(*d, 1)->click();
    }
    EXPECT_TRUE(std::equal(m_record.At(fld::kLiveModemProfile.offset),
                           m_record.At(fld::kLiveModemProfile.offset + 1360),
                           m_record.At(fld::kPortModemProfiles[2].offset)));

    // Two edits from the response dialog are checked against two separate fields, so swapped
    // control numbers would be noticed.
    auto r = MakeSettingsDialog("PRM_MDMR_EDIT_DIALOG", m_record);
    Control<QLineEdit>(*r, 233)->setText("+FCON2");
    Control<QLineEdit>(*r, 231)->setText("CONNECT 2");
    Control(*r, 1)->click();
    EXPECT_EQ(m_record.Text(fld::kResponseFcon), "+FCON2");
    EXPECT_EQ(m_record.Text(fld::kResponseConnect2), "CONNECT 2");
}

// A separator is added only where none ends the text: SCRIPTS gains a slash, a path already ending
// in a backslash stays as it is, and an empty text stays empty, since a lone slash would mean the
// root directory.
TEST_F(UiDialogs, FoldersGetATrailingSeparatorAndAreMadeOnOkAndOnClose) {
    EXPECT_EQ(WithTrailingSeparator("SCRIPTS"), "SCRIPTS/");
    EXPECT_EQ(WithTrailingSeparator("C:\\OV\\SCR\\"), "C:\\OV\\SCR\\");
    EXPECT_EQ(WithTrailingSeparator(""), "");
    {
        // The typed name is relative, yet the directory must appear inside the test's own
        // directory, and the record must hold the name with its slash.
        auto d = MakeSettingsDialog("PRM_DIR_EDIT_DIALOG", m_record);
        Control<QLineEdit>(*d, 102)->setText("MYSCRIPTS");
        Control(*d, 1)->click();
    }
    EXPECT_EQ(m_record.Text(fld::kScriptFolder), "MYSCRIPTS/");
    EXPECT_TRUE(fs::is_directory(m_dir / "MYSCRIPTS"));
    {
        auto d = MakeSettingsDialog("PRM_DIR_EDIT_DIALOG", m_record);
        // The dialog is shown first so that close() acts on an open window. Closing it this way
        // counts as storing, unlike the Cancel button tried below.
        d->show();
        Control<QLineEdit>(*d, 107)->setText("WORK2");
        d->close();
    }
    EXPECT_EQ(m_record.Text(fld::kWorkFolder), "WORK2/") << "closing stores too";
    {
        auto d = MakeSettingsDialog("PRM_DIR_EDIT_DIALOG", m_record);
        Control<QLineEdit>(*d, 104)->setText("NOT_THIS");
        Control(*d, 2)->click();
    }
    // Compared with the slash added, since that is the form in which an accepted name would have
    // been stored; without the slash the check could pass even if Cancel had kept the text.
    EXPECT_NE(m_record.Text(fld::kDownloadFolder), "NOT_THIS/");
}

// Three kinds of change meet in one dialog: the check box writes to the record when clicked, the
// edit fields wait for OK, and the add button writes a user to the file. One Cancel after all of
// them shows which ones it can still undo.
TEST_F(UiDialogs, HostSetupTogglesAtOnceAndAddsAUserWithAPassword) {
    m_record.SetText(fld::kSysOpName, "Sys Op");
    m_record.SetWord(fld::kAllowNewCallers, 1);
    {
        auto d = MakeSettingsDialog("HOST_EDIT_DIALOG", m_record);
        // The record starts with new callers allowed, so one click has to turn the value from 1 to
        // 0, and Cancel must not bring it back.
        Control<QCheckBox>(*d, 41)->click();
        Control<QLineEdit>(*d, 25)->setText("45");
        Control<QLineEdit>(*d, 20)->setText("Changed Name");
        Control<QLineEdit>(*d, 46)->setText("New Caller");
        Control<QLineEdit>(*d, 47)->setText("secret");
        Control(*d, 45)->click();
        Control(*d, 2)->click();
    }
    EXPECT_EQ(m_record.Word(fld::kAllowNewCallers), 0) << "a toggle stays applied";
    EXPECT_EQ(m_record.Word(fld::kMinutesPerCall), 30) << "Cancel discards the fields";
    EXPECT_NE(m_record.Text(fld::kSystemName), "Changed Name");
    const host::HostFiles files(m_dir.string());
    host::CurrentUser user;
    // The name was typed in mixed case and is looked up in capitals, and so is the password below,
    // so letter case must not matter. This is an assertion because the password checks need the
    // record that was found.
    ASSERT_TRUE(host::FindUser(files, "NEW CALLER", user, [](std::string_view) {}));
    EXPECT_TRUE(host::CheckPassword(user.record, "SECRET"));
    EXPECT_FALSE(host::CheckPassword(user.record, "other"));
    {
        // The same 45 that Cancel threw away is now accepted, so the earlier 30 came from Cancel
        // and not from a field that is never stored.
        auto d = MakeSettingsDialog("HOST_EDIT_DIALOG", m_record);
        Control<QLineEdit>(*d, 25)->setText("45");
        Control(*d, 1)->click();
    }
    EXPECT_EQ(m_record.Word(fld::kMinutesPerCall), 45);

    // While a caller is on, adding a user must be refused with a single message and the user file
    // must not gain the name. The boxes are cleared first so that the count covers this attempt
    // alone.
    m_record.SetByte(fld::kHostState, 1);  // a caller is on
    m_boxes.shown.clear();
    {
        auto d = MakeSettingsDialog("HOST_EDIT_DIALOG", m_record);
        Control<QLineEdit>(*d, 46)->setText("During A Call");
        Control(*d, 45)->click();
        Control(*d, 2)->click();
    }
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_NE(m_boxes.shown[0].text.find("caller is on"), std::string::npos);
    EXPECT_FALSE(host::FindUser(files, "DURING A CALL", user, [](std::string_view) {}));
}

// Checks that the password edit hides its text while the name edit does not, then that Cancel
// keeps the typed name out of the record.
TEST_F(UiDialogs, IemsiLoginMasksThePasswordAndStoresOnOkOnly) {
    {
        auto d = MakeSettingsDialog("PRM_IEMSI_EDIT_DLG", m_record);
        EXPECT_EQ(d->windowTitle(), "IEMSI Login Data");
        EXPECT_EQ(Control<QLineEdit>(*d, 215)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Control<QLineEdit>(*d, 210)->echoMode(), QLineEdit::Normal);
        Control<QLineEdit>(*d, 210)->setText("Not Kept");
        Control(*d, 2)->click();
    }
    EXPECT_NE(m_record.Text(fld::kUserName), "Not Kept");
    const char* texts[] = {"Jane Caller", "JC", "Leeds, UK", "+44-113-555", "+44-113-556", "Pw"};
    {
        auto d = MakeSettingsDialog("PRM_IEMSI_EDIT_DLG", m_record);
        // The six edits are numbered in a row from 210 and match the six user texts by index, so
        // control 212 fills text 2. Six different strings make a shifted pair visible.
        for (int i = 0; i < 6; ++i) Control<QLineEdit>(*d, 210 + i)->setText(texts[i]);
        Control(*d, 1)->click();
    }
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m_record.Text(fld::kUserTexts[i]), texts[i]) << i;
}

// Starts with a table the dialog accepts and then tries three addresses it must reject. The
// accepted values serve as the known state for the second half, so the order of the two parts
// matters.
TEST_F(UiDialogs, MailSetupStoresTheNodeTableAndRefusesBadAddresses) {
    {
        auto d = MakeSettingsDialog("MAIL_EDIT_DIALOG", m_record);
        EXPECT_EQ(d->windowTitle(), "Mail Setup");
        EXPECT_EQ(Control<QLineEdit>(*d, MailNodeControl(0, 0))->text().toStdString(),
                  m_record.Text(fld::kMailAddress))
            << "the first node starts as our own address";
        // Entries 0 and 9 are tried so that masking is seen at more than one place in the table.
        // Column 3 is the password; 0, 1 and 2 are address, name and phone.
        for (int entry : {0, 9})
            EXPECT_EQ(Control<QLineEdit>(*d, MailNodeControl(entry, 3))->echoMode(),
                      QLineEdit::Password);
        Control<QLineEdit>(*d, 220)->setText("2:270/17");
        Control<QLineEdit>(*d, 221)->setText("2:270/17.3");
        Control<QLineEdit>(*d, MailNodeControl(9, 0))->setText("3:5/9.1");
        Control<QLineEdit>(*d, MailNodeControl(9, 1))->setText("Last Node");
        Control<QLineEdit>(*d, MailNodeControl(9, 2))->setText("127.0.0.1:24554");
        // Mixed case is used so that a password changed to capitals on the way to the record would
        // fail the comparison.
        Control<QLineEdit>(*d, MailNodeControl(9, 3))->setText("SeCrEt");
        Control(*d, 1)->click();
        EXPECT_EQ(d->result(), QDialog::Accepted);
    }
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_EQ(m_record.Text(fld::kMailAddress), "2:270/17");
    EXPECT_EQ(m_record.Text(fld::kMailAka1), "2:270/17.3");
    EXPECT_EQ(m_record.Text(fld::kMailNodeAddresses[9]), "3:5/9.1");
    EXPECT_EQ(m_record.Text(fld::kMailNodeNames[9]), "Last Node");
    EXPECT_EQ(m_record.Text(fld::kMailNodePhones[9]), "127.0.0.1:24554");
    EXPECT_EQ(m_record.Text(fld::kMailNodePasswords[9]), "SeCrEt");

    // An address needs zone, net and node, as in 2:270/17. The first text lacks the zone, the
    // second the node, and the third is a host and port, which the phone column took above but the
    // address column must refuse.
    for (const auto& [control, text] : std::vector<std::pair<int, const char*>>{
             {220, "270/17"}, {222, "2:270"}, {MailNodeControl(4, 0), "127.0.0.1:24554"}}) {
        // A copy of the entire record, compared byte by byte at the end, so a change to a field
        // not named here is caught as well.
        const config::ParameterRecord before = m_record;
        m_boxes.shown.clear();
        auto d = MakeSettingsDialog("MAIL_EDIT_DIALOG", m_record);
        d->show();
        // A valid edit goes in beside the bad address. If the dialog stored fields one at a time
        // before finding the error, this name would already be in the record.
        Control<QLineEdit>(*d, MailNodeControl(9, 1))->setText("Changed");
        Control<QLineEdit>(*d, control)->setText(text);
        Control(*d, 1)->click();
        EXPECT_NE(d->result(), QDialog::Accepted) << text;
        ASSERT_EQ(m_boxes.shown.size(), 1u) << text;
        EXPECT_NE(m_boxes.shown[0].text.find(text), std::string::npos);
        EXPECT_EQ(m_record.Text(fld::kMailNodeNames[9]), "Last Node") << "nothing copied back";
        EXPECT_TRUE(std::equal(before.At(0), before.At(0) + config::kRecordSize, m_record.At(0)));
    }
}

// The button fills the edits and OK stores them, so the record is read after both. It has a name
// instead of a control number, hence the direct search.
TEST_F(UiDialogs, ProgramsOfferThisSystemsDefaults) {
    auto d = MakeSettingsDialog("PRM_PROGS_EDIT_DLG", m_record);
    d->findChild<QPushButton*>("defaults")->click();
    Control(*d, 1)->click();
    EXPECT_EQ(m_record.Text(fld::kEditorProgram), "Scrivel %f");
    EXPECT_EQ(m_record.Text(fld::kFileViewerProgram), "xdg-open %f");
    EXPECT_EQ(m_record.Text(fld::kUnzipProgram), "unzip -o -j -qq %f -d %d");
    EXPECT_EQ(m_record.Text(fld::kUnarjProgram), "arj e %f %d");
    EXPECT_EQ(m_record.Text(fld::kUnarcProgram), "nomarch %f");
}

// Picks are checked while the dialog is still open, so the record and the hooks must follow each
// click without an OK. The counters live in this function and the hooks refer to them.
TEST_F(UiDialogs, ColourPicksTakeEffectAtOnce) {
    int changed = 0, foreground = -1, repainted = 0;
    ColourHooks hooks{.coloursChanged = [&] { ++changed; },
                      .setTerminalBackground = {},
                      .setTerminalForeground = [&](int i) { foreground = i; },
                      .repaintMainWindow = [&] { ++repainted; }};
    ColoursDialog* d = ShowColoursDialog(nullptr, m_record, hooks);
    // The first click chooses what is coloured, the second the colour. The change count is 1 after
    // both, so choosing the area alone does not report a change.
    Control<QRadioButton>(*d, 101)->click();  // Menus
    Control<QRadioButton>(*d, 14)->click();   // Normal blue
    const uint8_t* menus = m_record.At(fld::kColourMenus.offset);
    EXPECT_EQ((std::vector<uint8_t>{menus[0], menus[1], menus[2]}),
              (std::vector<uint8_t>{0, 0, 127}));
    EXPECT_EQ(changed, 1);
    // For the terminal the record keeps a palette index instead of three colour bytes, and the
    // hook must be given the same index, 3.
    Control<QRadioButton>(*d, 107)->click();  // Terminal Screen
    Control<QRadioButton>(*d, 23)->click();   // Light yellow
    EXPECT_EQ(m_record.Word(fld::kTerminalForegroundIndex), 3);
    EXPECT_EQ(foreground, 3);
    Control<QRadioButton>(*d, 100)->click();  // Default Colors
    // The pointer taken earlier still looks into the record, so it shows the reset value without
    // being fetched again.
    EXPECT_EQ(menus[0], 192) << "the defaults at once";
    Control(*d, 2)->click();
    EXPECT_EQ(repainted, 1);
    EXPECT_EQ(NormalPaletteColour(5), (Rgb{255, 0, 255})) << "magenta is not (127, 0, 127)";
}

// Offscreen pictures of each dialog in the program's look, for the documentation (in
// the build directory's docs-shots folder).
TEST_F(UiDialogs, Screenshots) {
    // The application takes the style over.
    QApplication::setStyle(new Look3dStyle([this] { return ColoursFromRecord(m_record); }));
    const fs::path out = fs::path(OV_BIN_DIR) / ".." / "docs-shots";
    fs::create_directories(out);
    // Pending events are handled between showing and grabbing, so layout and painting are done
    // before the picture is taken. A failed save fails the test.
    auto shoot = [&](QWidget& w, const std::string& name) {
        w.show();
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QString::fromStdString((out / (name + ".png")).string())));
    };
    for (const char* name : {"PRM_PORTMDM_DIALOGS", "PRM_MDMC_EDIT_DIALOG", "PRM_MDMR_EDIT_DIALOG",
                             "PRM_DIALS_EDIT_DIALOG", "HOST_EDIT_DIALOG", "PRM_DIR_EDIT_DIALOG",
                             "PRM_PROGS_EDIT_DLG", "PRM_IEMSI_EDIT_DLG", "MAIL_EDIT_DIALOG"}) {
        auto d = MakeSettingsDialog(name, m_record);
        ASSERT_NE(d, nullptr) << name;
        shoot(*d, name);
    }
    ColoursDialog* colours = ShowColoursDialog(nullptr, m_record);
    shoot(*colours, "PRM_COLORS_EDIT_DIALOG");
    colours->close();
    StoreDroppedFiles(m_record, {"/home/user/uploads/NEWFILES.ZIP", "/home/user/ORV.QWK"});
    DropFilesDialog drop(m_record, {.send = [](std::string_view) {}, .runner = nullptr});
    shoot(drop, "DROPFILES_DIALOG");
    // The modem dialog works on a database filled beforehand, so loading is asserted first; an
    // empty list would make a useless picture.
    serial::ModemDatabase db;
    ASSERT_EQ(serial::LoadModemDatabase(db, OV_SOURCE_DIR "/data/ORV.MDM"), 1);
    ModemListDialog modems(m_record, 0, db);
    shoot(modems, "MDM_LIST_DIALOG");
    // Gives the lister a subdirectory and four files of 1234 bytes, one with blanks in its name,
    // before it is built, so both of its lists have something to show.
    fs::create_directories(m_dir / "DNLDS" / "OLD");
    for (const char* name : {"NEWFILES.ZIP", "ORV.QWK", "my notes.txt", "TETRIS.ARJ"})
        std::ofstream(m_dir / "DNLDS" / name) << std::string(1234, 'x');
    m_record.SetText(fld::kFileListerFolder, (m_dir / "DNLDS").string());
    FileListerDialog lister(m_record);
    shoot(lister, "DIRLIST_DIALOG");
    // The style installed above reads colours from this fixture's record. Setting another one
    // makes the application drop it before the record goes away.
    QApplication::setStyle(QStringLiteral("Fusion"));
}

}  // namespace
}  // namespace ov::ui
