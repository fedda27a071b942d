// The install steps on real directories: copies, the checks that keep files inside the
// distribution and the destination, and no menu entries after a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/temp_dir.h"
#include "desktop_entry_check.h"
#include "setup/installer.h"

namespace fs = std::filesystem;

namespace ov::setup {
namespace {

class InstallerTest : public ::testing::Test {
protected:
    // Runs the dialog's steps as the dialog posts them; the last step that ran.
    Step RunAll(Installer& in, const std::string& dest) {
        Step s = in.Open();
        while (s != Step::None) s = in.Run(s);
        s = in.Install(dest);
        Step last = s;
        for (int guard = 0; s != Step::None && guard < 1000; ++guard) {
            last = s;
            s = in.Run(s);
        }
        return last;
    }
    Installer Make(std::vector<FileEntry> files,
                   std::vector<DstDir> dirs = {{"1", ""}, {"2", "PHONE"}}) {
        SetupInf inf;
        inf.defDir = "~/Orvane";
        inf.pmGroup = "Orvane";
        inf.dstDirs = std::move(dirs);
        inf.files = std::move(files);
        inf.pmProgram = "ov";
        inf.pmTitle = "Orvane";
        return Installer(std::move(inf), {dist.Path(), home.Path(),
                                          MenuPlacesFrom(home.Path().c_str(), nullptr, nullptr)});
    }
    bool EntriesWritten() const {
        return fs::exists(home.Path() + "/.local/share/applications/orvane-ov.desktop") ||
               fs::exists(home.Path() +
                          "/.local/share/desktop-directories/orvane-orvane.directory");
    }
    test::TempDir dist{"setupdist"};
    test::TempDir home{"setuphome"};
};

TEST_F(InstallerTest, CopiesKeepBytesAndModes) {
    dist.Write("ov", "#!/bin/sh\n");
    ::chmod((dist / "ov").c_str(), 0750);
    dist.Write("VIDEOKEY/ANSIBBS.KTS", std::string("\0\1\2", 3));
    Installer in =
        Make({{"ov", "1", "ov", 1}, {"VIDEOKEY/ANSIBBS.KTS", "7", "VIDEOKEY/ANSIBBS.KTS", 2}});
    EXPECT_EQ(RunAll(in, "~/Two/Levels\\"), Step::Finished);
    EXPECT_EQ(in.State().error, "");
    EXPECT_TRUE(in.State().okVisible);
    const std::string dest = home.Path() + "/Two/Levels";
    EXPECT_EQ(in.Destination(), dest);
    EXPECT_TRUE(fs::is_directory(dest + "/PHONE"));
    struct stat st {};
    ASSERT_EQ(::stat((dest + "/ov").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(test::ReadText(dest + "/VIDEOKEY/ANSIBBS.KTS"), std::string("\0\1\2", 3));
    EXPECT_TRUE(EntriesWritten());
    // The menu entry starts ov with the installation as its program folder.
    const auto exec = test::EntryValue(
        test::ReadText(home.Path() + "/.local/share/applications/orvane-ov.desktop"), "Exec");
    ASSERT_TRUE(exec);
    EXPECT_EQ(test::ParseExec(*exec), (std::vector<std::string>{dest + "/ov", "--suite", dest}));
}

TEST_F(InstallerTest, MissingSourceStopsWithNoEntries) {
    dist.Write("a");
    Installer in = Make({{"a", "1", "a", 12}, {"missing", "1", "b", 13}});
    RunAll(in, home.Path() + "/dest");
    EXPECT_NE(in.State().error.find("SETUP.INF line 13: the file"), std::string::npos)
        << in.State().error;
    EXPECT_FALSE(in.State().okVisible);
    EXPECT_FALSE(EntriesWritten());
}

TEST_F(InstallerTest, SymbolicLinkOutOfTheDistributionRefused) {
    test::TempDir outside("setupout");
    outside.Write("secret");
    fs::create_directory_symlink(outside.Path(), dist / "link");
    Installer in = Make({{"link/secret", "1", "secret", 5}});
    RunAll(in, home.Path() + "/dest");
    EXPECT_NE(in.State().error.find("outside the distribution directory"), std::string::npos)
        << in.State().error;
    EXPECT_FALSE(fs::exists(home.Path() + "/dest/secret"));
    EXPECT_FALSE(EntriesWritten());
}

TEST_F(InstallerTest, SymbolicLinkOutOfTheDestinationRefused) {
    test::TempDir outside("setupout");
    dist.Write("a");
    fs::create_directories(home.Path() + "/dest");
    fs::create_directory_symlink(outside.Path(), home.Path() + "/dest/PHONE");
    Installer in = Make({{"a", "2", "a", 5}});
    RunAll(in, home.Path() + "/dest");
    EXPECT_NE(in.State().error.find("outside the destination directory"), std::string::npos)
        << in.State().error;
    EXPECT_FALSE(fs::exists(outside / "a"));
}

TEST_F(InstallerTest, FailedCopyIsShown) {
    dist.Write("a");
    fs::create_directories(home.Path() + "/dest/a");  // a directory where the file goes
    Installer in = Make({{"a", "1", "a", 9}});
    RunAll(in, home.Path() + "/dest");
    EXPECT_NE(in.State().error.find("copying"), std::string::npos) << in.State().error;
    EXPECT_FALSE(in.State().okVisible);
    EXPECT_FALSE(EntriesWritten());
}

TEST_F(InstallerTest, NoMenuPlacesNoCopying) {
    dist.Write("a");
    SetupInf inf;
    inf.pmGroup = "G";
    inf.pmProgram = "a";
    inf.files = {{"a", "1", "a", 1}};
    Installer in(inf, {dist.Path(), "", std::nullopt});
    EXPECT_EQ(in.Open(), Step::None);
    EXPECT_NE(in.State().error, "");
    EXPECT_EQ(in.Install(home.Path() + "/dest"), Step::None);
    EXPECT_FALSE(fs::exists(home.Path() + "/dest"));
}

TEST_F(InstallerTest, RelativeDestinationRefused) {
    Installer in = Make({});
    Step s = in.Open();
    while (s != Step::None) s = in.Run(s);
    EXPECT_EQ(in.Install("relative/dir"), Step::None);
    EXPECT_NE(in.State().error.find("full path"), std::string::npos);
}

}  // namespace
}  // namespace ov::setup
