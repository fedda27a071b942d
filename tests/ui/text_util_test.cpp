/*
 * Checks the text helpers on paths, letter case, searching and fixed-size character fields, then
 * the file helpers on real files in a temporary directory. Tables of cases cover paths and
 * appending, where the edges matter most; single tests cover the rest. The field tests look at the
 * bytes as well as the returned text, because a field may be padded, cut or full without a
 * terminator. The file tests also check what a failed call leaves behind. The last test changes
 * the working directory of the whole process and puts it back at its end.
 */
#include <gtest/gtest.h>

#include "ui/text_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/temp_dir.h"

namespace ov::ui {
namespace {

struct PathCase {
    const char* path;
    const char* withBackslash;
    const char* namePart;
};

class TextPaths : public ::testing::TestWithParam<PathCase> {};

// Both helpers work on the text alone; none of these paths has to exist.
TEST_P(TextPaths, BackslashAndNamePart) {
    EXPECT_EQ(AddBackslash(GetParam().path), GetParam().withBackslash);
    EXPECT_EQ(FileNamePart(GetParam().path), GetParam().namePart);
}

// An empty or one-character path gets no backslash, while "C:" does, and one already there is not
// doubled. The name starts after the last backslash or colon, but a backslash in the very first
// position does not count, so "\X" is its own name part.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextPaths,
    ::testing::Values(
        PathCase{.path = "", .withBackslash = "", .namePart = ""},
        PathCase{.path = "C", .withBackslash = "C", .namePart = "C"},
        PathCase{.path = "C:", .withBackslash = "C:\\", .namePart = ""},
        PathCase{.path = "C:\\", .withBackslash = "C:\\", .namePart = ""},
        PathCase{
            .path = "C:\\OV\\ORV.PHO", .withBackslash = "C:\\OV\\ORV.PHO\\", .namePart = "ORV.PHO"},
        PathCase{.path = "\\X", .withBackslash = "\\X\\", .namePart = "\\X"},
        PathCase{.path = "a/b\\c.txt", .withBackslash = "a/b\\c.txt\\", .namePart = "c.txt"},
        PathCase{.path = "A:B", .withBackslash = "A:B\\", .namePart = "B"}));

// The characters "{" and "[" come directly after "z" and "Z", so they catch a range check that is
// off by one. The bytes above 127 must pass through unchanged.
TEST(TextUtil, LetterCaseTouchesAsciiLettersOnly) {
    EXPECT_EQ(StrUpper("abz AZ 09 \x81\xe9{"), "ABZ AZ 09 \x81\xe9{");
    EXPECT_EQ(ToLower('Q'), 'q');
    EXPECT_EQ(ToLower('['), '[');
    EXPECT_TRUE(EqualsIgnoringCase("John Doe", "JOHN doe"));
    EXPECT_FALSE(EqualsIgnoringCase("John", "John "));
}

TEST(TextUtil, TrimsAndFind) {
    EXPECT_EQ(TrimLeft("   a b "), "a b ");
    EXPECT_EQ(TrimRight("   a b  "), "   a b");
    EXPECT_EQ(TrimRight("   "), "");
    EXPECT_EQ(StrFind("UNAME", "NAME"), 1u);
    EXPECT_EQ(StrFind("UNAME", "name"), std::nullopt) << "letter case counts";
    // Unlike std::string::find, an empty search text in an empty string counts as not found.
    EXPECT_EQ(StrFind("", ""), std::nullopt);
    EXPECT_EQ(StrFind("AB", "ABC"), std::nullopt);
}

// The size is that of the whole field, terminator included, so a field of 5 holds at most 4
// characters.
struct AppendCase {
    const char* name;
    std::string before;  // the field's bytes before (NUL-padded to the size)
    size_t size;
    const char* text;
    const char* after;
};

class TextAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(TextAppend, KeepsTheFieldBounded) {
    const AppendCase& c = GetParam();
    std::string field = c.before;
    field.resize(c.size, '\0');
    // The guard lies in the same string, directly behind the span passed on, so a write past the
    // end changes it visibly.
    field += "GUARD";  // bytes past the field must not change
    EXPECT_EQ(StrAppend(std::span<char>(field.data(), c.size), c.text), c.after);
    EXPECT_EQ(std::string(field.data()), c.after) << "NUL-terminated";
    EXPECT_EQ(field.substr(c.size), "GUARD");
}

// In "partlyFits", 5 bytes leave room for 4 characters: "AB" plus "xy", with "z" dropped. In
// "fullFieldIsCut" all 6 bytes are taken and there is no terminator, so the last character gives
// way to one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextAppend,
    ::testing::Values(
        AppendCase{
            .name = "sixBytes", .before = "ABCDE", .size = 6, .text = "xyz", .after = "ABCDE"},
        AppendCase{
            .name = "nineBytes", .before = "ABCDE", .size = 9, .text = "xyz", .after = "ABCDExyz"},
        AppendCase{.name = "partlyFits", .before = "AB", .size = 5, .text = "xyz", .after = "ABxy"},
        AppendCase{
            .name = "fullFieldIsCut", .before = "ABCDEF", .size = 6, .text = "x", .after = "ABCDE"},
        AppendCase{.name = "empty", .before = "", .size = 4, .text = "", .after = ""},
        AppendCase{.name = "sizeOne", .before = "", .size = 1, .text = "abc", .after = ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextUtil, FieldCopiesPadAndStopWhereTheyShould) {
    std::array<char, 8> field;
    // The filler shows whether the copy really writes NULs up to the end of the field; leftover
    // "#" bytes would fail the comparison of all 8 bytes.
    field.fill('#');
    EXPECT_EQ(StrCopy(field, "abc"), "abc");
    EXPECT_EQ(std::string(field.data(), field.size()), std::string("abc\0\0\0\0\0", 8));
    // Three different limits end a line here: the field's 7 characters plus terminator, then the
    // carriage return, then the given maximum of 3.
    EXPECT_EQ(CopyLine(field, "line one\r\nline two", 80), "line on");
    EXPECT_EQ(CopyLine(field, "ab\rcd", 80), "ab");
    EXPECT_EQ(CopyLine(field, "abcdef", 3), "abc");
    const char full[4] = {'W', 'X', 'Y', 'Z'};  // a full field has no terminator
    // The length must come from the array's size, since searching on for a NUL would run past the
    // field.
    EXPECT_EQ(StrLen(full), 4u);
    EXPECT_EQ(FieldText(full), "WXYZ");
    // The cut is at the first dot, not the last, so both extensions go.
    EXPECT_EQ(CutExtension("ORV.MDM.BAK"), "ORV");
    EXPECT_EQ(CutExtension("README"), "README");
    EXPECT_EQ(StrChr("a:b:c", ':'), 1u);
    EXPECT_EQ(StrChr("abc", ':'), std::nullopt);
    EXPECT_EQ(FileNameOnly("C:\\OV\\X.ZIP"), "X.ZIP");
}

using ov::test::TempDir;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts directory entries without looking at their names; one too many means a temporary file was
// left behind.
bool OnlyTheseIn(const TempDir& dir, size_t count) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++n;
    return n == count;
}

TEST(TextFiles, CopyKeepsBytesModeAndTime) {
    TempDir dir;
    // Three full blocks and 17 bytes make the copy loop run several times and end on a partial
    // block.
    std::string big(3 * kCopyBlockSize + 17, '\0');
    // Since 7 is odd, the pattern goes through all 256 byte values before repeating, so NULs and
    // line ends are included.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    dir.Write("src.bin", big);
    ::chmod((dir / "src.bin").c_str(), 0750);
    // The first entry is the access time and the second the modification time.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src.bin").c_str(), old, 0), 0);
    dir.Write("dst.bin", "an older copy");

    // The destination already exists with other contents, which must be replaced completely.
    ASSERT_EQ(CopyFileWithTime(dir / "src.bin", dir / "dst.bin"), 1);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "dst.bin").c_str(), &st), 0);  // before a read moves its access time
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(Slurp(dir / "dst.bin"), big);
    EXPECT_TRUE(OnlyTheseIn(dir, 2)) << "no temporary left";
}

TEST(TextFiles, AnEmptySourceGivesAnEmptyCopy) {
    TempDir dir;
    dir.Write("empty", "");
    ASSERT_EQ(CopyFileWithTime(dir / "empty", dir / "copy"), 1);
    // Reading a missing file also gives an empty string, so the copy's existence is checked
    // separately.
    EXPECT_EQ(FileExists(dir / "copy"), 1);
    EXPECT_EQ(Slurp(dir / "copy"), "");
}

TEST(TextFiles, AFailedCopyLeavesTheOldDestination) {
    TempDir dir;
    dir.Write("dst", "keep me");
    EXPECT_EQ(CopyFileWithTime(dir / "missing", dir / "dst"), 0);
    std::filesystem::create_directory(dir / "adir");
    EXPECT_EQ(CopyFileWithTime(dir / "adir", dir / "dst"), 0) << "a directory is no source";
    dir.Write("src", "data");
    EXPECT_EQ(CopyFileWithTime(dir / "src", dir / "no/such/dir/dst"), 0);
    // A plain open for reading would hang on this FIFO, as no writer ever comes; the copy has to
    // refuse it and return.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(CopyFileWithTime(dir / "fifo", dir / "dst"), 0) << "no wait for a writer";
    std::filesystem::remove(dir / "fifo");
    EXPECT_EQ(Slurp(dir / "dst"), "keep me");
    // The three entries are "dst", "adir" and "src", the FIFO having just been removed.
    EXPECT_TRUE(OnlyTheseIn(dir, 3));
}

// The source ends before the size it had when the copy began (it was cut meanwhile),
// and a destination that takes no more bytes: both are failures, not copies.
TEST(TextFiles, ShortReadsAndWritesFailTheCopy) {
    // A pipe with its write end closed gives its 10 bytes and then end of file, which plays the
    // part of a source shorter than the 4096 bytes asked for.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::write(pipeFds[1], "0123456789", 10), 10);
    ::close(pipeFds[1]);
    TempDir dir;
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_FALSE(CopyDescriptor(pipeFds[0], out, 4096));
    ::close(pipeFds[0]);
    ::close(out);

    dir.Write("src", std::string(1000, 'x'));
    const int in = ::open((dir / "src").c_str(), O_RDONLY);
    // Linux answers each write to this device with "no space left", so the read side works and
    // only the write fails.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(CopyDescriptor(in, full, 1000));
    ::close(in);
    ::close(full);
}

TEST(TextFiles, FileExistsSeesReadOnlyFilesButNotDirectories) {
    TempDir dir;
    dir.Write("ro.flo", "x");
    ::chmod((dir / "ro.flo").c_str(), 0444);
    EXPECT_EQ(FileExists(dir / "ro.flo"), 1);
    EXPECT_EQ(FileExists(dir / "absent"), 0);
    EXPECT_EQ(FileExists(dir.Path()), 0);
    EXPECT_EQ(FileExists(""), 0);
}

TEST(TextFiles, DirectoriesAreMadeAndChangedInto) {
    TempDir dir;
    // The working directory is shared by the whole process, so later tests depend on its being
    // restored.
    const std::string before = std::filesystem::current_path().string();
    // The trailing separator is dropped; otherwise the backslash would become part of the
    // directory's name on Linux.
    EXPECT_EQ(MakeDirectory(dir / "WORK\\"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "WORK"));
    EXPECT_EQ(MakeDirectory(dir / "WORK/"), 0) << "there already";
    EXPECT_EQ(MakeDirectory(dir / "no/parent"), -1);
    EXPECT_EQ(MakeDirectory(std::string(300, 'a')), -1);

    // Success is 1 and failure 0 here, whereas MakeDirectory gives 0 and -1.
    ASSERT_EQ(ChangeDirectory(dir / "WORK"), 1);
    std::array<char, 512> buf{};
    // The system reports the directory with symbolic links resolved, so the expected path is made
    // canonical too.
    EXPECT_EQ(GetDirectory(buf), std::filesystem::canonical(dir / "WORK").string());
    // Five bytes hold the first 4 characters of the path and the terminator; a longer path is cut,
    // not refused.
    std::array<char, 5> small{};
    EXPECT_EQ(GetDirectory(small), std::filesystem::current_path().string().substr(0, 4));
    EXPECT_EQ(ChangeDirectory(dir / "absent"), 0);
    EXPECT_EQ(ChangeDirectory(std::string(128, 'a')), 0);
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace ov::ui
