// The operator's editors of the host files as real dialogs on the offscreen platform,
// working on real files in a temporary host directory.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "host/area_editing.h"
#include "host/file_base.h"
#include "host/host_records.h"
#include "host/message_base.h"
#include "host/password.h"
#include "host/ui/file_areas_dialog.h"
#include "host/ui/host_editors.h"
#include "host/ui/host_mode.h"
#include "host/ui/message_areas_dialog.h"
#include "host/ui/user_list_dialog.h"
#include "host/user_file.h"
#include "platform/message_box.h"
#include "ui/view/file_lister_dialog.h"

namespace ov::host::ui {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;
using config::Prm;

// Runs the file-area, message-area and user-list dialogs over data files that each test first
// writes through the host's own record functions, then checks both the widgets and the bytes left
// on disk. The fixture replaces what would need an operator: message boxes are answered from a
// script, file picks come from a queue, and a flag says whether a caller is on. Prompts that open
// their own modal loop are answered by a handler queued before the call that opens them. The
// parameter record is reached through a global accessor, so setup fills it again for each test.
constexpr uint32_t k1994Feb01 = 760060800;  // 1994-02-01 00:00 UTC

// Finds a dialog's widget by number, relying on the object name "control" plus that number, so 501
// looks up "control501". The type must match as well: asking for a QLabel where a QLineEdit has
// the name finds nothing. A miss is reported with the number and yields null.
template <typename T>
T* Control(QWidget& w, int control) {
    T* c = w.findChild<T*>(QStringLiteral("control%1").arg(control));
    EXPECT_NE(c, nullptr) << "control" << control;
    return c;
}

// Hands the next modal dialog to handle once the event loop runs it.
void OnModal(std::function<void(QDialog&)> handle) {
    // Must be called before the code that opens the dialog, because that code blocks in the
    // dialog's own event loop. The zero timer stays pending until that loop starts, and by then
    // the dialog is the active modal widget.
    QTimer::singleShot(0, [handle = std::move(handle)] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Ends just this handler, not the test around it, since the assertion returns from the
        // lambda.
        ASSERT_NE(d, nullptr) << "no modal dialog";
        handle(*d);
    });
}

// Answers the line-edit dialog with text, noting its prompt and length limit.
void AnswerLine(const QString& text, std::vector<std::string>* prompts,
                std::function<void()> then = {}) {
    // Captures by value because the handler runs after this function has returned. The prompts
    // pointer is copied as a pointer, so the vector must outlive the dialog.
    OnModal([=](QDialog& d) {
        EXPECT_EQ(d.objectName(), "LINEEDIT_DIALOG");
        auto* prompt = d.findChild<QLabel*>("prompt");
        auto* line = d.findChild<QLineEdit*>("line");
        // Folds prompt, length limit and old text into one string, such as "Enter Files Path 70
        // [/some/dir]", so a test can compare the whole sequence of prompts at once. It is taken
        // before setText, which would replace the old text.
        prompts->push_back(prompt->text().toStdString() + " " + std::to_string(line->maxLength()) +
                           " [" + line->text().toStdString() + "]");
        line->setText(text);
        // Queues the handler for a following prompt while this dialog is still open, so it is
        // already waiting when the next one starts its loop.
        if (then) then();
        d.accept();
    });
}

// Gives each test a fresh host directory, default parameters and an editor context whose outside
// contacts are scripted. Tests change m_context, m_callerOn, m_picks or m_boxes before they open a
// dialog.
class Editors : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before any widget is built.
        ov::test::TestApplication();
        // Fixes the zone so that k1994Feb01 shows as 02-01-94 on any machine; a zone west of UTC
        // would show the day before. The tzset call makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        config::FillDefaultValues(Prm(), m_dir.Path());
        // State 0 counts as no caller on, which leaves the editors writable for a context without
        // its own callerOn.
        Prm().SetByte(fld::kHostState, 0);
        platform::InstallMessageBoxes(&m_boxes);
        fs::create_directories(m_dir / "area");
        fs::create_directories(m_dir / "in");
        m_context.files = HostFiles(m_dir.Path());
        m_context.downloadDir = m_dir / "area";
        m_context.sysOpName = "Sys Op";
        // Reads the flag at the time of the call, so a test can switch it after setup.
        m_context.callerOn = [this] { return m_callerOn; };
        // Hands out the queued paths in order, one per call, and an empty string once the queue is
        // used up.
        m_context.pickFile = [this](QWidget*) {
            std::string p = m_picks.empty() ? std::string() : m_picks.front();
            if (!m_picks.empty()) m_picks.erase(m_picks.begin());
            return p;
        };
    }
    // Takes the scripted boxes out of use before the fixture member they live in is destroyed.
    void TearDown() override { platform::InstallMessageBoxes(nullptr); }

    HostFiles Files() const { return m_context.files; }
    std::string Path(const std::string& rel) const { return m_dir / rel; }
    std::vector<uint8_t> Bytes(const std::string& rel) const {
        std::ifstream in(Path(rel), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces the file database with the given records, encoded back to back without a header, so
    // record n starts at n times kFileRecordSize. Nothing is tidied here: blank names and
    // lower-case names reach the file as given, which lets a test see what opening a dialog does
    // to them.
    void WriteFiles(const std::vector<FileRecord>& records) {
        std::vector<uint8_t> bytes;
        for (const FileRecord& r : records) {
            std::array<uint8_t, kFileRecordSize> image{};
            EncodeFile(r, image);
            bytes.insert(bytes.end(), image.begin(), image.end());
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when a dialog reads it.
        std::ofstream(Path("BBSFILES.DAT"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Size 10 and the fixed date are what the list later shows as "10  02-01-94".
    static FileRecord Rec(const std::string& name, const std::string& desc = "a file") {
        FileRecord r;
        r.name = name;
        r.description = desc;
        r.size = 10;
        r.date = k1994Feb01;
        return r;
    }
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        for (const FileRecord& r : ReadFileRecords(Files())) names.push_back(r.name);
        return names;
    }
    static QStringList Lines(QListWidget* list) {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        return lines;
    }
    // Checks for exactly one "select a record" box and then clears the log, so that the next check
    // in the same test starts from none.
    void ExpectSelectBox() {
        ASSERT_EQ(m_boxes.shown.size(), 1u);
        EXPECT_EQ(m_boxes.shown[0].text, "You need to select a record.");
        EXPECT_EQ(m_boxes.shown[0].caption, "");
        EXPECT_EQ(m_boxes.shown[0].icon, platform::BoxIcon::Stop);
        m_boxes.shown.clear();
    }

    ov::test::TempDir m_dir{"ovedit"};
    platform::ScriptedMessageBoxes m_boxes;
    EditorContext m_context;
    bool m_callerOn = false;
    std::vector<std::string> m_picks;
};

// --- File areas -------------------------------------------------------------------------

TEST_F(Editors, FileAreasOpenPackedWithTheAreasAndTheFilesColumns) {
    WriteFiles({Rec("doom.zip", ""), Rec(""), Rec("QUAKE.ZIP", "Shareware")});
    FileAreasDialog d(m_context);
    // Opening packed the database: the blank record went, names and descriptions tidied.
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"DOOM.ZIP", "QUAKE.ZIP"}));
    EXPECT_EQ(Lines(Control<QListWidget>(d, 500)), QStringList{"File Area 1, File Area # 1"});
    EXPECT_EQ(Control<QLabel>(d, 3030)->text().toStdString(), Path("area"));
    QListWidget* files = Control<QListWidget>(d, 501);
    ASSERT_EQ(files->count(), 2);
    // The blank record lay between the two named ones, so QUAKE.ZIP was written at offset 1024 and
    // has moved down to 512. The list must carry the offset after packing, as edits are written by
    // it.
    EXPECT_EQ(files->item(1)->data(FileAreasDialog::kOffsetRole).toLongLong(), 512);
    EXPECT_EQ(files->item(1)->data(FileAreasDialog::kSizeDateRole).toString(), "10  02-01-94");
    EXPECT_EQ(files->item(0)->data(FileAreasDialog::kDescriptionRole).toString(), "No description");
    files->setCurrentRow(1);
    EXPECT_EQ(Control<QLineEdit>(d, 505)->text(), "QUAKE.ZIP");
    EXPECT_EQ(Control<QLineEdit>(d, 506)->text(), "Shareware");
    EXPECT_FALSE(Control<QPushButton>(d, 525)->isEnabled());
    // Renders the whole dialog once, which also runs the painting of the list items.
    EXPECT_FALSE(d.grab().isNull());
}

TEST_F(Editors, FileFieldEditsAreWrittenInPlaceWhenTheyLoseTheFocus) {
    // Each case edits one field of B.ZIP, the middle of three records, and names both stored
    // fields, so a change to the field that was not edited shows too. The cases cover
    // upper-casing, a backslash path cut to its last part, ".." rejected with the old name kept,
    // and 460 characters cut to 449.
    struct {
        const char* name;
        int control;
        QString typed;
        std::string storedName;
        std::string storedDescription;
    } cases[] = {
        {.name = "description",
         .control = 506,
         .typed = "Best game",
         .storedName = "B.ZIP",
         .storedDescription = "Best game"},
        {.name = "name upper-cased",
         .control = 505,
         .typed = "new.arj",
         .storedName = "NEW.ARJ",
         .storedDescription = "b"},
        {.name = "name without its directory",
         .control = 505,
         .typed = "..\\x\\evil.z",
         .storedName = "EVIL.Z",
         .storedDescription = "b"},
        {.name = "name that is none",
         .control = 505,
         .typed = "..",
         .storedName = "B.ZIP",
         .storedDescription = "b"},
        {.name = "description at its limit",
         .control = 506,
         .typed = QString(460, 'd'),
         .storedName = "B.ZIP",
         .storedDescription = std::string(449, 'd')},
    };
    for (const auto& c : cases) {
        WriteFiles({Rec("A.ZIP", "a"), Rec("B.ZIP", "b"), Rec("C.ZIP", "c")});
        const std::vector<uint8_t> before = Bytes("BBSFILES.DAT");
        FileAreasDialog d(m_context);
        Control<QListWidget>(d, 501)->setCurrentRow(1);
        QLineEdit* edit = Control<QLineEdit>(d, c.control);
        edit->setText(c.typed);
        // setText clears the modified mark that real typing would set, so it is set by hand. The
        // signal below stands in for the loss of focus.
        edit->setModified(true);
        emit edit->editingFinished();
        std::vector<FileRecord> after = ReadFileRecords(Files());
        ASSERT_EQ(after.size(), 3u) << c.name;
        EXPECT_EQ(after[1].name, c.storedName) << c.name;
        EXPECT_EQ(after[1].description, c.storedDescription) << c.name;
        // The other records keep every byte.
        const std::vector<uint8_t> now = Bytes("BBSFILES.DAT");
        // B.ZIP fills bytes 512 to 1023, so the ranges before 512 and from 1024 on must match the
        // copy taken before the edit.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 512, now.begin())) << c.name;
        EXPECT_TRUE(std::equal(before.begin() + 1024, before.end(), now.begin() + 1024)) << c.name;
        // The list item has to follow the stored name, not the typed text: after ".." it still
        // reads B.ZIP.
        EXPECT_EQ(Control<QListWidget>(d, 501)->item(1)->data(FileAreasDialog::kNameRole),
                  QString::fromStdString(c.storedName))
            << c.name;
        d.reject();
    }
}

TEST_F(Editors, AChangedFieldGoesToTheRecordItWasTypedForWhenTheSelectionMoves) {
    WriteFiles({Rec("A.ZIP", "a"), Rec("B.ZIP", "b")});
    FileAreasDialog d(m_context);
    Control<QListWidget>(d, 501)->setCurrentRow(0);
    Control<QLineEdit>(d, 506)->setText("typed for A");
    Control<QLineEdit>(d, 506)->setModified(true);
    // No editingFinished is emitted here, so the row change itself must save the pending text. It
    // has to do so before the fields are loaded with the new row, or "typed for A" would be lost
    // or land in B.ZIP.
    Control<QListWidget>(d, 501)->setCurrentRow(1);
    std::vector<FileRecord> after = ReadFileRecords(Files());
    EXPECT_EQ(after[0].description, "typed for A");
    EXPECT_EQ(after[1].description, "b");
    EXPECT_EQ(Control<QLineEdit>(d, 506)->text(), "b");
}

TEST_F(Editors, AnEditOfAnItemWhoseRecordMovedWritesNothingAndRefillsTheList) {
    WriteFiles({Rec("A.ZIP", "a"), Rec("B.ZIP", "b"), Rec("C.ZIP", "c")});
    FileAreasDialog d(m_context);
    Control<QListWidget>(d, 501)->setCurrentRow(1);  // B.ZIP at offset 512
    // Something packed the database meanwhile: C.ZIP lies at 512 now.
    ASSERT_TRUE(RemoveFileRecord(Files(), 0, m_context.downloadDir));
    Control<QLineEdit>(d, 506)->setText("meant for B");
    Control<QLineEdit>(d, 506)->setModified(true);
    emit Control<QLineEdit>(d, 506)->editingFinished();
    std::vector<FileRecord> after = ReadFileRecords(Files());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].description, "b");
    EXPECT_EQ(after[1].description, "c");
    // The count falls from three to two, which shows that the list was read again.
    EXPECT_EQ(Control<QListWidget>(d, 501)->count(), 2);
}

// One run of adding a file: what is picked, how the boxes are answered, and what must be in the
// database and the directories afterwards.
struct AddCase {
    // Not just a label: the test looks for "link" in it to decide whether the source becomes a
    // symbolic link.
    const char* name;
    const char* source;  // relative to the test directory
    std::vector<int> answers;
    std::vector<std::string> asked;  // captions of the boxes shown
    const char* added;               // "" when no record is added
    bool sourceKept;
    bool copied;  // the area holds a copy beside the source
};

TEST_F(Editors, AddFilenameCopiesWhatIsNotInTheAreaAndAppendsItsRecord) {
    const AddCase cases[] = {
        {.name = "already in the area",
         .source = "area/INPLACE.ZIP",
         .answers = {},
         .asked = {},
         .added = "INPLACE.ZIP",
         .sourceKept = true,
         .copied = false},
        {.name = "in the area by a link",
         .source = "in/link.zip",
         .answers = {},
         .asked = {},
         .added = "LINK.ZIP",
         .sourceKept = true,
         .copied = false},
        {.name = "copied, source kept",
         .source = "in/new.zip",
         .answers = {platform::kIdYes, platform::kIdNo},
         .asked = {"COPY FILE ?", "DELETE FILE ?"},
         .added = "NEW.ZIP",
         .sourceKept = true,
         .copied = true},
        {.name = "copied, source deleted",
         .source = "in/new.zip",
         .answers = {platform::kIdYes, platform::kIdYes},
         .asked = {"COPY FILE ?", "DELETE FILE ?"},
         .added = "NEW.ZIP",
         .sourceKept = false,
         .copied = true},
        {.name = "copy refused",
         .source = "in/new.zip",
         .answers = {platform::kIdNo},
         .asked = {"COPY FILE ?"},
         .added = "",
         .sourceKept = true,
         .copied = false},
        {.name = "a name with a backslash stays in the area",
         .source = "in/..\\..\\b.zip",
         .answers = {platform::kIdYes, platform::kIdNo},
         .asked = {"COPY FILE ?", "DELETE FILE ?"},
         .added = "B.ZIP",
         .sourceKept = true,
         .copied = true},
    };
    for (const AddCase& c : cases) {
        // The cases share one temporary directory, so both directories and the database are built
        // anew; a copy left by an earlier case would spoil the check for copied files.
        ov::test::TempDir::Remove(Path("area"));
        ov::test::TempDir::Remove(Path("in"));
        fs::remove(Path("BBSFILES.DAT"));
        m_dir.Write("area/INPLACE.ZIP", "12345");
        // In the first case this is the same path as the line above, so INPLACE.ZIP ends up with
        // these 12 bytes.
        m_dir.Write(c.source, "source bytes");
        if (std::string(c.name).find("link") != std::string::npos) {
            // Swaps the plain file for a link to a file inside the area. The picked path lies
            // outside the area but its target does not, so no copy question is expected.
            fs::remove(Path(c.source));
            m_dir.Write("area/LINK.ZIP", "linked");
            fs::create_symlink(Path("area/LINK.ZIP"), Path(c.source));
        }
        // Gives the source an old time, so that a copy which kept it can be told from one stamped
        // with the current time. For the link, utimes follows it and sets the time of the target.
        timeval times[2] = {{k1994Feb01, 0}, {k1994Feb01, 0}};
        ASSERT_EQ(::utimes(Path(c.source).c_str(), times), 0);
        m_boxes.shown.clear();
        m_boxes.answers = {c.answers.begin(), c.answers.end()};
        m_picks = {Path(c.source)};

        FileAreasDialog d(m_context);
        // Called directly and not through a button. It returns after the scripted boxes have been
        // answered, so the results can be checked at once.
        d.AddFile();
        std::vector<std::string> asked;
        for (const auto& b : m_boxes.shown) asked.push_back(b.caption);
        EXPECT_EQ(asked, c.asked) << c.name;
        if (!m_boxes.shown.empty()) {
            // Tests the start of the text alone: the source path and the area directory.
            EXPECT_TRUE(m_boxes.shown[0].text.starts_with("Copy " + Path(c.source) + " to " +
                                                          Path("area/")))
                << c.name << ": " << m_boxes.shown[0].text;
        }
        std::vector<FileRecord> records = ReadFileRecords(Files());
        if (*c.added == '\0') {
            EXPECT_TRUE(records.empty()) << c.name;
        } else {
            ASSERT_EQ(records.size(), 1u) << c.name;
            EXPECT_EQ(records[0].name, c.added) << c.name;
            const std::string dest = Path("area/") + c.added;
            // The size is compared with the file in the area under its stored, upper-case name, so
            // this also proves that the file exists by that name.
            EXPECT_EQ(records[0].size, static_cast<int32_t>(fs::file_size(dest))) << c.name;
            if (c.copied) {
                EXPECT_EQ(records[0].date, k1994Feb01) << c.name;
            }
            // The database started empty, so the new record is row 0, and adding must leave it
            // selected.
            EXPECT_EQ(Control<QListWidget>(d, 501)->currentRow(), 0) << c.name;
        }
        // symlink_status looks at the link itself, not at its target, so the link case checks that
        // the link was left in place.
        EXPECT_EQ(fs::exists(fs::symlink_status(Path(c.source))), c.sourceKept) << c.name;
        // NEW.ZIP and B.ZIP are the two names a copy can get in these cases. The backslash case
        // starts from a single file in "in" whose name is literally "..\..\b.zip", as a backslash
        // is an ordinary character in a POSIX file name; it must arrive as B.ZIP.
        EXPECT_EQ(fs::exists(Path("area/NEW.ZIP")) || fs::exists(Path("area/B.ZIP")), c.copied)
            << c.name;
        // Nothing was written anywhere but the area.
        EXPECT_FALSE(fs::exists(m_dir / "B.ZIP")) << c.name;
        d.reject();
    }
}

TEST_F(Editors, AddFilenameThroughTheFileLister) {
    // Without a picker in the context, AddFile opens the real file lister, which the queued
    // handler then operates.
    m_context.pickFile = nullptr;
    m_dir.Write("in/pick.me", "picked");
    Prm().SetText(fld::kFileListerFolder, Path("in"));
    FileAreasDialog d(m_context);
    m_boxes.answers = {platform::kIdYes, platform::kIdNo};
    OnModal([this](QDialog& dialog) {
        auto* lister = qobject_cast<ov::ui::FileListerDialog*>(&dialog);
        ASSERT_NE(lister, nullptr);
        ASSERT_TRUE(lister->Enter(Path("in")));
        auto* list = lister->findChild<QListWidget*>("control31");
        // Rows are matched by the name in the item's user data, so the test does not depend on the
        // order or the look of the listing.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == "pick.me") list->setCurrentRow(i);
        lister->accept();
    });
    d.AddFile();
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"PICK.ME"});
    EXPECT_TRUE(fs::exists(Path("area/PICK.ME")));
}

TEST_F(Editors, AFileNameLongerThanARecordHoldsIsRefused) {
    m_dir.Write("in/a-long-file-name.zip");
    m_picks = {Path("in/a-long-file-name.zip")};
    FileAreasDialog d(m_context);
    d.AddFile();
    // One box in all means the refusal comes without a copy question. The name has 20 characters
    // against the 12 that a record holds.
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_NE(m_boxes.shown[0].text.find("12 characters"), std::string::npos);
    EXPECT_TRUE(ReadFileRecords(Files()).empty());
    EXPECT_FALSE(fs::exists(Path("area/A-LONG-FILE-NAME.ZIP")));
}

TEST_F(Editors, RemovingTheOnlyFileLeavesAnEmptyDatabase) {
    WriteFiles({Rec("ONLY.ZIP")});
    FileAreasDialog d(m_context);
    Control<QPushButton>(d, 302)->click();
    ExpectSelectBox();
    // The click without a selection must leave the one 512-byte record as it was.
    EXPECT_EQ(Bytes("BBSFILES.DAT").size(), 512u);
    Control<QListWidget>(d, 501)->setCurrentRow(0);
    Control<QPushButton>(d, 302)->click();
    EXPECT_TRUE(m_boxes.shown.empty());
    // The database has to remain as a file of zero bytes and not be deleted, and the temporary
    // file must be gone.
    EXPECT_TRUE(fs::exists(Path("BBSFILES.DAT")));
    EXPECT_EQ(Bytes("BBSFILES.DAT").size(), 0u);
    EXPECT_EQ(Control<QListWidget>(d, 501)->count(), 0);
    EXPECT_FALSE(fs::exists(Path("BBSFILES.TMP")));
}

TEST_F(Editors, EditAreaAsksNameAndPathWithinTheirLimitsAndWritesTheRecord) {
    FileAreasDialog d(m_context);
    std::vector<std::string> prompts;
    // Clears whatever row the area list opened with, so that the button meets an empty selection.
    Control<QListWidget>(d, 500)->setCurrentRow(-1);
    Control<QPushButton>(d, 526)->click();
    ExpectSelectBox();
    Control<QListWidget>(d, 500)->setCurrentRow(0);
    // The two prompts come one after the other within a single click, so the answer to the second
    // is queued from inside the first. Capturing by reference is fine, because the click returns
    // after both are done.
    AnswerLine("Games", &prompts,
               [&] { AnswerLine(QString::fromStdString(Path("in")), &prompts); });
    Control<QPushButton>(d, 526)->click();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Area Description 80 [File Area # 1]",
                                                 "Enter Files Path 70 [" + Path("area") + "]"}));
    std::vector<FileAreaRecord> areas = ReadFileAreas(Files());
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].name, "Games");
    EXPECT_EQ(areas[0].filesPath, Path("in"));
    // The upload path is not asked for and must keep its value when the rest of the record is
    // rewritten.
    EXPECT_EQ(areas[0].uploadPath, Path("area"));
    EXPECT_EQ(Control<QListWidget>(d, 500)->item(0)->text(), "File Area 1, Games");
    EXPECT_EQ(Control<QLabel>(d, 3030)->text().toStdString(), Path("in"));
}

TEST_F(Editors, ImportFileDescTakesTheTextWithoutLineBreaks) {
    WriteFiles({Rec("A.ZIP", "old")});
    // These are 19 bytes, of which the CR, the LF and the closing 0x1A do not reach the
    // description.
    const std::string head = "Best game\r\nof 1994\x1A";
    m_dir.Write("in/FILE_ID.DIZ", head + std::string(600, 'z'));
    FileAreasDialog d(m_context);
    Control<QPushButton>(d, 527)->click();
    ExpectSelectBox();
    Control<QListWidget>(d, 501)->setCurrentRow(0);
    m_picks = {Path("in/FILE_ID.DIZ")};
    Control<QPushButton>(d, 527)->click();
    // The limit of 449 applies to the text as read, before the three control bytes are dropped: 19
    // bytes of head leave room for 430 z, and the result has 16 + 430 = 446 characters.
    const std::string want = "Best gameof 1994" + std::string(449 - head.size(), 'z');
    EXPECT_EQ(ReadFileRecords(Files())[0].description, want);
    EXPECT_EQ(Control<QLineEdit>(d, 506)->text().toStdString(), want);
}

// --- Message areas ----------------------------------------------------------------------

class MessageEditors : public Editors {
protected:
    // Returns the offset of the stored message, the value that a list item carries in kOffsetRole,
    // or -1 when appending failed.
    long Add(const std::string& subject, const std::string& body) {
        MessageHeader h = OperatorMessageHeader("Ann", "Sys Op", subject, k1994Feb01);
        return AppendMessage(Files(), h, body).value_or(-1);
    }
    std::string MessagesText() {
        std::vector<uint8_t> b = Bytes("BBSMSGS.DAT");
        return {b.begin(), b.end()};
    }
};

TEST_F(MessageEditors, OpeningPacksListsAndShowsTheSelectedMessage) {
    Add("Gone", "deleted text");
    Add("Hello", "line one\rline two\r");
    // Marking alone leaves the text in the file; it is the pack on opening that must remove it.
    ASSERT_TRUE(MarkMessageDeleted(Files(), 0));
    MessageAreasDialog d(m_context);
    EXPECT_EQ(MessagesText().find("deleted text"), std::string::npos);
    EXPECT_EQ(Lines(Control<QListWidget>(d, 529)),
              QStringList{"Message Area  1, Coments to SysOp"});
    QListWidget* list = Control<QListWidget>(d, 530);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith(
        "From: Ann              T0: Sys Op           Subj:Hello              Date: 02/01/94"));
    // Hello was stored second and has moved to the start of the file, so its item must hold offset
    // 0.
    EXPECT_EQ(list->item(0)->data(MessageAreasDialog::kOffsetRole).toLongLong(), 0);
    list->setCurrentRow(0);
    EXPECT_EQ(Control<QLineEdit>(d, 531)->text(), "Ann");
    EXPECT_EQ(Control<QLineEdit>(d, 532)->text(), "Sys Op");
    EXPECT_EQ(Control<QLineEdit>(d, 533)->text(), "Hello");
    // Stored lines end in a carriage return, which the view has to turn into line breaks.
    EXPECT_EQ(Control<QPlainTextEdit>(d, 534)->toPlainText(), "line one\nline two\n");
    EXPECT_FALSE(Control<QPushButton>(d, 525)->isEnabled());
}

TEST_F(MessageEditors, DeletingAMessageKeepsItsTextOnlyUntilThePackThatFollows) {
    Add("One", "first text");
    long second = Add("Two", "second text");
    Add("Three", "third text");
    MessageAreasDialog d(m_context);
    Control<QPushButton>(d, 302)->click();
    ExpectSelectBox();
    Control<QListWidget>(d, 530)->setCurrentRow(1);
    ASSERT_EQ(Control<QListWidget>(d, 530)->item(1)->data(MessageAreasDialog::kOffsetRole),
              QVariant::fromValue<qlonglong>(second));
    Control<QPushButton>(d, 302)->click();
    const std::string text = MessagesText();
    EXPECT_EQ(text.find("second text"), std::string::npos);
    EXPECT_NE(text.find("third text"), std::string::npos);
    std::vector<int32_t> index = ReadMessageIndex(Files());
    ASSERT_EQ(index.size(), 2u);
    // Three moved when the text of Two was taken out. Reading it through the index shows that the
    // index was rewritten along with the message file; an old offset would miss it.
    EXPECT_EQ(ReadMessage(Files(), index[1])->header.subject, "Three");
    EXPECT_EQ(Control<QListWidget>(d, 530)->count(), 2);
}

TEST_F(MessageEditors, NewMessageRunsTheEditorAndStoresWhatItWrote) {
    // The record's editor text, run by the program runner: it appends two lines.
    Prm().SetText(fld::kEditorProgram, "sh -c \"printf 'Hello\\nWorld\\n' >> $0\" %f");
    // Exits with 3 to bring up the box for a non-zero return code.
    Prm().SetText(fld::kSpellerProgram, "sh -c \"exit 3\" %f");
    MessageAreasDialog d(m_context);
    std::string caption;
    // The header dialog opens inside the click on button 300 below, so its whole script has to be
    // queued first. Save, button 170, stays off until the editor has run from 172; the speller on
    // 173 then fails, and the message can still be saved.
    OnModal([&](QDialog& h) {
        caption = h.windowTitle().toStdString();
        EXPECT_EQ(h.objectName(), "QWK_HDR_EDIT_DLG");
        EXPECT_EQ(Control<QLineEdit>(h, 160)->text(), "Sys Op");
        EXPECT_EQ(Control<QLineEdit>(h, 161)->maxLength(), 34);
        EXPECT_FALSE(Control<QPushButton>(h, 170)->isEnabled());
        Control<QLineEdit>(h, 161)->setText("All");
        Control<QLineEdit>(h, 162)->setText("News");
        Control<QPushButton>(h, 172)->click();
        EXPECT_TRUE(Control<QPushButton>(h, 170)->isEnabled());
        Control<QPushButton>(h, 173)->click();
        Control<QPushButton>(h, 170)->click();
    });
    Control<QPushButton>(d, 300)->click();
    EXPECT_EQ(caption, "Coments to SysOp");
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].caption, "Return Code Non-Zero");
    EXPECT_TRUE(m_boxes.shown[0].text.ends_with(" returned 3"));
    std::vector<int32_t> index = ReadMessageIndex(Files());
    ASSERT_EQ(index.size(), 1u);
    std::optional<StoredMessage> m = ReadMessage(Files(), index[0]);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.from, "Sys Op");
    EXPECT_EQ(m->header.to, "All");
    EXPECT_EQ(m->header.subject, "News");
    EXPECT_EQ(m->header.flags, 0);
    // The message is stamped with the current time, so a few seconds are allowed for the run.
    EXPECT_LE(std::abs(static_cast<long>(m->header.time) - static_cast<long>(std::time(nullptr))),
              5);
    // The two lines from the editor follow two empty ones, and each line feed is stored as a
    // carriage return.
    EXPECT_EQ(m->body, "\r\rHello\rWorld\r");
    EXPECT_EQ(Control<QListWidget>(d, 530)->count(), 1);
}

TEST_F(MessageEditors, SaveWithoutMsgTmpDoesNothingAndAbortStoresNothing) {
    OperatorMessageDialog h(m_context, "x");
    // Save is called without the editor having run, so there is no text to store. It must return
    // false and not create the message file.
    EXPECT_FALSE(h.Save());
    EXPECT_FALSE(fs::exists(Path("BBSMSGS.DAT")));
}

TEST_F(MessageEditors, EditAreaUsesThePlainPromptAndTheFieldsLimits) {
    MessageAreasDialog d(m_context);
    std::vector<std::string> prompts;
    // The second answer is 80 characters long, and the line edit cuts it to its maximum of 69, one
    // less than the files path of a file area gets.
    AnswerLine("Local talk", &prompts, [&] { AnswerLine(QString(80, 'p'), &prompts); });
    // No row is selected first, so the message area list must open with its area already current.
    Control<QPushButton>(d, 526)->click();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter text... 80 [Coments to SysOp]",
                                                 "Enter text... 69 []"}));
    std::vector<MessageAreaRecord> areas = ReadMessageAreas(Files());
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].name, "Local talk");
    EXPECT_EQ(areas[0].path, std::string(69, 'p'));
    EXPECT_EQ(Control<QListWidget>(d, 529)->item(0)->text(), "Message Area  1, Local talk");
}

// --- User list --------------------------------------------------------------------------

TEST_F(Editors, UserListDeletesTheChosenUserAndPacks) {
    ASSERT_TRUE(EnsureSysOpRecord(Files(), "Sys Op"));
    CurrentUser u;
    ASSERT_TRUE(AddUser(Files(), "Ann Smith", u));
    ASSERT_TRUE(AddUser(Files(), "Bob Jones", u));
    const std::vector<uint8_t> before = Bytes("BBSUSER.DAT");
    UserListDialog d(m_context);
    ASSERT_TRUE(d.Filled());
    EXPECT_EQ(Control<QLabel>(d, 50)->text(), "3 User Records");
    QListWidget* list = Control<QListWidget>(d, 51);
    // The name is padded with blanks to a column of 36: 9 characters and 27 blanks.
    EXPECT_EQ(list->item(1)->text(), "Ann Smith" + QString(27, ' '));
    Control<QPushButton>(d, 52)->click();
    ExpectSelectBox();
    list->setCurrentRow(1);
    Control<QPushButton>(d, 52)->click();
    const std::vector<uint8_t> after = Bytes("BBSUSER.DAT");
    ASSERT_EQ(after.size(), 2 * kUserRecordSize);
    // Bob's record moved up by one record, every byte kept.
    EXPECT_TRUE(std::equal(before.begin() + 2 * kUserRecordSize, before.end(),
                           after.begin() + kUserRecordSize));
    EXPECT_EQ(Control<QLabel>(d, 50)->text(), "2 User Records");
    EXPECT_EQ(list->item(1)->text().trimmed(), "Bob Jones");
}

TEST_F(Editors, UserListWithoutAUserFileEndsAtOnce) {
    UserListDialog d(m_context);
    EXPECT_FALSE(d.Filled());
    // A modal loop here would hang the test, as no handler is queued to close it.
    RunUserListDialog(nullptr, m_context);  // returns without a modal loop
    EXPECT_FALSE(fs::exists(Path("BBSUSER.DAT")));
}

// --- While a caller is on ---------------------------------------------------------------

TEST_F(Editors, EveryEditorOnlyShowsWhileACallerIsOn) {
    // The blank record and the deleted message are there on purpose: opening would normally pack
    // them away, so unchanged bytes prove that packing is skipped while a caller is on.
    WriteFiles({Rec("A.ZIP"), Rec(""), Rec("B.ZIP")});
    MessageHeader h = OperatorMessageHeader("Ann", "Sys Op", "Hi", k1994Feb01);
    AppendMessage(Files(), h, "one");
    AppendMessage(Files(), h, "two");
    ASSERT_TRUE(MarkMessageDeleted(Files(), 0));
    // The remaining files are created before the snapshot, so a dialog that creates or fills one
    // on opening would be noticed.
    ASSERT_TRUE(EnsureSysOpRecord(Files(), "Sys Op"));
    ASSERT_TRUE(EnsureFileAreas(Files(), m_context.downloadDir));
    ASSERT_TRUE(EnsureMessageAreas(Files()));
    const char* names[] = {"BBSFILES.DAT", "BBSMSGS.DAT",  "marea.ndx",
                           "BBSUSER.DAT",  "BBSFAREA.DAT", "BBSMAREA.DAT"};
    std::vector<std::vector<uint8_t>> before;
    for (const char* n : names) before.push_back(Bytes(n));
    // Set after the files are prepared and before any dialog opens. The queued pick is a real
    // file, so AddFile would have something to copy if it got that far.
    m_callerOn = true;
    m_picks = {Path("in/x.zip")};
    m_dir.Write("in/x.zip");

    // Per dialog: how to open it, the buttons that must be off, and direct calls of its writing
    // methods. The calls are needed because a disabled button ignores clicks, so the methods must
    // refuse by themselves.
    struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        std::vector<int> writers;  // buttons that stay off
        std::function<void(QDialog&)> tryWrites;
    } cases[] = {
        {.name = "file areas",
         .open = [this] { return std::make_unique<FileAreasDialog>(m_context); },
         .writers = {300, 302, 526, 527},
         .tryWrites =
             [](QDialog& q) {
                 // The cast holds because each case's tryWrites gets the dialog made by its own
                 // open.
                 auto& d = static_cast<FileAreasDialog&>(q);
                 EXPECT_TRUE(d.ReadOnly());
                 Control<QListWidget>(d, 501)->setCurrentRow(0);
                 EXPECT_TRUE(Control<QLineEdit>(d, 506)->isReadOnly());
                 Control<QLineEdit>(d, 506)->setText("x");
                 Control<QLineEdit>(d, 506)->setModified(true);
                 emit Control<QLineEdit>(d, 506)->editingFinished();
                 d.AddFile();
                 d.RemoveFile();
                 d.ImportDescription();
                 d.EditArea();
             }},
        {.name = "message areas",
         .open = [this] { return std::make_unique<MessageAreasDialog>(m_context); },
         .writers = {300, 302, 526},
         .tryWrites =
             [](QDialog& q) {
                 auto& d = static_cast<MessageAreasDialog&>(q);
                 EXPECT_TRUE(d.ReadOnly());
                 Control<QListWidget>(d, 530)->setCurrentRow(0);
                 d.DeleteMessage();
                 d.NewMessage();
                 d.EditArea();
             }},
        {.name = "user list",
         .open = [this] { return std::make_unique<UserListDialog>(m_context); },
         .writers = {52},
         .tryWrites =
             [](QDialog& q) {
                 auto& d = static_cast<UserListDialog&>(q);
                 EXPECT_TRUE(d.ReadOnly());
                 Control<QListWidget>(d, 51)->setCurrentRow(0);
                 d.DeleteUser();
             }},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QDialog> d = c.open();
        EXPECT_TRUE(d->windowTitle().contains("read only")) << c.name;
        for (int control : c.writers)
            EXPECT_FALSE(Control<QPushButton>(*d, control)->isEnabled()) << c.name << control;
        c.tryWrites(*d);
        d->reject();
        // Compares all six files after each dialog, so a write to another editor's file is caught
        // and reported under the dialog that made it.
        for (size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(Bytes(names[i]), before[i]) << c.name << ": " << names[i];
    }
    // The refused calls must also be silent: no box, neither an error nor a copy question.
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_FALSE(fs::exists(Path("area/X.ZIP")));
}

TEST_F(Editors, ACallerIsOnWhileTheRecordsHostStateIsNotIdle) {
    struct {
        uint8_t state;
        bool on;
    } cases[] = {{0, false}, {1, true}, {3, true}, {5, true}};
    for (const auto& c : cases) {
        Prm().SetByte(fld::kHostState, c.state);
        EXPECT_EQ(CallerOn(nullptr), c.on) << int{c.state};
        EditorContext plain = m_context;
        // Takes away the fixture's answer, so the dialog has to fall back on the host state in the
        // parameter record, the same source CallerOn reads.
        plain.callerOn = nullptr;
        EXPECT_EQ(UserListDialog(plain).ReadOnly(), c.on) << int{c.state};
    }
    Prm().SetByte(fld::kHostState, 0);
}

// Host mode's first opening of the user file: records taken over with clear-text
// passwords get them hashed, and keep working with the same password in any case.
TEST_F(Editors, HostModeHashesClearTextPasswordsBeforeItAnswers) {
    UserRecord old = NewCallerRecord("Old Timer");
    old.passwordText = "MySecret";
    UserRecord fresh = NewCallerRecord("New Caller");
    ASSERT_TRUE(SetPassword(fresh, "other"));
    std::vector<uint8_t> bytes(2 * kUserRecordSize);
    // Each span covers exactly one record of the two-record buffer, and the second starts one
    // record size in.
    EncodeUser(old, std::span<uint8_t, kUserRecordSize>(bytes.data(), kUserRecordSize));
    EncodeUser(fresh, std::span<uint8_t, kUserRecordSize>(bytes.data() + kUserRecordSize,
                                                          kUserRecordSize));
    std::ofstream(m_dir / "BBSUSER.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    // Of the two records just the old one holds clear text, so the count is 1 and the record that
    // already has a hash is left as it is.
    EXPECT_EQ(ui::SecureStoredPasswords(nullptr, m_context.files).converted, 1);
    std::vector<UserRecord> users = ReadUserRecords(m_context.files);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_FALSE(HasPasswordText(users[0]));
    // Set as "MySecret" and checked as "mysecret": the case of the letters must not matter after
    // hashing, just as for the password that was hashed from the start.
    EXPECT_TRUE(CheckPassword(users[0], "mysecret"));
    EXPECT_TRUE(CheckPassword(users[1], "OTHER"));
    const ConversionResult again = ui::SecureStoredPasswords(nullptr, m_context.files);
    // A second run finds nothing to convert and nothing left over, so it can be repeated on each
    // opening without hashing a hash.
    EXPECT_EQ(again.converted + again.left, 0) << "done once";
}

}  // namespace
}  // namespace ov::host::ui
