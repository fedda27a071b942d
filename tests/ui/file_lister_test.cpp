// The file lister with real files, real archives and real archivers, offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "platform/message_box.h"
#include "platform/spawn.h"
#include "ui/file_lister.h"
#include "ui/view/file_lister_dialog.h"

namespace ov::ui {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;

// Checks the lister from its helper functions up to the dialog, with files, archives and programs
// made on disk. A dialog test prepares a directory, opens the dialog on a record that names it,
// chooses lines by file name and clicks buttons by control number. Results are then read from
// three places: the disk, the parameter record and the recorded message boxes. The files must
// exist before the dialog is built, since it lists the directory and empties its work directory
// while opening.
QApplication& App() { return ov::test::TestApplication(); }

struct UnpackerCase {
    const char* name;
    const char* file;
    const char* templ;  // empty: no unpacker
};

// Runs once for each row of the table below, with a new record each time, so no case depends on
// another.
class ListerUnpacker : public ::testing::TestWithParam<UnpackerCase> {};

// The last extension decides, whatever the letter case; the record's DOS-era texts give
// way to the programs this system has.
TEST_P(ListerUnpacker, ChosenByTheLastExtension) {
    config::ParameterRecord record;
    config::FillDefaultValues(record, "/tmp");
    const std::optional<Unpacker> u = UnpackerFor(GetParam().file, record);
    // Cases with no unpacker end here: there is no value to compare a template with, and reading
    // one from an empty optional is undefined.
    if (*GetParam().templ == '\0') {
        EXPECT_FALSE(u.has_value());
        return;
    }
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->templ, GetParam().templ);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListerUnpacker,
    ::testing::Values(
        UnpackerCase{.name = "zip", .file = "x.zip", .templ = "unzip -o -j -qq %f -d %d"},
        UnpackerCase{.name = "zipThenArj", .file = "X.ZIP.ARJ", .templ = "arj e %f %d"},
        UnpackerCase{.name = "sdn", .file = "NODE.SDN", .templ = "arj e %f %d"},
        UnpackerCase{.name = "arc", .file = "old.Arc", .templ = "nomarch %f"},
        UnpackerCase{.name = "arjThenTxt", .file = "X.ARJ.TXT", .templ = ""},
        UnpackerCase{.name = "none", .file = "README", .templ = ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lister, RecordProgramsAndLines) {
    // A DOS program name and a text of blanks both give way to the default, while a command such
    // as less %f is taken as the user's choice and kept.
    EXPECT_EQ(ProgramOrDefault("PKUNZIP.EXE", kDefaultUnzip), kDefaultUnzip);
    EXPECT_EQ(ProgramOrDefault("  ", kDefaultViewer), kDefaultViewer);
    EXPECT_EQ(ProgramOrDefault("less %f", kDefaultViewer), "less %f");
    ListedFile f{.name = "ORV.PHO", .size = 1234, .modified = 0};
    std::tm t{};
    // The fields count from 1900 and from January as 0, so 94 and 2 mean March 1994. The -1 lets
    // mktime work out daylight saving itself, and as the time is built as local time, the line
    // reads 09:05 in any time zone.
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_isdst = -1;
    f.modified = std::mktime(&t);
    EXPECT_EQ(ListLine(f), "ORV.PHO         1234 03/07/1994 09:05");
    EXPECT_EQ(FileCountText(3), "Files = 3");
    EXPECT_EQ(RecordPath("/a", "b"), "/a/b");
    // The directory has 126 characters, so a slash and the two-letter name make 129. That is too
    // long, and the result is no path at all instead of a shortened one that would name another
    // file.
    EXPECT_EQ(RecordPath("/" + std::string(125, 'd'), "bb"), std::nullopt);
    const std::vector<Place> places = ListerPlaces();
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places[0].path, "/");
}

// Sets up a listed directory called files and a work folder TEMP/ below the test's own directory,
// with message boxes recorded and answered from a script.
class ListerDialog : public ov::test::InTempDir {
protected:
    void SetUp() override {
        App();
        InTempDir::SetUp();
        config::FillDefaultValues(m_record, m_dir.string());
        m_record.SetText(fld::kWorkFolder, "TEMP/");
        fs::create_directories(m_dir / "files");
        m_record.SetText(fld::kFileListerFolder, Path("files"));
        platform::InstallMessageBoxes(&m_boxes);
    }
    void TearDown() override {
        platform::InstallMessageBoxes(nullptr);
        InTempDir::TearDown();
    }
    // Makes the parent directories first, so a test can name a nested file at once. Binary mode
    // keeps the text byte for byte.
    void Write(const std::string& rel, const std::string& text = "x") {
        fs::create_directories((m_dir / rel).parent_path());
        std::ofstream(m_dir / rel, std::ios::binary) << text;
    }
    QPushButton* Button(QWidget& d, int control) {
        return d.findChild<QPushButton*>(QStringLiteral("control%1").arg(control));
    }
    QListWidget* Files(QWidget& d) { return d.findChild<QListWidget*>("control31"); }
    // Selects the line of the file called name.
    void Choose(QWidget& d, const QString& name) {
        QListWidget* list = Files(d);
        // Looks for the plain name kept with the item, not the displayed line, so the search does
        // not depend on how lines are laid out. It stops at the first match; reaching the end
        // fails the test.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == name) return list->setCurrentRow(i);
        ADD_FAILURE() << "no line for " << name.toStdString();
    }
    // Gives the names in display order, so comparing the result checks the sorting as well as the
    // contents.
    QStringList Names(QWidget& d) {
        QStringList names;
        for (int i = 0; i < Files(d)->count(); ++i)
            names << Files(d)->item(i)->data(Qt::UserRole).toString();
        return names;
    }

    config::ParameterRecord m_record;
    platform::ScriptedMessageBoxes m_boxes;
};

// The names are picked so that splitting "a b" at the blank would hit the file a instead. Both
// neighbours must survive.
TEST_F(ListerDialog, DeleteRemovesOnlyTheChosenFileEvenWithBlanksInItsName) {
    Write("files/a");
    Write("files/a b");
    Write("files/c");
    FileListerDialog dialog(m_record);
    EXPECT_EQ(dialog.findChild<QLabel*>("control30")->text(), "Files = 3");
    Choose(dialog, "a b");
    // The answers are used in order, one for each question: the first click is refused and must
    // leave the file, the second deletes it.
    m_boxes.answers = {platform::kIdNo, platform::kIdYes};
    Button(dialog, 41)->click();  // No: nothing goes
    EXPECT_TRUE(fs::exists(m_dir / "files/a b"));
    Button(dialog, 41)->click();
    ASSERT_EQ(m_boxes.shown.size(), 2u);
    EXPECT_EQ(m_boxes.shown[1].text, "Delete file? a b");
    EXPECT_EQ(m_boxes.shown[1].caption, "?");
    EXPECT_FALSE(fs::exists(m_dir / "files/a b"));
    EXPECT_TRUE(fs::exists(m_dir / "files/a"));
    EXPECT_EQ(Names(dialog), (QStringList{"a", "c"}));
    EXPECT_EQ(dialog.findChild<QLabel*>("control30")->text(), "Files = 2");
    // The deleted file was on row 1 of a, a b, c, so the selection moves to row 0 instead of being
    // lost.
    EXPECT_EQ(Files(dialog)->currentRow(), 0) << "the line before";
    EXPECT_EQ(fs::current_path(), m_dir) << "the lister never changes directory";
}

TEST_F(ListerDialog, SelectAndCancelFillTheRecord) {
    Write("files/SEND.ME");
    {
        FileListerDialog dialog(m_record);
        Choose(dialog, "SEND.ME");
        Button(dialog, 1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The dialog reports directories with links resolved, so the expected path is made canonical
    // too; otherwise a temporary directory reached through a link would not compare equal.
    const std::string dir = fs::canonical(m_dir / "files").string();
    EXPECT_EQ(m_record.Text(fld::kSendFileName), dir + "/SEND.ME");
    EXPECT_EQ(m_record.Text(fld::kReceiveFileName), "SEND.ME");
    EXPECT_EQ(m_record.Text(fld::kFileListerFolder), dir);

    // The second dialog begins with the file name left by the first, which is what makes the
    // emptied field after Cancel meaningful. The folder is kept, so the lister can open there
    // again.
    FileListerDialog dialog(m_record);
    Button(dialog, 2)->click();
    EXPECT_EQ(m_record.Text(fld::kSendFileName), "") << "a send that opened the lister stops";
    EXPECT_EQ(m_record.Text(fld::kPickerStartDirectory), "");
    EXPECT_EQ(m_record.Text(fld::kFileListerFolder), dir);
}

// Sets a file beside the work directory and one inside it, so the test can tell emptying the
// lister's own directory from wiping the shared folder.
TEST_F(ListerDialog, UnArcUnpacksAZipIntoItsOwnWorkDirectoryEmptiedAtOpening) {
    Write("TEMP/shared.dat", "another user of the work folder");
    fs::create_directories(m_dir / "TEMP/LISTER");
    ::chmod((m_dir / "TEMP/LISTER").c_str(), 0700);
    Write("TEMP/LISTER/left.over", "from an earlier UnArc");
    Write("files/inside.txt", "packed text");
    platform::ChildProcess zip(
        {"zip", "-q", "-j", Path("files/PACK.ZIP"), Path("files/inside.txt")});
    ASSERT_EQ(zip.Wait(), 0);
    // With the original gone and its folder holding just the archive, the text found later can
    // only have come out of the zip. The -j option stored it without a directory part.
    fs::remove(m_dir / "files/inside.txt");

    FileListerDialog dialog(m_record);
    EXPECT_FALSE(fs::exists(m_dir / "TEMP/LISTER/left.over"));
    EXPECT_TRUE(fs::exists(m_dir / "TEMP/shared.dat")) << "the shared folder is not wiped";
    Choose(dialog, "PACK.ZIP");
    Button(dialog, 44)->click();
    // No box means the unpacker succeeded. If one did appear, its text is printed; the condition
    // avoids indexing an empty list.
    EXPECT_TRUE(m_boxes.shown.empty()) << (m_boxes.shown.empty() ? "" : m_boxes.shown[0].text);
    // After unpacking, the dialog itself moves to the work directory, so the file list now shows
    // what was in the archive.
    EXPECT_EQ(dialog.Directory(), fs::canonical(m_dir / "TEMP/LISTER").string());
    EXPECT_EQ(Names(dialog), (QStringList{"inside.txt"}));
    std::ifstream in(m_dir / "TEMP/LISTER/inside.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "packed text");
}

// Following the link would delete files elsewhere. The dialog must leave the target alone, report
// an empty work directory, and refuse UnArc with a message that gives the link as the reason.
TEST_F(ListerDialog, ASymlinkedWorkDirectoryIsNeitherEmptiedNorUsed) {
    fs::create_directories(m_dir / "elsewhere");
    Write("elsewhere/precious", "keep");
    fs::create_directories(m_dir / "TEMP");
    fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "TEMP/LISTER");
    Write("files/PACK.ZIP", "not really");
    FileListerDialog dialog(m_record);
    EXPECT_TRUE(fs::exists(m_dir / "elsewhere/precious"));
    EXPECT_EQ(dialog.WorkDirectory(), "");
    Choose(dialog, "PACK.ZIP");
    Button(dialog, 44)->click();
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_NE(m_boxes.shown[0].text.find("symbolic link"), std::string::npos);
}

// A text file without execute permission is refused by Run and then by UnArc, each with a message
// naming it. The script has mode 0755, so Run must start it and add no third box.
TEST_F(ListerDialog, RunTakesProgramsOnlyAndUnknownArchivesAreTold) {
    Write("files/notes.txt", "text");
    Write("files/prog", "#!/bin/sh\necho ran > \"$PWD/ran.txt\"\n");
    ::chmod((m_dir / "files/prog").c_str(), 0755);
    FileListerDialog dialog(m_record);
    Choose(dialog, "notes.txt");
    Button(dialog, 42)->click();
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, "notes.txt is not a program.");
    Button(dialog, 44)->click();
    ASSERT_EQ(m_boxes.shown.size(), 2u);
    EXPECT_EQ(m_boxes.shown[1].text, "No unpacker is configured for notes.txt.");
    Choose(dialog, "prog");
    Button(dialog, 42)->click();
    // The script writes to its current directory, so where ran.txt appears shows where it was
    // started.
    EXPECT_TRUE(fs::exists(m_dir / "files/ran.txt")) << "run in the listed directory";
    EXPECT_EQ(m_boxes.shown.size(), 2u);
}

TEST_F(ListerDialog, DirectoriesAreEnteredFromTheirBracketedLines) {
    fs::create_directories(m_dir / "files/sub dir");
    Write("files/sub dir/deep.txt");
    FileListerDialog dialog(m_record);
    auto* dirs = dialog.findChild<QListWidget*>("control21");
    // Asserted before items 0 and 1 are read: one line leads to the parent and one to the
    // subdirectory.
    ASSERT_GE(dirs->count(), 2);
    EXPECT_EQ(dirs->item(0)->text(), "[..]");
    EXPECT_EQ(dirs->item(1)->text(), "[sub dir]");
    // Sends the signal directly instead of simulating a mouse double click, so the test needs no
    // screen positions. The file list, the title and the folder in the record must all follow.
    emit dirs->itemDoubleClicked(dirs->item(1));
    EXPECT_EQ(Names(dialog), (QStringList{"deep.txt"}));
    EXPECT_EQ(dialog.windowTitle().toStdString(), fs::canonical(m_dir / "files/sub dir").string());
    EXPECT_EQ(m_record.Text(fld::kFileListerFolder), dialog.Directory());
}

}  // namespace
}  // namespace ov::ui
