// SETUP.INF: the items in order, the sections, whole-key lookup and the names that
// would reach outside the distribution or the destination directory.
#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.h"
#include "setup/setup_inf.h"

namespace ov::setup {
namespace {

// A script with the given sections' bodies (lines joined by CR LF).
std::string Script(
    std::string dstDirs, std::string files, std::string pmInfo,
    std::string app = "AppName=Orvane\nDefDir=~/Orvane\nSpaceNeeded=10\nDefPMGroup=Orvane\n") {
    std::string text = "[App]\n" + app + "[Disks]\n1=.,disk\n[SrcDirs]\n1=.\n[DstDirs]\n" +
                       dstDirs + "[Files]\n" + files + "[PMInfo]\n" + pmInfo;
    std::string crlf;
    // Each body must end in a newline of its own, or the next section heading would be joined to
    // its last line.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

// Two files, one for the root and one for key 10, show that a source may carry a directory while
// destFile stays a bare name and the directory comes from the key.
TEST(SetupInf, TheBuiltScriptShapeParses) {
    const ParseResult r = ParseSetupInf(
        Script("1=.\n2=PHONE\n10=help\n",
               "1, 1-1:ov, 1:ov, 0\n2, 1-1:help/ov-help.txt, 10:ov-help.txt, 0\n", "ov, Orvane\n"));
    ASSERT_TRUE(r.inf) << r.error;
    EXPECT_EQ(r.inf->appName, "Orvane");
    EXPECT_EQ(r.inf->defDir, "~/Orvane");
    EXPECT_EQ(r.inf->pmGroup, "Orvane");
    ASSERT_EQ(r.inf->files.size(), 2u);
    EXPECT_EQ(r.inf->files[1].source, "help/ov-help.txt");
    EXPECT_EQ(r.inf->files[1].destKey, "10");
    EXPECT_EQ(r.inf->files[1].destFile, "ov-help.txt");
    EXPECT_EQ(r.inf->files[1].line, 16);
    EXPECT_EQ(r.inf->pmProgram, "ov");
    EXPECT_EQ(r.inf->pmTitle, "Orvane");
}

// The defaults describe a script that parses with no files and the usual program and title, so a
// case names only what differs. The cases use designated initializers, which must follow the order
// of the fields here.
struct ParseCase {
    const char* name;
    std::string dstDirs, files, pmInfo;
    bool ok = true;
    const char* errorPart = "";  // part of the error when not ok
    // The trailing underscore keeps this expected count apart from files, the section's text.
    size_t files_ = 0;           // files listed
    // Left empty, no lookup is made.
    const char* key = "";        // a key looked up ...
    const char* subdir = "";     // ... and its subdirectory
    const char* program = "ov";
    const char* title = "Orvane";
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Parses) {
    const ParseCase& c = GetParam();
    const ParseResult r = ParseSetupInf(Script(c.dstDirs, c.files, c.pmInfo));
    // This has to be an ASSERT: the checks below dereference r.inf, which is empty if a script
    // expected to parse was refused.
    ASSERT_EQ(r.inf.has_value(), c.ok) << r.error;
    if (!c.ok) {
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
        return;
    }
    EXPECT_EQ(r.inf->files.size(), c.files_);
    if (*c.key) {
        EXPECT_EQ(SubdirOf(*r.inf, c.key), c.subdir);
    }
    EXPECT_EQ(r.inf->pmProgram, c.program);
    EXPECT_EQ(r.inf->pmTitle, c.title);
}

// Lookup cases tell an unknown key, which gives the root, from a key that is the beginning of
// another: "1" must not match "10=help" even when that line comes first. A malformed file line
// ends the list without an error, so NoThirdCommaEndsTheList keeps one file of three, whereas a
// name that leads outside fails the whole script.
const ParseCase kParseCases[] = {
    {.name = "TrailingSeparatorDropped",
     .dstDirs = "1=.\n2= PHONE\\\n",
     .files = "1, 1-1:a, 2:a, 0\n",
     .pmInfo = "ov, Orvane\n",
     .files_ = 1,
     .key = "2",
     .subdir = "PHONE"},
    {.name = "UnknownKeyGoesToTheRoot",
     .dstDirs = "1=.\n",
     .files = "1, 1-1:a, 7:a, 0\n",
     .pmInfo = "ov, Orvane\n",
     .files_ = 1,
     .key = "7",
     .subdir = ""},
    {.name = "OneDoesNotFindTen",
     .dstDirs = "10=help\n1=.\n",
     .files = "1, 1-1:a, 1:a, 0\n",
     .pmInfo = "ov, Orvane\n",
     .files_ = 1,
     .key = "1",
     .subdir = ""},
    {.name = "TenFindsTen",
     .dstDirs = "1=.\n10=help\n",
     .files = "1, 1-1:a, 10:a, 0\n",
     .pmInfo = "ov, Orvane\n",
     .files_ = 1,
     .key = "10",
     .subdir = "help"},
    {.name = "SecondPmInfoLineIgnored",
     .dstDirs = "1=.\n",
     .files = "",
     .pmInfo = "; the program\nno comma here\nov,   Orvane Terminal\nScrivel, Editor\n",
     .title = "Orvane Terminal"},
    {.name = "CommentLinesSkipped",
     .dstDirs = "; dirs\n1=.\n",
     .files = "; first\n1, 1-1:a, 1:a, 0\n  ; second\n2, 1-1:b, 1:b, 0\n",
     .pmInfo = "ov, Orvane\n",
     .files_ = 2},
    {.name = "NoThirdCommaEndsTheList",
     .dstDirs = "1=.\n",
     .files = "1, 1-1:a, 1:a, 0\n2, 1-1:b, 1:b\n3, 1-1:c, 1:c, 0\n",
     .pmInfo = "ov, Orvane\n",
     .files_ = 1},
    {.name = "KeyNotADigitEndsTheList",
     .dstDirs = "1=.\n",
     .files = "1, 1-1:a, x:a, 0\n",
     .pmInfo = "ov, Orvane\n",
     .files_ = 0},
    {.name = "DotDotBackslashDirRefused",
     .dstDirs = "1=.\n2=..\\..\n",
     .files = "",
     .pmInfo = "ov, Orvane\n",
     .ok = false,
     .errorPart = "line 12: the directory \"..\\..\""},
    {.name = "DotDotSlashDirRefused",
     .dstDirs = "1=.\n2=PHONE/../../x\n",
     .files = "",
     .pmInfo = "ov, Orvane\n",
     .ok = false,
     .errorPart = "line 12"},
    {.name = "AbsoluteDirRefused",
     .dstDirs = "1=/etc\n",
     .files = "",
     .pmInfo = "ov, Orvane\n",
     .ok = false,
     .errorPart = "line 11"},
    {.name = "DriveDirRefused",
     .dstDirs = "1=C:\\OV\n",
     .files = "",
     .pmInfo = "ov, Orvane\n",
     .ok = false,
     .errorPart = "line 11"},
    {.name = "DotDotSourceRefused",
     .dstDirs = "1=.\n",
     .files = "1, 1-1:..\\secret, 1:a, 0\n",
     .pmInfo = "ov, Orvane\n",
     .ok = false,
     .errorPart = "line 13: the source \"..\\secret\""},
    {.name = "AbsoluteSourceRefused",
     .dstDirs = "1=.\n",
     .files = "1, 1-1:/etc/passwd, 1:a, 0\n",
     .pmInfo = "ov, Orvane\n",
     .ok = false,
     .errorPart = "line 13"},
    {.name = "DotDotDestinationRefused",
     .dstDirs = "1=.\n",
     .files = "1, 1-1:a, 1:../../.bashrc, 0\n",
     .pmInfo = "ov, Orvane\n",
     .ok = false,
     .errorPart = "the destination \"../../.bashrc\""},
    {.name = "AbsoluteProgramRefused",
     .dstDirs = "1=.\n",
     .files = "",
     .pmInfo = "/bin/sh, Orvane\n",
     .ok = false,
     .errorPart = "the program \"/bin/sh\""},
    {.name = "EmptyLineEndsPmInfo",
     .dstDirs = "1=.\n",
     .files = "",
     .pmInfo = "\nov, Orvane\n",
     .ok = false,
     .errorPart = "[PMInfo] names no program"},
};

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, ParseTable, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Works on a script that is otherwise good, so the one item taken out is the only possible cause
// of the error.
TEST(SetupInf, EachMissingItemIsNamed) {
    const std::string full = Script("1=.\n", "", "ov, Orvane\n");
    for (const char* item : {"[App]", "AppName=", "DefDir=", "SpaceNeeded=", "DefPMGroup=",
                             "[Disks]", "[SrcDirs]", "[DstDirs]", "[Files]", "[PMInfo]"}) {
        std::string text = full;
        // Only the marker goes, not its line: without "AppName=" the line "Orvane" stays behind.
        // Every item must occur in the script, since erase throws when find returns npos.
        text.erase(text.find(item), std::string(item).size());
        const ParseResult r = ParseSetupInf(text);
        EXPECT_FALSE(r.inf) << item;
        EXPECT_NE(r.error.find(std::string("no \"") + item + "\""), std::string::npos) << r.error;
    }
}

// Items are searched for from the previous one onwards. DefDir stands before AppName here, so it
// is not found after it, and the error names both.
TEST(SetupInf, ItemsOutOfOrderFail) {
    const ParseResult r = ParseSetupInf(Script(
        "1=.\n", "", "ov, Orvane\n", "DefDir=~/x\nAppName=Orvane\nSpaceNeeded=1\nDefPMGroup=G\n"));
    EXPECT_FALSE(r.inf);
    EXPECT_NE(r.error.find("no \"DefDir=\" after \"AppName=\""), std::string::npos) << r.error;
}

TEST(SetupInf, OnlyTheReadPartCounts) {
    std::string text = Script("1=.\n", "", "");
    // Fills the text to exactly kSetupInfReadSize, so whatever is appended starts beyond the part
    // that is read. The subtraction is unsigned and needs a script shorter than that size.
    text.append(kSetupInfReadSize - text.size(), ';');
    EXPECT_FALSE(ParseSetupInf(text + "ov, Orvane\r\n").inf);
    // Cutting 16 bytes makes room for the 14 appended next: two line ends of 2 bytes and the 10 of
    // "ov, Orvane". The first line end closes the line of semicolons, so the program stands on a
    // line of its own.
    text.resize(text.size() - 16);
    EXPECT_TRUE(ParseSetupInf(text + "\r\nov, Orvane\r\n").inf);
}

TEST(SetupInf, MissingFileSaysSo) {
    test::TempDir dir("setupinf");
    const ParseResult r = ReadSetupInf(dir.Path());
    EXPECT_FALSE(r.inf);
    // The error must give the full path tried as well as the system's reason.
    EXPECT_NE(r.error.find(dir.Path() + "/SETUP.INF"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("No such file"), std::string::npos) << r.error;
}

// An empty out means the name is refused; an empty string means it is accepted and stands for the
// directory itself, as "." does.
struct NameCase {
    const char* in;
    std::optional<std::string> out;
};

// Backslashes count as separators, so "\abs" is refused just like "/abs". Empty and "." parts are
// dropped, which turns "./x//y/" into "x/y". A ".." part is refused even where the result would
// stay inside, as in "a/../b"; it is not resolved.
TEST(SetupInf, RelativeNames) {
    const NameCase cases[] = {
        {"a", "a"},
        {"VIDEOKEY\\ANSIBBS.KTS", "VIDEOKEY/ANSIBBS.KTS"},
        {"./x//y/", "x/y"},
        {".", ""},
        {".config", ".config"},
        {"..", std::nullopt},
        {"a/../b", std::nullopt},
        {"..\\", std::nullopt},
        {"../", std::nullopt},
        {"/abs", std::nullopt},
        {"\\abs", std::nullopt},
        {"C:x", std::nullopt},
        {"a\nb", std::nullopt},
    };
    for (const NameCase& c : cases) EXPECT_EQ(CleanRelativeName(c.in), c.out) << c.in;
}

// Only "~" alone or before a separator stands for the home directory, so "~user/x" is left as it
// is. Trailing separators of either kind go, including one that came with the home directory, but
// "/" must not shrink to an empty path.
TEST(SetupInf, DestinationExpansion) {
    EXPECT_EQ(ExpandDestination("~/Orvane", "/home/u"), "/home/u/Orvane");
    EXPECT_EQ(ExpandDestination("~", "/home/u/"), "/home/u");
    EXPECT_EQ(ExpandDestination("/opt/ov\\", "/home/u"), "/opt/ov");
    EXPECT_EQ(ExpandDestination("/opt/ov/", "/home/u"), "/opt/ov");
    EXPECT_EQ(ExpandDestination("~user/x", "/home/u"), "~user/x");
    EXPECT_EQ(ExpandDestination("/", "/home/u"), "/");
}

}  // namespace
}  // namespace ov::setup
