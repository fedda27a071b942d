/*
 * Exercises the DOS-style file calls on real files in a temporary directory: handles, the DosFile
 * wrapper, wildcard searches, renames and directory changes. The fixture makes that directory both
 * the working and the program directory and maps C:\OV onto it, so DOS paths and relative names
 * reach the same files. Tests often create a file through the host and then use it through a DOS
 * name in another case, or the reverse. The working directory and the DOS base belong to the whole
 * process, so TearDown has to put them back.
 */
#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "platform/dos_path.h"

namespace ov::platform {
namespace {

class PlatformDosFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old directory must be saved before the chdir, as TearDown returns to it.
        ASSERT_EQ(::getcwd(saved, sizeof saved), saved);
        ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
        SetProgramDirectory(dir.Path());
        SetDosBaseDirectory("C:\\OV");
    }
    void TearDown() override {
        SetDosBaseDirectory("");
        // gtest runs TearDown before the fixture's members are destroyed, so the process has left
        // the temporary directory by the time dir goes.
        ASSERT_EQ(::chdir(saved), 0);
    }
    // Collects the file in pieces of up to 256 bytes until a count is not positive, so a read
    // error ends the text just as the end of the file does.
    std::string Read(const std::string& rel) {
        DosFile f = DosFile::Open(rel, DosAccess::Read);
        std::string out;
        char buf[256];
        int n;
        while ((n = f.Read(buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    test::TempDir dir;
    char saved[4096];
};

TEST_F(PlatformDosFileTest, CreateWriteSeekReadThroughADosPath) {
    dir.Write("PHONE/.keep");
    int h = DosCreate("C:\\OV\\PHONE\\ORV.PHO");
    ASSERT_GE(h, 0);
    EXPECT_EQ(DosWrite(h, "0123456789", 10), 10);
    EXPECT_EQ(DosSeek(h, 4, DosOrigin::Begin), 4);
    EXPECT_EQ(DosWrite(h, "ab", 2), 2);
    // One byte before the end of ten is offset 9. The next seek moves by 0 from there and so
    // reports the position without changing it.
    EXPECT_EQ(DosSeek(h, -1, DosOrigin::End), 9);
    EXPECT_EQ(DosSeek(h, 0, DosOrigin::Current), 9);
    EXPECT_EQ(DosClose(h), 0);
    // The two bytes written at offset 4 replace 4 and 5 and leave the rest of the digits alone.
    EXPECT_EQ(Read("phone/orv.pho"), "0123ab6789");
    EXPECT_TRUE(DosFileExists(dir / "PHONE/ORV.PHO"));
}

TEST_F(PlatformDosFileTest, CreateTruncatesTheExistingFileOfAnotherCase) {
    dir.Write("OV.LOG", "old contents");
    {
        // The inner block ends the DosFile before the contents are read back.
        DosFile f = DosFile::Create("ov.log");
        ASSERT_TRUE(f.IsOpen());
        EXPECT_EQ(f.Write("new", 3), 3);
    }
    EXPECT_EQ(Read("OV.LOG"), "new");
    // A single entry shows that ov.log was written into OV.LOG and not beside it as a second file.
    EXPECT_EQ(FindFiles("*.*").size(), 1u);
}

TEST_F(PlatformDosFileTest, FailuresAnswerMinusOne) {
    EXPECT_EQ(DosOpen("MISSING.DAT", DosAccess::Read), -1);
    EXPECT_EQ(DosOpen("C:\\OV\\NODIR\\X.DAT", DosAccess::ReadWrite), -1);
    EXPECT_EQ(DosCreate("NODIR\\X.DAT"), -1);
    // Writing SUB/F is what makes SUB a directory.
    dir.Write("SUB/F");
    EXPECT_EQ(DosOpen("SUB", DosAccess::Read), -1);  // a directory is no file
    // The buffer is null, so the bad handle has to be refused before anything is stored.
    EXPECT_EQ(DosRead(-1, nullptr, 1), -1);
    EXPECT_EQ(DosWrite(-1, "x", 1), -1);
    EXPECT_EQ(DosSeek(-1, 0, DosOrigin::Begin), -1);
    EXPECT_EQ(DosClose(-1), -1);
}

TEST_F(PlatformDosFileTest, ReadOnlyFilesOpenForReadingOnly) {
    dir.Write("BBSUSER.DAT", "record");
    // The kernel does not hold root to these mode bits, so under root the refusals below depend on
    // the DOS calls looking at the mode themselves.
    ASSERT_EQ(::chmod((dir / "BBSUSER.DAT").c_str(), 0444), 0);
    EXPECT_EQ(DosOpen("bbsuser.dat", DosAccess::ReadWrite), -1);
    EXPECT_EQ(DosOpen("bbsuser.dat", DosAccess::Write), -1);
    EXPECT_EQ(DosCreate("bbsuser.dat"), -1);
    EXPECT_EQ(Read("bbsuser.dat"), "record");
    std::vector<DosDirEntry> found = FindFiles("*.DAT");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].readOnly);
}

TEST_F(PlatformDosFileTest, DirectorySearchWithDosWildcards) {
    for (const char* n : {"PHONE/ORV.PHO", "PHONE/bbs.pho", "PHONE/NOTES", "PHONE/OLD.PHO.BAK",
                          "PHONE/A.FON", "PHONE/SUB.PHO/x"})
        dir.Write(n, "12345");
    // Joins the names in the order found and marks directories with a slash, so one string checks
    // order, count and kind together.
    auto names = [](const std::vector<DosDirEntry>& v) {
        std::string s;
        for (const auto& e : v) s += e.name + (e.directory ? "/ " : " ");
        return s;
    };
    EXPECT_EQ(names(FindFiles("C:\\OV\\PHONE\\*.PHO")), "ORV.PHO bbs.pho ");
    // Names come in byte order, which puts capitals first and bbs.pho last. SUB.PHO is a directory
    // and is left out unless the second argument is true.
    EXPECT_EQ(names(FindFiles("phone/*.*")), "A.FON NOTES OLD.PHO.BAK ORV.PHO bbs.pho ");
    EXPECT_EQ(names(FindFiles("phone\\*.")), "NOTES ");
    EXPECT_EQ(names(FindFiles("phone\\?RV.*")), "ORV.PHO ");
    EXPECT_EQ(names(FindFiles("phone\\*.pho", true)), "ORV.PHO SUB.PHO/ bbs.pho ");
    // A path that ends in a separator lists the same files as *.* would.
    EXPECT_EQ(names(FindFiles("phone\\")), "A.FON NOTES OLD.PHO.BAK ORV.PHO bbs.pho ");
    EXPECT_EQ(names(FindFiles("nowhere\\*.*")), "");
    EXPECT_EQ(FindFiles("PHONE/ORV.PHO")[0].size, 5u);
}

// Matching ignores case and must use up the whole name, so *.PHO does not take orv.phone. Two DOS
// habits are kept: *.* also matches a name without a dot, and a pattern ending in a dot matches
// only such names.
TEST(PlatformMatchDosWildcard, Table) {
    struct Row {
        const char* pattern;
        const char* name;
        bool match;
    } rows[] = {
        {.pattern = "*.PHO", .name = "orv.pho", .match = true},
        {.pattern = "*.PHO", .name = "orv.phone", .match = false},
        {.pattern = "*.*", .name = "NOEXT", .match = true},
        {.pattern = "*", .name = "a.b.c", .match = true},
        {.pattern = "*.", .name = "NOEXT", .match = true},
        {.pattern = "*.", .name = "A.B", .match = false},
        {.pattern = "??.TXT", .name = "AB.TXT", .match = true},
        {.pattern = "??.TXT", .name = "ABC.TXT", .match = false},
        {.pattern = "A*B*C", .name = "AxxBxxC", .match = true},
        {.pattern = "A*B*C", .name = "AxxBxx", .match = false},
        {.pattern = "ORV.PHO", .name = "ORV.PHO", .match = true},
        {.pattern = "*.ZIP", .name = "", .match = false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchDosWildcard(r.pattern, r.name), r.match) << r.pattern << " " << r.name;
}

TEST_F(PlatformDosFileTest, DeleteRenameAndDirectories) {
    EXPECT_TRUE(DosMakeDirectory("C:\\OV\\DNLDS\\"));
    EXPECT_FALSE(DosMakeDirectory("dnlds"));  // exists already, in any case
    EXPECT_TRUE(DosDirectoryExists("C:\\OV\\dnlds"));
    dir.Write("DNLDS/A.ZIP", "a");
    dir.Write("DNLDS/B.ZIP", "b");
    // The target exists, so the rename is refused and both files stay.
    EXPECT_FALSE(DosRename("dnlds\\a.zip", "dnlds\\b.zip"));  // would lose B.ZIP
    EXPECT_EQ(Read("DNLDS/B.ZIP"), "b");
    EXPECT_TRUE(DosRename("dnlds\\a.zip", "DNLDS\\C.ZIP"));
    // In any-case lookup the new name finds the file itself, which must not count as a target in
    // the way.
    EXPECT_TRUE(DosRename("DNLDS\\C.ZIP", "DNLDS\\c.zip"));  // case only
    EXPECT_EQ(Read("DNLDS/c.zip"), "a");
    EXPECT_FALSE(DosDelete("DNLDS"));
    EXPECT_TRUE(DosDelete("C:\\OV\\DNLDS\\B.ZIP"));
    EXPECT_FALSE(DosDelete("C:\\OV\\DNLDS\\B.ZIP"));
    EXPECT_TRUE(DosChangeDirectory("C:\\OV\\DNLDS"));
    EXPECT_EQ(DosCurrentDirectory(), dir.Path() + "/DNLDS");
    EXPECT_FALSE(DosChangeDirectory("nowhere"));
    // A failed change leaves the current directory where it was.
    EXPECT_EQ(DosCurrentDirectory(), dir.Path() + "/DNLDS");
}

TEST_F(PlatformDosFileTest, DosFileMovesAndCloses) {
    DosFile a = DosFile::Create("X.BIN");
    ASSERT_TRUE(a.IsOpen());
    EXPECT_EQ(a.Write("abc", 3), 3);
    EXPECT_EQ(a.Size(), 3);
    DosFile b = std::move(a);
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    // The handle is noted before Close so that closing it again can show, by its -1, that the
    // wrapper had really released it.
    int h = b.Handle();
    b.Close();
    EXPECT_EQ(DosClose(h), -1);
}

}  // namespace
}  // namespace ov::platform
