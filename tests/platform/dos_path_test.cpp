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
        ASSERT_EQ(::getcwd(saved, sizeof saved), saved);
        ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
        SetProgramDirectory(dir.Path());
        SetDosBaseDirectory("C:\\OV");
    }
    void TearDown() override {
        SetDosBaseDirectory("");
        ASSERT_EQ(::chdir(saved), 0);
    }
    test::TempDir dir;
    char saved[4096];
};

TEST_F(PlatformDosPathTest, StoredPathsResolveUnderTheProgramDirectory) {
    struct Row {
        const char* text;
        std::string expected;  // relative to the program directory unless absolute
    } rows[] = {
        {"C:\\OV\\PHONE\\ORV.PHO", "/PHONE/ORV.PHO"},
        {"c:\\ov\\phone\\orv.pho", "/PHONE/ORV.PHO"},  // existing names found in any case
        {"C:\\OV\\SCRIPTS\\LOGIN.SCR", "/scripts/login.scr"},
        {"C:/OV/ov.prm", "/OV.PRM"},
        {"C:\\OV\\CAPTURE\\", "/CAPTURE/"},  // missing names keep their spelling
        {"C:\\OV\\PHONE\\NEW.PHO", "/PHONE/NEW.PHO"},
        {"C:\\OVX\\F.TXT", "/OVX/F.TXT"},  // not under the base: drive dropped
        {"D:\\GAMES\\X.ZIP", "/GAMES/X.ZIP"},
        {"D:\\OV\\PHONE", "/OV/PHONE"},  // the base lies on C:
        {"\\TEMP\\A.TMP", "/TEMP/A.TMP"},
        {"\\OV\\phone\\ORV.PHO", "/PHONE/ORV.PHO"},
        {"C:\\", "/"},
        {"C:", ""},
        {"C:\\OV", ""},
        {"C:\\\\OV\\\\PHONE\\\\ORV.PHO", "/PHONE/ORV.PHO"},  // doubled separators
    };
    for (const Row& r : rows) EXPECT_EQ(ResolveDosPath(r.text), dir.Path() + r.expected) << r.text;
}

TEST_F(PlatformDosPathTest, RelativeAndHostPaths) {
    EXPECT_EQ(ResolveDosPath("phone\\orv.pho"), "PHONE/ORV.PHO");
    EXPECT_EQ(ResolveDosPath("Scripts/LOGIN.SCR"), "scripts/login.scr");
    EXPECT_EQ(ResolveDosPath("ov.prm"), "OV.PRM");
    EXPECT_EQ(ResolveDosPath("none/ov.prm"), "none/ov.prm");
    EXPECT_EQ(ResolveDosPath(dir.Path() + "/phone/orv.pho"), dir.Path() + "/PHONE/ORV.PHO");
    EXPECT_EQ(ResolveDosPath(""), "");
}

TEST_F(PlatformDosPathTest, WithoutABaseEveryDrivePathDropsOnlyTheDrive) {
    SetDosBaseDirectory("");
    EXPECT_EQ(ResolveDosPath("C:\\OV\\PHONE\\ORV.PHO"), dir.Path() + "/OV/PHONE/ORV.PHO");
    EXPECT_EQ(ResolveDosPath("C:\\PHONE\\ORV.PHO"), dir.Path() + "/PHONE/ORV.PHO");
}

TEST_F(PlatformDosPathTest, AnExactNameWinsOverOneOfAnotherCase) {
    dir.Write("PHONE/orv.pho", "lower");
    EXPECT_EQ(ResolveDosPath("C:\\OV\\PHONE\\orv.pho"), dir.Path() + "/PHONE/orv.pho");
    EXPECT_EQ(ResolveDosPath("C:\\OV\\PHONE\\ORV.PHO"), dir.Path() + "/PHONE/ORV.PHO");
    // Neither spelling given: the choice does not depend on directory order.
    EXPECT_EQ(ResolveDosPath("C:\\OV\\PHONE\\Orv.Pho"), dir.Path() + "/PHONE/ORV.PHO");
}

TEST(PlatformPlainFileName, HostileNamesBecomePlainNames) {
    struct Row {
        std::string outside;
        std::string plain;
    } rows[] = {
        {"ORV.ZIP", "ORV.ZIP"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\WINDOWS\\WIN.INI", "WIN.INI"},
        {"C:\\DOS\\COMMAND.COM", "COMMAND.COM"},
        {"C:AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {"/etc/shadow", "shadow"},
        {"dir/sub/", ""},
        {"..", ""},
        {".", ""},
        {"....", ""},
        {"", ""},
        {"C:", ""},
        {"\\", ""},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Nul ", "_Nul"},
        {"aux.c", "_aux.c"},
        {"PRN.", "_PRN"},
        {"COM1", "_COM1"},
        {"lpt9.doc", "_lpt9.doc"},
        {"CLOCK$", "_CLOCK$"},
        {"COM10", "COM10"},
        {"COM0", "COM0"},
        {"CONSOLE.TXT", "CONSOLE.TXT"},
        {std::string("a\x01"
                     "b\x1b[2Jc\x7f.txt"),
         "ab[2Jc.txt"},
        {std::string("evil\0.txt", 9), "evil.txt"},
        {"file.txt...", "file.txt"},
        {"  spaced name.txt  ", "spaced name.txt"},
        {"x*?<>|\".txt", "x______.txt"},
        {"\x80\x81\xB0.TXT", "\x80\x81\xB0.TXT"},
        {".profile", ".profile"},
        {std::string(300, 'A'), std::string(255, 'A')},
        {"../" + std::string(300, '.'), ""},
    };
    for (const Row& r : rows) EXPECT_EQ(PlainFileName(r.outside), r.plain) << r.outside;
}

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
    EXPECT_EQ(PathInside("/dl", "../../etc/passwd"), "/dl/passwd");
    EXPECT_EQ(PathInside("/dl/", "C:\\X\\Y.ZIP"), "/dl/Y.ZIP");
    EXPECT_EQ(PathInside("/dl", ".."), "");
    EXPECT_EQ(PathInside("", "a.txt"), "a.txt");
}

}  // namespace
}  // namespace ov::platform
