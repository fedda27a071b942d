/*
 * Tests the host's file, area and message-area databases by writing record files and text into a
 * test directory, calling the library and reading back what is on the disk. The fixture builds
 * database images and uploaded files. The import tests feed a receive log (recv.log) and a
 * description text (udesc.tmp) to ImportUploads and compare the stored records. Other tests cover
 * lookup, packing, editing by index and the choice of upload directory. Areas are made before
 * their paths are changed, because those tests edit area 0 in place.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <array>
#include <string>
#include <vector>

#include "host/file_base.h"
#include "host_fixture.h"

namespace ov::host {
namespace {

using testing::HostDirTest;

// Shared by the tests below. uploads carries no trailing slash, so tests that store it as an area
// path add one themselves where they want it.
class HostFileBase : public HostDirTest {
protected:
    // The base class goes first, since Path and the directory made here depend on its test
    // directory.
    void SetUp() override {
        HostDirTest::SetUp();
        uploads = Path("up");
        std::filesystem::create_directory(uploads);
    }
    // An empty name stands for a removed record. The date keeps the FileRecord default, and size
    // is 1 unless a test gives another.
    static FileRecord Rec(const std::string& name, const std::string& desc = "", int32_t size = 1) {
        FileRecord r;
        r.name = name;
        r.description = desc;
        r.size = size;
        return r;
    }
    // Writes the whole database as fixed-size images one after another, so a record's position in
    // the list is its index in the file.
    void WriteFiles(const std::vector<FileRecord>& records) {
        std::vector<uint8_t> bytes;
        for (const FileRecord& r : records) {
            std::array<uint8_t, kFileRecordSize> image{};
            EncodeFile(r, image);
            // A name with a leading blank is the second form of removed record. The blank is put
            // into the image by hand, so it is there whatever EncodeFile makes of such a name.
            if (!r.name.empty() && r.name.front() == ' ') image[3] = ' ';
            bytes.insert(bytes.end(), image.begin(), image.end());
        }
        Write("BBSFILES.DAT", bytes);
    }
    // Reads from the disk again, so a test compares what was really written and not a copy in
    // memory.
    std::vector<FileRecord> Stored() { return ReadFileRecords(Files()); }
    // Makes a received file of a known size and modification time. The ASSERT leaves only this
    // helper when it fails; the calling test is marked failed but runs on.
    void Upload(const std::string& name, size_t size, time_t mtime) {
        std::string path = uploads + "/" + name;
        WriteText("up/" + name, std::string(size, 'u'));
        timeval times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }
    // The size stands twice, right after the label and as the last number; the fields between are
    // fixed. A test can thus give the log a size that differs from the file's.
    static std::string LogEntry(const std::string& name, long size) {
        return "\r\nFILENAME: " + name + "\r\nFILESIZE: " + std::to_string(size) +
               " 14762245322 100644 0 1 " + std::to_string(size);
    }
    std::string uploads;
};

// Removed records still take up an index: the two at the front make doom.zip number 2 and
// DOOM2.ZIP number 3. An empty search name must not match the removed record whose name is empty,
// and DOOM must not match as a prefix.
TEST_F(HostFileBase, FindFileMatchesWholeNamesIgnoringCaseAndSkipsRemovedRecords) {
    WriteFiles({Rec(""), Rec(" HIDDEN.ZIP"), Rec("doom.zip"), Rec("DOOM2.ZIP")});
    struct {
        const char* name;
        long index;
    } cases[] = {{"DOOM.ZIP", 2}, {"Doom.Zip", 2},    {"doom2.zip", 3},
                 {"DOOM", -1},    {"HIDDEN.ZIP", -1}, {"", -1}};
    for (auto c : cases) {
        auto found = FindFile(Files(), c.name);
        EXPECT_EQ(found ? found->index : -1, c.index) << c.name;
    }
    // With no database file the lookup finds nothing, just as for an unknown name.
    std::filesystem::remove(Path("BBSFILES.DAT"));
    EXPECT_FALSE(FindFile(Files(), "DOOM.ZIP"));
}

TEST_F(HostFileBase, PackFilesDropsRemovedRecordsUpperCasesAndFillsDescriptions) {
    WriteFiles({Rec("a.zip", "first"), Rec(""), Rec(" B.ZIP", "blank"), Rec("c.arj")});
    std::vector<uint8_t> file = Read("BBSFILES.DAT");
    file.resize(file.size() + 300, 0x41);  // a partial record at the end
    Write("BBSFILES.DAT", file);
    // Of four records two go, the empty name and the leading blank, so c.arj moves from index 3 to
    // index 1. Indexes taken before a pack are not valid after it.
    ASSERT_TRUE(PackFiles(Files(), uploads));
    std::vector<FileRecord> after = Stored();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].name, "A.ZIP");
    EXPECT_EQ(after[0].description, "first");
    EXPECT_EQ(after[1].name, "C.ARJ");
    EXPECT_EQ(after[1].description, "No description");
    // Exactly two records long, which shows that the 300 stray bytes are gone too.
    EXPECT_EQ(Read("BBSFILES.DAT").size(), 2 * kFileRecordSize);
    EXPECT_TRUE(Exists("BBSFAREA.DAT"));
    EXPECT_FALSE(Exists("BBSFILES.TMP"));
}

// A missing database is no failure: the pack returns true, makes no empty BBSFILES.DAT, and still
// sets up the first area.
TEST_F(HostFileBase, PackFilesOfAMissingDatabaseCreatesOnlyTheAreas) {
    ASSERT_TRUE(PackFiles(Files(), uploads));
    EXPECT_FALSE(Exists("BBSFILES.DAT"));
    // The area already exists by now, so the directory given here must not replace the one that
    // PackFiles stored.
    auto area = FirstFileArea(Files(), "ignored");
    ASSERT_TRUE(area);
    EXPECT_EQ(area->name, "File Area # 1");
    EXPECT_EQ(area->filesPath, uploads);
    EXPECT_EQ(area->uploadPath, uploads);
}

// One import: the two texts as they lie on the disk, and the records wanted in stored order. The
// length of expected is also the count ImportUploads must return; an empty description means none
// was matched.
struct ImportCase {
    const char* name;
    std::string udesc;
    std::string log;
    std::vector<std::pair<std::string, std::string>> expected;  // name, description
};

// Adds only WithParamInterface, because the fixture already derives from testing::Test and
// TestWithParam would bring in that base a second time.
class HostImport : public HostFileBase, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(HostImport, TakesNamesFromTheLogAndDescriptionsFromExactEntries) {
    WriteText("udesc.tmp", GetParam().udesc);
    WriteText("recv.log", GetParam().log);
    ASSERT_TRUE(EnsureFileAreas(Files(), uploads));
    EXPECT_EQ(ImportUploads(Files(), uploads), static_cast<int>(GetParam().expected.size()));
    // The size is checked before the loop, so that indexing expected by got's positions stays in
    // range.
    std::vector<FileRecord> got = Stored();
    ASSERT_EQ(got.size(), GetParam().expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, GetParam().expected[i].first);
        EXPECT_EQ(got[i].description, GetParam().expected[i].second) << got[i].name;
    }
}

// The byte 0x01 ends a description; line breaks inside it do not, as the control_bytes_dropped
// case shows.
std::string Entry(const std::string& name, const std::string& desc) {
    return "\r\nFILENAME: " + name + "\r\nFILEDESC: " + desc + "\x01";
}
std::string Log(std::initializer_list<std::string> names) {
    std::string s;
    for (const auto& n : names) s += "\r\nFILENAME: " + n + "\r\nFILESIZE: 10 0 0 0 1 10";
    return s;
}
// For n = 600 this gives 24,380 bytes and ManyLog 26,890, both well beyond the buffer sizes that
// the long_texts case names.
std::string ManyEntries(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += Entry("F" + std::to_string(i) + ".TXT", "file " + std::to_string(i));
    return s;
}
// Must use the same names, texts and order as ManyEntries and ManyLog; change the three together.
std::vector<std::pair<std::string, std::string>> ManyExpected(int n) {
    std::vector<std::pair<std::string, std::string>> v;
    for (int i = 0; i < n; ++i)
        v.push_back({"F" + std::to_string(i) + ".TXT", "file " + std::to_string(i)});
    return v;
}
std::string ManyLog(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Log({"F" + std::to_string(i) + ".TXT"});
    return s;
}

// The log decides which files are recorded, and udesc.tmp only adds text to them: B.ZIP, described
// but not logged, gets no record. Limits are met in two ways. A description of 450 characters is
// cut to 449, while a name too long for the record is skipped whole and the next one, OK.TXT,
// still comes in. A log name with directories keeps its last part only, and a log entry without a
// size label counts for nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostImport,
    ::testing::Values(ImportCase{.name = "described",
                                 .udesc = Entry("A.ZIP", "An archive"),
                                 .log = Log({"A.ZIP"}),
                                 .expected = {{"A.ZIP", "An archive"}}},
                      ImportCase{.name = "not_named_before",
                                 .udesc = Entry("B.ZIP", "bee"),
                                 .log = Log({"A.ZIP"}),
                                 .expected = {{"A.ZIP", ""}}},
                      // "FILENAME: A.ZIP" is also the start of "FILENAME: A.ZIPX".
                      ImportCase{.name = "longer_name_is_another",
                                 .udesc = Entry("A.ZIPX", "wrong") + "\r\nFILENAME: A.ZIP",
                                 .log = Log({"A.ZIP"}),
                                 .expected = {{"A.ZIP", ""}}},
                      // A description belongs to the name entry directly before it.
                      ImportCase{.name = "next_entry_description",
                                 .udesc = "\r\nFILENAME: A.ZIP" + Entry("B.ZIP", "bee"),
                                 .log = Log({"A.ZIP", "B.ZIP"}),
                                 .expected = {{"A.ZIP", ""}, {"B.ZIP", "bee"}}},
                      ImportCase{.name = "lower_case_log_name",
                                 .udesc = Entry("C.TXT", "see"),
                                 .log = Log({"c.txt"}),
                                 .expected = {{"C.TXT", "see"}}},
                      ImportCase{.name = "description_of_450",
                                 .udesc = Entry("D.TXT", std::string(450, 'x')),
                                 .log = Log({"D.TXT"}),
                                 .expected = {{"D.TXT", std::string(449, 'x')}}},
                      ImportCase{.name = "control_bytes_dropped",
                                 .udesc = Entry("E.TXT", "a\x1b[2Jb\r\nc"),
                                 .log = Log({"E.TXT"}),
                                 .expected = {{"E.TXT", "a[2Jbc"}}},
                      ImportCase{.name = "path_in_the_log",
                                 .udesc = "",
                                 .log = Log({"../../etc/PASSWD"}),
                                 .expected = {{"PASSWD", ""}}},
                      ImportCase{.name = "too_long_for_the_record",
                                 .udesc = "",
                                 .log = Log({"AVERYLONGNAME.TXT", "OK.TXT"}),
                                 .expected = {{"OK.TXT", ""}}},
                      ImportCase{.name = "no_size_label",
                                 .udesc = "",
                                 .log = "\r\nFILENAME: A.ZIP\r\n",
                                 .expected = {}},
                      // Both texts are read whole, past the old 10,240 and 1,024 byte buffers.
                      ImportCase{.name = "long_texts",
                                 .udesc = ManyEntries(600),
                                 .log = ManyLog(600),
                                 .expected = ManyExpected(600)}),
    [](const auto& info) { return std::string(info.param.name); });

// Uploads land in the area's upload path, never among the files on offer.
struct UploadDirCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* uploadPath;  // as stored in the area; "@link" a link to the files path
    const char* expected;    // under the test directory
};

class HostUploadDir : public HostFileBase, public ::testing::WithParamInterface<UploadDirCase> {};

TEST_P(HostUploadDir, NeverTheFilesPath) {
    const UploadDirCase& c = GetParam();
    std::filesystem::create_directory(Path("offer"));
    // A second name for the offer directory, which comparing path texts alone would not recognise
    // as the same place.
    std::filesystem::create_directory_symlink(Path("offer"), Path("link"));
    ASSERT_TRUE(EnsureFileAreas(Files(), Path("offer") + "/"));
    FileAreaRecord area = ReadFileAreas(Files()).at(0);
    // The empty case skips Path, so that the stored field is really empty and not a path to the
    // test directory.
    area.uploadPath = *c.uploadPath == '\0' ? std::string() : Path(c.uploadPath);
    ASSERT_TRUE(WriteFileArea(Files(), 0, area));
    // Normalising works on the text only: it folds dots and doubled slashes but follows no link
    // and keeps a trailing slash. A result of link/ would therefore still fail against UPLOADS.
    EXPECT_EQ(std::filesystem::path(UploadDirectory(Files(), "")).lexically_normal(),
              std::filesystem::path(Path(c.expected)).lexically_normal());
}

// The first two paths are accepted as stored, even later/, which does not exist yet. The other
// five are empty or lead to the files path in some spelling, and fall back to UPLOADS.
INSTANTIATE_TEST_SUITE_P(Cases, HostUploadDir,
                         ::testing::Values(UploadDirCase{"its_own", "up/", "up/"},
                                           UploadDirCase{"not_yet_made", "later/", "later/"},
                                           UploadDirCase{"empty", "", "UPLOADS"},
                                           UploadDirCase{"the_files_path", "offer/", "UPLOADS"},
                                           UploadDirCase{"no_trailing_slash", "offer", "UPLOADS"},
                                           UploadDirCase{"dotted", "up/../offer/", "UPLOADS"},
                                           UploadDirCase{"a_link_to_it", "link/", "UPLOADS"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFileBase, ImportTakesSizeAndDateFromTheReceivedFile) {
    ASSERT_TRUE(EnsureFileAreas(Files(), Path("offer") + "/"));
    FileAreaRecord area = ReadFileAreas(Files()).at(0);
    // A new area gets the given directory as its upload path, here the files path, so a separate
    // one is set before anything is imported.
    area.uploadPath = uploads + "/";
    ASSERT_TRUE(WriteFileArea(Files(), 0, area));
    Upload("GOT.ZIP", 1234, 760060800);
    WriteText("udesc.tmp", "");
    // The log claims 99 bytes for GOT.ZIP, whose file has 1234, so the stored size tells which
    // source was used. GONE.ZIP has no file; it keeps the log's 77 and a date of 0.
    WriteText("recv.log", LogEntry("GOT.ZIP", 99) + LogEntry("GONE.ZIP", 77));
    ASSERT_EQ(ImportUploads(Files(), uploads), 2);
    std::vector<FileRecord> got = Stored();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size, 1234);
    EXPECT_EQ(got[0].date, 760060800u);
    EXPECT_EQ(got[1].size, 77) << "not in the upload path: the log's size";
    EXPECT_EQ(got[1].date, 0u);
}

// An imported upload is found where it was received, even with a file of its name
// among the files on offer, and keeps that place through a pack and an edit; the
// operator's records are in the files path.
TEST_F(HostFileBase, AnUploadIsFoundWhereItWasReceived) {
    std::filesystem::create_directory(Path("offer"));
    ASSERT_TRUE(EnsureFileAreas(Files(), Path("offer") + "/"));
    FileAreaRecord area = ReadFileAreas(Files()).at(0);
    area.uploadPath = uploads + "/";
    ASSERT_TRUE(WriteFileArea(Files(), 0, area));
    WriteFiles({Rec("OFFERED.ZIP")});
    WriteText("offer/OFFERED.ZIP", "offered");
    // A decoy: a lookup that tried the files path first would return this file in place of the
    // upload.
    WriteText("offer/GOT.ZIP", "the operator's own, not listed");
    Upload("got.zip", 5, 760060800);
    WriteText("udesc.tmp", "");
    WriteText("recv.log", LogEntry("got.zip", 5));
    ASSERT_EQ(ImportUploads(Files(), uploads), 1);
    // The areas exist already, so the empty directory argument has nothing to fill in.
    ASSERT_TRUE(PackFiles(Files(), ""));
    std::optional<FoundFile> edited = FindFile(Files(), "GOT.ZIP");
    ASSERT_TRUE(edited);
    edited->record.description = "edited";
    // Writes back the record as it was read with one field changed, so whatever ties it to the
    // upload path has to survive both decoding and encoding.
    ASSERT_TRUE(WriteFileRecord(Files(), edited->index, edited->record));
    // The lookup uses upper case, but the path must end in got.zip as on the disk. Both pairs have
    // to deduce to the same type, const char* and std::string, or the braced list does not
    // compile.
    for (const auto& [name, dir] : {std::pair{"GOT.ZIP", uploads + "/got.zip"},
                                    std::pair{"OFFERED.ZIP", Path("offer") + "/OFFERED.ZIP"}}) {
        std::optional<FoundFile> found = FindFile(Files(), name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(std::filesystem::path(FilePathOf(Files(), found->record, "")).lexically_normal(),
                  std::filesystem::path(dir).lexically_normal())
            << name;
    }
}

// With either text absent nothing is imported and no database appears. A name already listed keeps
// its old description and is left out of the returned count, so two logged names give 1.
TEST_F(HostFileBase, ImportNeedsBothTextsAndSkipsNamesAlreadyListed) {
    WriteText("recv.log", Log({"A.ZIP"}));
    EXPECT_EQ(ImportUploads(Files(), uploads), 0) << "no udesc.tmp";
    EXPECT_FALSE(Exists("BBSFILES.DAT"));

    WriteFiles({Rec("A.ZIP", "old")});
    WriteText("udesc.tmp", Entry("A.ZIP", "new") + Entry("B.ZIP", "bee"));
    WriteText("recv.log", Log({"A.ZIP", "B.ZIP"}));
    EXPECT_EQ(ImportUploads(Files(), uploads), 1);
    std::vector<FileRecord> got = Stored();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].description, "old");
    EXPECT_EQ(got[1].name, "B.ZIP");
}

TEST_F(HostFileBase, RecordsByIndex) {
    WriteFiles({Rec("A.ZIP"), Rec("B.ZIP")});
    FileRecord b = *ReadFileRecord(Files(), 1);
    b.description = "changed";
    ASSERT_TRUE(WriteFileRecord(Files(), 1, b));
    EXPECT_EQ(ReadFileRecord(Files(), 1)->description, "changed");
    // Two records have indexes 0 and 1, so reading at the count itself gives nothing.
    EXPECT_FALSE(ReadFileRecord(Files(), 2));
    EXPECT_FALSE(WriteFileRecord(Files(), 3, b)) << "no gap past the end";
    ASSERT_TRUE(AppendFileRecord(Files(), Rec("C.ZIP")));
    // Two records plus the appended one: the refused write at index 3 has not lengthened the file.
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(HostFileBase, MessageAreasStartWithTheSysOpArea) {
    ASSERT_TRUE(EnsureMessageAreas(Files()));
    std::vector<uint8_t> b = Read("BBSMAREA.DAT");
    // Stops the test on a wrong length before the fixed 256-byte span below is laid over the data.
    ASSERT_EQ(b.size(), kMessageAreaRecordSize);
    EXPECT_EQ(DecodeMessageArea(std::span<const uint8_t, 256>(b.data(), 256)).name,
              "Coments to SysOp");
}

}  // namespace
}  // namespace ov::host

namespace ov::host {
namespace {

// An index equal to the count is refused. Removing the last record empties the file but does not
// delete it, unlike the case of a database that was never made.
TEST_F(HostFileBase, RemovingTheOnlyFileLeavesAnEmptyDatabase) {
    WriteFiles({Rec("ONLY.ZIP")});
    EXPECT_FALSE(RemoveFileRecord(Files(), 1, uploads));
    ASSERT_TRUE(RemoveFileRecord(Files(), 0, uploads));
    EXPECT_TRUE(Exists("BBSFILES.DAT"));
    EXPECT_TRUE(Read("BBSFILES.DAT").empty());
}

TEST_F(HostFileBase, AreasAreEditedInPlace) {
    ASSERT_TRUE(EnsureFileAreas(Files(), uploads));
    FileAreaRecord area = ReadFileAreas(Files()).at(0);
    area.name = "Uploads";
    ASSERT_TRUE(WriteFileArea(Files(), 0, area));
    ASSERT_TRUE(WriteFileArea(Files(), 1, area)) << "one past the end adds an area";
    // With two areas now stored, index 2 would be the next free place; 5 would leave a gap and is
    // refused.
    EXPECT_FALSE(WriteFileArea(Files(), 5, area));
    std::vector<FileAreaRecord> areas = ReadFileAreas(Files());
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].name, "Uploads");
    // Renaming the area must leave its other fields as they were.
    EXPECT_EQ(areas[0].uploadPath, uploads);

    ASSERT_TRUE(EnsureMessageAreas(Files()));
    MessageAreaRecord m = ReadMessageAreas(Files()).at(0);
    // A DOS path has to come back exactly as given, with no change of its backslash or drive
    // letter.
    m.path = "C:\\MSGS";
    ASSERT_TRUE(WriteMessageArea(Files(), 0, m));
    EXPECT_EQ(ReadMessageAreas(Files()).at(0).path, "C:\\MSGS");
}

}  // namespace
}  // namespace ov::host
