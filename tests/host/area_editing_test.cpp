/*
 * Checks the texts and edits behind the host's lists of files, users, messages and areas. Text
 * helpers are run over tables of input and wanted output, while the edits work on real database
 * files in the fixture's test directory, reached through Files(). An edit names a record by its
 * place and also hands over the record as it was listed. If something else is at that place by
 * now, the answer is Stale and nothing is written, so the tests read a list, change the database
 * and then try the old items.
 */
#include "host/area_editing.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <array>
#include <string>
#include <vector>

#include "host/file_base.h"
#include "host/message_base.h"
#include "host/user_file.h"
#include "host_fixture.h"

namespace ov::host {
namespace {

using testing::HostDirTest;

constexpr uint32_t k1994Feb01 = 760060800;  // 1994-02-01 00:00 UTC

FileRecord Rec(const std::string& name, const std::string& desc = "d", int32_t size = 1) {
    FileRecord r;
    r.name = name;
    r.description = desc;
    r.size = size;
    r.date = k1994Feb01;
    return r;
}

// The text must not be longer than the width, because the subtraction is unsigned and would wrap
// to a huge count.
std::string Pad(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

class AreaEditing : public HostDirTest {
protected:
    // Records are stored one after another with no header, so a record's index is also its
    // position in the vector given here.
    void WriteFiles(const std::vector<FileRecord>& records) {
        std::vector<uint8_t> bytes;
        for (const FileRecord& r : records) {
            // A fresh zeroed image for each record keeps bytes of the one before from showing
            // through where EncodeFile sets nothing.
            std::array<uint8_t, kFileRecordSize> image{};
            EncodeFile(r, image);
            bytes.insert(bytes.end(), image.begin(), image.end());
        }
        Write("BBSFILES.DAT", bytes);
    }
};

// The wanted texts are fixed layouts, so odd spellings such as T0 with a zero and Coments are part
// of what is checked.
TEST_F(AreaEditing, ListTextsKeepTheirLayouts) {
    MessageHeader h;
    h.from = "Sys Op";
    h.to = "All";
    h.subject = "Welcome";
    h.time = k1994Feb01;
    UserRecord u;
    // Four letters more than the 36 columns of the user list, to show the cut; Ann shows the
    // padding, 3 letters and 33 blanks.
    u.name = std::string(40, 'N');
    FileRecord f = Rec("DOOM.ZIP", "", 2393000);
    // The 82 in the message row is the length up to the end of the date: 6 and 16 for From, 5 and
    // 16 for T0, 6 and 18 for Subj, 7 and 8 for Date. The rest of the line is blank.
    struct {
        const char* name;
        std::string got;
        std::string want;
    } cases[] = {
        {.name = "file area",
         .got = AreaListText(kFileAreaLabel, 1, "File Area # 1"),
         .want = "File Area 1, File Area # 1"},
        {.name = "message area",
         .got = AreaListText(kMessageAreaLabel, 12, "Coments to SysOp"),
         .want = "Message Area  12, Coments to SysOp"},
        {.name = "size and date", .got = FileSizeDateText(f), .want = "2393000  02-01-94"},
        {.name = "message",
         .got = MessageListText(h),
         .want = "From: " + Pad("Sys Op", 16) + " T0: " + Pad("All", 16) + " Subj:" +
                 Pad("Welcome", 18) + " Date: 02/01/94" + std::string(kMessageLineWidth - 82, ' ')},
        {.name = "user cut at 36", .got = UserListText(u), .want = std::string(36, 'N')},
        {.name = "short user",
         .got = UserListText(NewCallerRecord("Ann")),
         .want = "Ann" + std::string(33, ' ')},
        {.name = "count", .got = UserCountText(3), .want = "3 User Records"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Both kinds of slash separate folders, whatever the platform. The name may have 12 characters:
// 12345678.123 just fits, and 123456789.123 with 13 gives an empty string instead of a shortened
// name. Empty also stands for input that holds no file name, such as two dots.
TEST(AreaEditingText, StoredNamesAreLastComponentsInUpperCaseThatFitARecord) {
    struct {
        const char* text;
        const char* want;
    } cases[] = {
        {.text = "doom.zip", .want = "DOOM.ZIP"},
        {.text = "/home/op/dl/doom.zip", .want = "DOOM.ZIP"},
        {.text = "..\\..\\evil.zip", .want = "EVIL.ZIP"},
        {.text = "C:\\FILES\\A.ARJ", .want = "A.ARJ"},
        {.text = "12345678.123", .want = "12345678.123"},
        {.text = "123456789.123", .want = ""},
        {.text = "..", .want = ""},
        {.text = "", .want = ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StoredFileName(c.text), c.want) << c.text;
}

// A CR LF pair and a lone LF each become one CR, so a, CR LF, LF, b has two breaks and keeps its
// empty line. Text without a final line break does not gain one.
TEST(AreaEditingText, EditorTextBecomesOneCrALine) {
    struct {
        const char* text;
        const char* want;
    } cases[] = {
        {.text = "\r\n\r\nHi\r\n", .want = "\r\rHi\r"},
        {.text = "a\nb\n", .want = "a\rb\r"},
        {.text = "a\r\n\nb", .want = "a\r\rb"},
        {.text = "\n", .want = "\r"},
        {.text = "plain", .want = "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageBodyFromEditor(c.text), c.want) << c.text;
}

TEST(AreaEditingText, ImportedDescriptionTakesTheFirstBytesWithoutLineBreaks) {
    EXPECT_EQ(ImportedDescription("Best\r\ngame\x1A\n"), "Bestgame");
    // The text is cut to kImportDescriptionBytes before the line breaks are taken out, so the CR
    // and LF in front cost two letters. Stripping first would give two more.
    std::string longText = "\r\n" + std::string(500, 'x');
    // The two line-break bytes count towards the bytes read.
    EXPECT_EQ(ImportedDescription(longText), std::string(kImportDescriptionBytes - 2, 'x'));
}

TEST_F(AreaEditing, AddingAFileCopiesOnlyWhatIsNotAlreadyInTheArea) {
    std::filesystem::create_directories(m_dir / "area");
    std::filesystem::create_directories(m_dir / "in");
    WriteText("area/DOOM.ZIP", "in place");
    WriteText("area/lower.zip", "lower case name");
    WriteText("in/new.zip", "elsewhere");
    // The link leads from another folder to a file that is already in the area, so comparing the
    // paths as text would not be enough to see that no copy is needed.
    std::filesystem::create_symlink(m_dir / "area/DOOM.ZIP", m_dir / "in/doom.zip");
    const std::string area = Path("area");
    // A file already in the area keeps the name it has on disk, even in lower case. A copied one
    // gets its upper-case stored name, so new.zip arrives as NEW.ZIP.
    struct {
        const char* name;
        std::string source;
        bool copy;
        std::string destination;
    } cases[] = {
        {.name = "in place",
         .source = Path("area/DOOM.ZIP"),
         .copy = false,
         .destination = Path("area/DOOM.ZIP")},
        {.name = "same name other case",
         .source = Path("area/lower.zip"),
         .copy = false,
         .destination = Path("area/lower.zip")},
        {.name = "a link to it",
         .source = Path("in/doom.zip"),
         .copy = false,
         .destination = Path("area/DOOM.ZIP")},
        {.name = "elsewhere",
         .source = Path("in/new.zip"),
         .copy = true,
         .destination = Path("area/NEW.ZIP")},
    };
    for (const auto& c : cases) {
        std::optional<AddFilePlan> plan = PlanAddFile(area, c.source);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->copy, c.copy) << c.name;
        EXPECT_EQ(plan->destination, c.destination) << c.name;
    }
    // The first name does not fit a record and the second call has no area folder; neither yields
    // a plan.
    EXPECT_FALSE(PlanAddFile(area, Path("in/much-too-long-name.zip")));
    EXPECT_FALSE(PlanAddFile("", Path("in/new.zip")));

    // The time is set by hand so that the record's date can be compared exactly. The size of 8 is
    // the length of the text written above, and a missing file gives size 0 instead of an error.
    timeval times[2] = {{k1994Feb01, 0}, {k1994Feb01, 0}};
    ASSERT_EQ(::utimes(Path("area/DOOM.ZIP").c_str(), times), 0);
    FileRecord r = NewFileRecord("doom.zip", Path("area/DOOM.ZIP"));
    EXPECT_EQ(r.name, "DOOM.ZIP");
    EXPECT_EQ(r.size, 8);
    EXPECT_EQ(r.date, k1994Feb01);
    EXPECT_EQ(NewFileRecord("GONE.ZIP", Path("area/GONE.ZIP")).size, 0);
}

TEST_F(AreaEditing, EditsWriteOnlyOverTheRecordTheListShowed) {
    WriteFiles({Rec("A.ZIP"), Rec("B.ZIP"), Rec("C.ZIP")});
    std::vector<FileRecord> listed = ReadFileRecords(Files());
    FileRecord updated = listed[1];
    updated.description = "new";
    ASSERT_EQ(RewriteFileRecord(Files(), 1, listed[1], updated), EditResult::Written);
    EXPECT_EQ(ReadFileRecords(Files())[1].description, "new");
    // An edit writes over the record in place, so the file keeps its length of three records.
    EXPECT_EQ(Read("BBSFILES.DAT").size(), 3 * kFileRecordSize);

    // A pack moved C.ZIP to where B.ZIP was: the old item is stale at both places.
    ASSERT_TRUE(RemoveFileRecord(Files(), 0, Path("")));
    // B.ZIP is now at 0 and C.ZIP at 1. Place 1 therefore holds another record than the one
    // listed, place 2 is past the end, and place 0 no longer holds A.ZIP. Each of these must be
    // refused.
    EXPECT_EQ(RewriteFileRecord(Files(), 1, listed[1], updated), EditResult::Stale);
    EXPECT_EQ(RewriteFileRecord(Files(), 2, listed[2], updated), EditResult::Stale);
    EXPECT_EQ(RemoveListedFile(Files(), 0, listed[0], Path("")), EditResult::Stale);
    std::vector<FileRecord> after = ReadFileRecords(Files());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].name, "B.ZIP");
    EXPECT_EQ(after[1].name, "C.ZIP");
}

TEST_F(AreaEditing, UsersAndMessagesAreRemovedOnlyWhenStillListed) {
    ASSERT_TRUE(EnsureSysOpRecord(Files(), "Sys Op"));
    CurrentUser u;
    ASSERT_TRUE(AddUser(Files(), "Ann", u));
    ASSERT_TRUE(AddUser(Files(), "Bob", u));
    std::vector<UserRecord> users = ReadUserRecords(Files());
    // The order is Sys Op, Ann, Bob. Bob's record does not match place 1, and place 3 is past the
    // end, so both calls leave the file alone.
    EXPECT_EQ(RemoveListedUser(Files(), 1, users[2]), EditResult::Stale);
    EXPECT_EQ(RemoveListedUser(Files(), 3, users[2]), EditResult::Stale);
    ASSERT_EQ(RemoveListedUser(Files(), 1, users[1]), EditResult::Written);
    EXPECT_EQ(Read("BBSUSER.DAT").size(), 2 * kUserRecordSize);
    EXPECT_EQ(RemoveListedUser(Files(), 1, users[1]), EditResult::Stale);  // Bob is there now

    MessageHeader h = OperatorMessageHeader("Sys Op", "All", "One", k1994Feb01);
    std::optional<long> first = AppendMessage(Files(), h, "first text");
    h.subject = "Two";
    std::optional<long> second = AppendMessage(Files(), h, "second text");
    ASSERT_TRUE(first && second);
    // The header is read back from the database, as a list would have it, instead of using the one
    // passed to AppendMessage.
    MessageHeader listedSecond = ReadMessage(Files(), *second)->header;
    EXPECT_EQ(DeleteListedMessage(Files(), *first, listedSecond), EditResult::Stale);
    ASSERT_EQ(DeleteListedMessage(Files(), *first, ReadMessage(Files(), *first)->header),
              EditResult::Written);
    // The pack that follows the mark takes the text out at once.
    EXPECT_EQ(ReadText("BBSMSGS.DAT").find("first text"), std::string::npos);
    // The second message has moved to the start, so the index holds just 0. Its old position no
    // longer leads to it, and deleting by that position is stale even though the message still
    // exists.
    EXPECT_EQ(ReadMessageIndex(Files()), std::vector<int32_t>{0});
    EXPECT_EQ(DeleteListedMessage(Files(), *second, listedSecond), EditResult::Stale);
}

}  // namespace
}  // namespace ov::host
