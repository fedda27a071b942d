/*
 * Checks how stored DOS paths become host paths and how names from outside are cut down to one
 * plain file name. ResolveDosPath maps the base C:\OV to the program directory, drops other drives
 * and finds existing names in any case. PlainFileName keeps the last part of a path and cleans it,
 * and PathInside puts that result behind a directory. The path tests share a fixture that creates
 * the files and sets the working directory, program directory and base, while the name tests need
 * no files.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/temp_dir.h"

namespace ov::platform {
namespace {

class PlatformDosPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("OV.PRM");
        dir.Write("PHONE/ORV.PHO");
        dir.Write("scripts/login.scr");
        // This has to come before the chdir, or TearDown would have no way back to the original
        // directory.
        ASSERT_EQ(::getcwd(saved, sizeof saved), saved);
        ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
        SetProgramDirectory(dir.Path());
        SetDosBaseDirectory("C:\\OV");
    }
    void TearDown() override {
        // The base outlives the fixture object, so it is reset for the tests that follow.
        SetDosBaseDirectory("");
        ASSERT_EQ(::chdir(saved), 0);
    }
    test::TempDir dir;
    char saved[4096];
};

TEST_F(PlatformDosPathTest, StoredPathsResolveUnderTheProgramDirectory) {
    // For C:\OV\PHONE\ORV.PHO the base is taken off and /PHONE/ORV.PHO is added to the program
    // directory. The base matches only whole path parts, so C:\OVX stays OVX. A path with a
    // leading backslash but no drive is still compared with the base.
    struct Row {
        const char* text;
        std::string expected;  // relative to the program directory unless absolute
    } rows[] = {
        {.text = "C:\\OV\\PHONE\\ORV.PHO", .expected = "/PHONE/ORV.PHO"},
        {.text = "c:\\ov\\phone\\orv.pho",
         .expected = "/PHONE/ORV.PHO"},  // existing names found in any case
        {.text = "C:\\OV\\SCRIPTS\\LOGIN.SCR", .expected = "/scripts/login.scr"},
        {.text = "C:/OV/ov.prm", .expected = "/OV.PRM"},
        {.text = "C:\\OV\\CAPTURE\\",
         .expected = "/CAPTURE/"},  // missing names keep their spelling
        {.text = "C:\\OV\\PHONE\\NEW.PHO", .expected = "/PHONE/NEW.PHO"},
        {.text = "C:\\OVX\\F.TXT", .expected = "/OVX/F.TXT"},  // not under the base: drive dropped
        {.text = "D:\\GAMES\\X.ZIP", .expected = "/GAMES/X.ZIP"},
        {.text = "D:\\OV\\PHONE", .expected = "/OV/PHONE"},  // the base lies on C:
        {.text = "\\TEMP\\A.TMP", .expected = "/TEMP/A.TMP"},
        {.text = "\\OV\\phone\\ORV.PHO", .expected = "/PHONE/ORV.PHO"},
        {.text = "C:\\", .expected = "/"},
        {.text = "C:", .expected = ""},
        {.text = "C:\\OV", .expected = ""},
        {.text = "C:\\\\OV\\\\PHONE\\\\ORV.PHO",
         .expected = "/PHONE/ORV.PHO"},  // doubled separators
    };
    for (const Row& r : rows) EXPECT_EQ(ResolveDosPath(r.text), dir.Path() + r.expected) << r.text;
}

TEST_F(PlatformDosPathTest, RelativeAndHostPaths) {
    // A relative path stays relative, and only the case of its existing parts is corrected, looked
    // up from the working directory.
    EXPECT_EQ(ResolveDosPath("phone\\orv.pho"), "PHONE/ORV.PHO");
    EXPECT_EQ(ResolveDosPath("Scripts/LOGIN.SCR"), "scripts/login.scr");
    EXPECT_EQ(ResolveDosPath("ov.prm"), "OV.PRM");
    // The missing directory none stops the lookup, so ov.prm keeps its spelling although OV.PRM
    // exists one level up.
    EXPECT_EQ(ResolveDosPath("none/ov.prm"), "none/ov.prm");
    // A full host path is not placed under the program directory a second time, yet its parts are
    // still matched in any case.
    EXPECT_EQ(ResolveDosPath(dir.Path() + "/phone/orv.pho"), dir.Path() + "/PHONE/ORV.PHO");
    EXPECT_EQ(ResolveDosPath(""), "");
}

TEST_F(PlatformDosPathTest, WithoutABaseEveryDrivePathDropsOnlyTheDrive) {
    SetDosBaseDirectory("");
    // The OV part now stays in the result, where the fixture's base would have removed it.
    EXPECT_EQ(ResolveDosPath("C:\\OV\\PHONE\\ORV.PHO"), dir.Path() + "/OV/PHONE/ORV.PHO");
    EXPECT_EQ(ResolveDosPath("C:\\PHONE\\ORV.PHO"), dir.Path() + "/PHONE/ORV.PHO");
}

TEST_F(PlatformDosPathTest, AnExactNameWinsOverOneOfAnotherCase) {
    // The fixture already made ORV.PHO, so the directory now holds two names that differ only in
    // case. This needs a case-sensitive file system.
    dir.Write("PHONE/orv.pho", "lower");
    EXPECT_EQ(ResolveDosPath("C:\\OV\\PHONE\\orv.pho"), dir.Path() + "/PHONE/orv.pho");
    EXPECT_EQ(ResolveDosPath("C:\\OV\\PHONE\\ORV.PHO"), dir.Path() + "/PHONE/ORV.PHO");
    // Neither spelling given: the choice does not depend on directory order.
    EXPECT_EQ(ResolveDosPath("C:\\OV\\PHONE\\Orv.Pho"), dir.Path() + "/PHONE/ORV.PHO");
}

TEST(PlatformPlainFileName, HostileNamesBecomePlainNames) {
    // The part after the last slash, backslash or colon is kept. Control characters vanish, outer
    // spaces and trailing dots are trimmed, and each of * ? < > | and the double quote becomes an
    // underscore. Device names such as CON get an underscore in front, even with an extension, but
    // COM0 and COM10 do not. An empty result means that no usable name was left.
    struct Row {
        // A std::string can hold the NUL inside the nine bytes of the evil name, where a C string
        // would end.
        std::string outside;
        std::string plain;
    } rows[] = {
        {.outside = "ORV.ZIP", .plain = "ORV.ZIP"},
        {.outside = "../../etc/passwd", .plain = "passwd"},
        {.outside = "..\\..\\WINDOWS\\WIN.INI", .plain = "WIN.INI"},
        {.outside = "C:\\DOS\\COMMAND.COM", .plain = "COMMAND.COM"},
        {.outside = "C:AUTOEXEC.BAT", .plain = "AUTOEXEC.BAT"},
        {.outside = "/etc/shadow", .plain = "shadow"},
        {.outside = "dir/sub/", .plain = ""},
        {.outside = "..", .plain = ""},
        {.outside = ".", .plain = ""},
        {.outside = "....", .plain = ""},
        {.outside = "", .plain = ""},
        {.outside = "C:", .plain = ""},
        {.outside = "\\", .plain = ""},
        {.outside = "CON", .plain = "_CON"},
        {.outside = "con.txt", .plain = "_con.txt"},
        {.outside = "Nul ", .plain = "_Nul"},
        {.outside = "aux.c", .plain = "_aux.c"},
        {.outside = "PRN.", .plain = "_PRN"},
        {.outside = "COM1", .plain = "_COM1"},
        {.outside = "lpt9.doc", .plain = "_lpt9.doc"},
        {.outside = "CLOCK$", .plain = "_CLOCK$"},
        {.outside = "COM10", .plain = "COM10"},
        {.outside = "COM0", .plain = "COM0"},
        {.outside = "CONSOLE.TXT", .plain = "CONSOLE.TXT"},
        {.outside = std::string("a\x01"
                                "b\x1b[2Jc\x7f.txt"),
         .plain = "ab[2Jc.txt"},
        {.outside = std::string("evil\0.txt", 9), .plain = "evil.txt"},
        {.outside = "file.txt...", .plain = "file.txt"},
        {.outside = "  spaced name.txt  ", .plain = "spaced name.txt"},
        {.outside = "x*?<>|\".txt", .plain = "x______.txt"},
        {.outside = "\x80\x81\xB0.TXT", .plain = "\x80\x81\xB0.TXT"},
        {.outside = ".profile", .plain = ".profile"},
        {.outside = std::string(300, 'A'), .plain = std::string(255, 'A')},
        {.outside = "../" + std::string(300, '.'), .plain = ""},
    };
    for (const Row& r : rows) EXPECT_EQ(PlainFileName(r.outside), r.plain) << r.outside;
}

// Tests properties instead of exact results. The last name turns into two dots once its newlines
// are removed, so the check for dots has to work on the name after that removal.
TEST(PlatformPlainFileName, NeverLeavesItsDirectory) {
    const char* names[] = {"../x",        "..\\..\\x", "/abs",
                           "C:\\x",       "a/../../b", "..",
                           "./..",        "x/..",      "\\\\server\\share\\f",
                           "D:..\\..\\f", "\n..\n"};
    for (const char* n : names) {
        std::string p = PlainFileName(n);
        EXPECT_EQ(p.find_first_of("/\\:"), std::string::npos) << n;
        EXPECT_NE(p, "..") << n;
        EXPECT_NE(p, ".") << n;
    }
}

TEST(PlatformPathInside, JoinsOnlyPlainNames) {
    // The outside path is first reduced to passwd and then joined, so its parent steps have no
    // effect.
    EXPECT_EQ(PathInside("/dl", "../../etc/passwd"), "/dl/passwd");
    EXPECT_EQ(PathInside("/dl/", "C:\\X\\Y.ZIP"), "/dl/Y.ZIP");
    // With no plain name left the answer is empty, not the directory itself, so a caller can tell
    // that there is nothing to open.
    EXPECT_EQ(PathInside("/dl", ".."), "");
    // An empty directory adds no slash, which would have made the name absolute.
    EXPECT_EQ(PathInside("", "a.txt"), "a.txt");
}

}  // namespace
}  // namespace ov::platform
