// The menu files: quoting and escapes read back by independent code, validation by
// desktop-file-validate, the places, and the files' modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/temp_dir.h"
#include "desktop_entry_check.h"
#include "setup/desktop_menu.h"

namespace ov::setup {
namespace {

using test::EntryValue;
using test::ParseExec;
using test::ReadText;

// GTEST_SKIP returns from this helper only, so the calling test runs on after it, though gtest
// reports that test as skipped. The output is searched for "error" as well, so a message with that
// word fails the test even when the exit code is 0.
void ExpectValid(const std::string& path) {
    std::string output;
    const int rc = test::Validate(path, output);
    if (rc == 77) GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    EXPECT_EQ(rc, 0) << path << "\n" << output << "\n" << ReadText(path);
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
}

// expectName is the raw value as it stands in the file, with its escapes still in place: the title
// C:\Orvane is expected with two backslashes.
struct EntryCase {
    const char* name;
    std::string dest;  // below the temporary directory
    std::string title;
    std::string expectName;  // the Name value read back
};

class EntryTable : public ::testing::TestWithParam<EntryCase> {};

// Writes one group and one item through DesktopMenuWriter, then reads the files back with the
// separate parser in desktop_entry_check.h, so a quoting mistake in the writer cannot be cancelled
// out by the same mistake in the reader.
TEST_P(EntryTable, ExecParsesBackAndFilesValidate) {
    const EntryCase& c = GetParam();
    test::TempDir tmp("setupmenu");
    const std::string dest = tmp.Path() + "/" + c.dest;
    const auto places = MenuPlacesFrom(tmp.Path().c_str(), nullptr, nullptr);
    ASSERT_TRUE(places);
    DesktopMenuWriter writer(*places);
    ASSERT_EQ(writer.CreateGroup("Orvane"), "");
    // The case's directory goes into the program, the icon and the last argument, so one awkward
    // name passes through several values of the entry at once. An empty string means success.
    ASSERT_EQ(
        writer.AddItem("Orvane",
                       {c.title, dest + "/ov", dest, dest + "/icons/ov.svg", {"--suite", dest}}),
        "");

    const std::string item = tmp.Path() + "/.local/share/applications/orvane-ov.desktop";
    const std::string directory =
        tmp.Path() + "/.local/share/desktop-directories/orvane-orvane.directory";
    const std::string menu = tmp.Path() + "/.config/menus/applications-merged/orvane-orvane.menu";
    const std::string text = ReadText(item);
    const auto exec = EntryValue(text, "Exec");
    ASSERT_TRUE(exec) << text;
    const auto argv = ParseExec(*exec);
    ASSERT_TRUE(argv) << *exec;
    // For the directory 100%u the Exec value must hold 100%%u, which ParseExec turns back into one
    // percent sign. A bare %u would make it return nothing.
    EXPECT_EQ(*argv, (std::vector<std::string>{dest + "/ov", "--suite", dest})) << *exec;
    EXPECT_EQ(EntryValue(text, "Name"), c.expectName);
    EXPECT_TRUE(EntryValue(text, "Path"));
    // EntryValue stops at the first matching line, so a second Exec line further down would go
    // unnoticed there. The count of newlines catches it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9) << text;  // no injected lines
    for (const std::string& f : {item, directory, menu}) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
        // The mask 07777 keeps the set-id and sticky bits in the comparison, so the mode must be
        // 0644 exactly.
        EXPECT_EQ(st.st_mode & 07777, 0644u) << f;
    }
    EXPECT_NE(ReadText(menu).find("<Filename>orvane-ov.desktop</Filename>"), std::string::npos);
    ExpectValid(item);
    ExpectValid(directory);
}

// Except for Plain, the cases strain the quoting, the escaping or the length. In Percent the
// title's newline must vanish, joining both halves into one Name value; in Long nothing may be cut
// short.
const EntryCase kEntryCases[] = {
    {.name = "Plain", .dest = "Orvane", .title = "Orvane", .expectName = "Orvane"},
    {.name = "Blank",
     .dest = "My Programs/Orvane",
     .title = "Orvane, Terminal",
     .expectName = "Orvane, Terminal"},
    {.name = "Quote", .dest = "say \"hi\"", .title = "Orvane (1.0)", .expectName = "Orvane (1.0)"},
    {.name = "Dollar", .dest = "$HOME`x`", .title = "Orvane)", .expectName = "Orvane)"},
    {.name = "Percent",
     .dest = "100%u",
     .title = "Orvane\nExec=/bin/evil",
     .expectName = "OrvaneExec=/bin/evil"},
    {.name = "Backslash", .dest = "a\\b", .title = "C:\\Orvane", .expectName = "C:\\\\Orvane"},
    {.name = "Long",
     .dest = std::string(150, 'd'),
     .title = std::string(120, 't'),
     .expectName = std::string(120, 't')},
};

// gtest allows only letters, digits and underscores in these names, hence the separate name field
// instead of the title.
INSTANTIATE_TEST_SUITE_P(Cases, EntryTable, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopMenu, QuotingByTheRules) {
    EXPECT_EQ(QuoteExecArgument("/opt/ov"), "/opt/ov");
    EXPECT_EQ(QuoteExecArgument("/a b/ov"), "\"/a b/ov\"");
    EXPECT_EQ(QuoteExecArgument("/a\"b"), "\"/a\\\"b\"");
    EXPECT_EQ(QuoteExecArgument("/a$b"), "\"/a\\$b\"");
    EXPECT_EQ(QuoteExecArgument("/a`b"), "\"/a\\`b\"");
    EXPECT_EQ(QuoteExecArgument("/a\\b"), "\"/a\\\\b\"");
    // A percent sign is doubled but does not by itself call for quotes.
    EXPECT_EQ(QuoteExecArgument("/100%"), "/100%%");
    // and the string escape doubles the backslashes once more
    EXPECT_EQ(EscapeString(QuoteExecArgument("/a\\b")), "\"/a\\\\\\\\b\"");
}

TEST(DesktopMenu, Places) {
    auto p = MenuPlacesFrom("/home/u", nullptr, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ApplicationsDir(), "/home/u/.local/share/applications");
    EXPECT_EQ(p->DirectoriesDir(), "/home/u/.local/share/desktop-directories");
    EXPECT_EQ(p->MergedMenusDir(), "/home/u/.config/menus/applications-merged");
    // A relative directory is passed over and the default below the home directory is used
    // instead.
    p = MenuPlacesFrom("/home/u", "/d", "relative/ignored");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ApplicationsDir(), "/d/applications");
    EXPECT_EQ(p->configHome, "/home/u/.config");
    // Without a home directory there are no places, unless both other directories are given, as in
    // the next check.
    EXPECT_FALSE(MenuPlacesFrom(nullptr, nullptr, nullptr));
    EXPECT_TRUE(MenuPlacesFrom(nullptr, "/d", "/c"));
}

TEST(DesktopMenu, ReadOnlyPlaceIsReported) {
    test::TempDir tmp("setupro");
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 0555), 0);
    // Root may write despite mode 0555, so the refusal could not be provoked.
    if (::access(tmp.Path().c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with permission to write anywhere";
    EXPECT_NE(CheckWritable(tmp.Path() + "/.local/share/applications"), "");
    DesktopMenuWriter writer(*MenuPlacesFrom(tmp.Path().c_str(), nullptr, nullptr));
    EXPECT_NE(writer.CreateGroup("Orvane"), "");
}

}  // namespace
}  // namespace ov::setup
