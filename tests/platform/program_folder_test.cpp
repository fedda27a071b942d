// The program folder's choice and the shipped files it is filled with: a copy never
// replaces what the user has, whatever stands under the name, and a data folder that
// lacks a file says which.
#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"

namespace ov::platform {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFolder, TheOptionThenTheVariableThenTheHome) {
    const std::string cwd = fs::current_path().string();
    const struct {
        const char* option;
        const char* variable;
        const char* home;
        std::string folder;
    } rows[] = {
        {.option = "", .variable = nullptr, .home = "/home/ann", .folder = "/home/ann/Orvane"},
        {.option = "", .variable = "", .home = "/home/ann/", .folder = "/home/ann/Orvane"},
        {.option = "", .variable = "/srv/ov/", .home = "/home/ann", .folder = "/srv/ov"},
        {.option = "/opt/x/../y", .variable = "/srv/ov", .home = "/h", .folder = "/opt/y"},
        {.option = "rel", .variable = nullptr, .home = nullptr, .folder = cwd + "/rel"},
        {.option = "", .variable = "./rel/", .home = nullptr, .folder = cwd + "/rel"},
        {.option = "", .variable = nullptr, .home = "", .folder = ""},
        {.option = "", .variable = nullptr, .home = nullptr, .folder = ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChooseProgramFolder(row.option, row.variable, row.home), row.folder)
            << "'" << row.option << "' '" << (row.variable ? row.variable : "(unset)") << "'";
}

TEST(ProgramFolder, OnlyWhatIsMissingIsCopiedAndFailuresAreNamed) {
    test::TempDir data("ov-data-");
    test::TempDir suite("ov-suite-");
    data.Write("ORV.MDM", "shipped list");
    data.Write("VIDEOKEY/ANSIBBS.KTS", "shipped keys");
    // help/ov-help.txt is missing from this data folder.
    suite.Write("videokey/ansibbs.kts", "my keys");  // the user's, in another case
    const std::string failed = CopyMissingShippedFiles(data.Path(), suite.Path());
    EXPECT_NE(failed.find(data.Path() + "/help/ov-help.txt: "), std::string::npos) << failed;
    EXPECT_EQ(failed.find("ORV.MDM"), std::string::npos) << failed;
    std::ifstream mdm(suite / "ORV.MDM");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mdm), {}), "shipped list");
    std::ifstream keys(suite / "videokey/ansibbs.kts");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keys), {}), "my keys");
    EXPECT_FALSE(fs::exists(suite / "VIDEOKEY"));

    // A dangling link where the modem list goes is the user's too: left alone.
    fs::remove(suite / "ORV.MDM");
    fs::create_symlink(suite / "gone", suite / "ORV.MDM");
    CopyMissingShippedFiles(data.Path(), suite.Path());
    EXPECT_TRUE(fs::is_symlink(suite / "ORV.MDM"));
    EXPECT_FALSE(fs::exists(suite / "gone"));
}

TEST(ProgramFolder, TheDataFolderIsBesideBinInShareOrInTheProgramsOwnFolder) {
    test::TempDir root("ov-layout-");
    root.Write("prefix/bin/ov");
    root.Write("prefix/share/orvane/ORV.MDM");
    root.Write("setup/ov");
    root.Write("setup/VIDEOKEY/ANSIBBS.KTS");
    root.Write("bare/ov");
    EXPECT_EQ(DataFolderFor(root / "prefix/bin"), root / "prefix/share/orvane");
    EXPECT_EQ(DataFolderFor(root / "setup"), root / "setup");
    EXPECT_EQ(DataFolderFor(root / "bare"), "");
}

}  // namespace
}  // namespace ov::platform
