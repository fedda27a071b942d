// The install steps on real directories: copies, the checks that keep files inside the
// distribution and the destination, no menu entries after a failure, and an install
// over an earlier one that keeps the user's own files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/param_name.h"
#include "common/temp_dir.h"
#include "desktop_entry_check.h"
#include "setup/installer.h"

namespace fs = std::filesystem;

namespace ov::setup {
namespace {

// Gives each test its own distribution and home directory, with the menu places below that home,
// so that installs and menu entries stay out of the real user's directories.
class InstallerTest : public ::testing::Test {
protected:
    // Runs the dialog's steps as the dialog posts them; the last step that ran.
    Step RunAll(Installer& in, const std::string& dest) {
        // Open and Install each return the first step to run, and Run returns the step after the
        // one it was given, until None. The steps begun by Open must be finished before Install is
        // called.
        Step s = in.Open();
        while (s != Step::None) s = in.Run(s);
        s = in.Install(dest);
        // When Install refuses at once, no step runs and None is returned.
        Step last = s;
        // The guard ends the loop after 1000 steps, so an installer that kept returning steps
        // would fail the test and not hang it. Finished is itself a step that is run, which is why
        // it can be the last one.
        for (int guard = 0; s != Step::None && guard < 1000; ++guard) {
            last = s;
            s = in.Run(s);
        }
        return last;
    }
    // A file entry gives the source below the distribution, the id of a destination directory and
    // the name to install under. By default id 1 is the destination itself and id 2 its PHONE
    // directory, so {"c", "2", "c", 15} lands in PHONE/c.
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
    // Either file is enough for true, so a test that expects false demands that neither was
    // written.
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
    // The length is passed because the data starts with a zero byte, at which a plain C string
    // would end.
    dist.Write("VIDEOKEY/ANSIBBS.KTS", std::string("\0\1\2", 3));
    // Id 7 is not among the directories Make sets up. The file is then expected below the
    // destination itself, with the VIDEOKEY part coming from its own name.
    Installer in =
        Make({{"ov", "1", "ov", 1}, {"VIDEOKEY/ANSIBBS.KTS", "7", "VIDEOKEY/ANSIBBS.KTS", 2}});
    // The tilde must become the home directory, the trailing backslash must go, and both missing
    // levels must be created.
    EXPECT_EQ(RunAll(in, "~/Two/Levels\\"), Step::Finished);
    EXPECT_EQ(in.State().error, "");
    EXPECT_TRUE(in.State().okVisible);
    const std::string dest = home.Path() + "/Two/Levels";
    EXPECT_EQ(in.Destination(), dest);
    // PHONE is created although no file is installed into it.
    EXPECT_TRUE(fs::is_directory(dest + "/PHONE"));
    struct stat st {};
    ASSERT_EQ(::stat((dest + "/ov").c_str(), &st), 0);
    // The mode comes from the source file, so the program stays executable by its owner and group.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(test::ReadText(dest + "/VIDEOKEY/ANSIBBS.KTS"), std::string("\0\1\2", 3));
    EXPECT_TRUE(EntriesWritten());
    // The menu entry starts ov with the installation as its program folder.
    const auto exec = test::EntryValue(
        test::ReadText(home.Path() + "/.local/share/applications/orvane-ov.desktop"), "Exec");
    ASSERT_TRUE(exec);
    EXPECT_EQ(test::ParseExec(*exec), (std::vector<std::string>{dest + "/ov", "--suite", dest}));
}

// Files the distribution lists but does not hold as readable files are left out; the
// rest is installed, the menu entries written, and the finished dialog names them.
TEST_F(InstallerTest, UnreadableSourcesAreSkippedAndNamed) {
    dist.Write("a", "A");
    dist.Write("c", "C");
    fs::create_directories(dist / "folder");  // a directory where a file is listed
    std::vector<FileEntry> files{{"a", "1", "a", 12},
                                 {"missing", "1", "b", 13},
                                 {"folder", "2", "folder", 14},
                                 {"c", "2", "c", 15}};
    // Root can read a file of mode 0, so the locked file is listed only for other users, and the
    // expected notice differs to match.
    const bool root = ::geteuid() == 0;
    if (!root) {
        dist.Write("locked", "L");
        ::chmod((dist / "locked").c_str(), 0);
        files.push_back({"locked", "1", "locked", 16});
    }
    Installer in = Make(files);
    EXPECT_EQ(RunAll(in, home.Path() + "/dest"), Step::Finished);
    EXPECT_EQ(in.State().error, "");
    EXPECT_TRUE(in.State().okVisible);
    EXPECT_TRUE(EntriesWritten());
    EXPECT_EQ(test::ReadText(home.Path() + "/dest/a"), "A");
    EXPECT_EQ(test::ReadText(home.Path() + "/dest/PHONE/c"), "C");
    for (const char* absent : {"b", "PHONE/folder", "locked"})
        EXPECT_FALSE(fs::exists(home.Path() + "/dest/" + absent)) << absent;
    // The notice gives the names in the distribution, not those at the destination: "missing" is
    // named, though it would have been installed as "b".
    EXPECT_EQ(in.State().notice,
              root ? "Not installed: missing and folder are missing from the distribution or "
                     "cannot be read."
                   : "Not installed: missing, folder and locked are missing from the "
                     "distribution or cannot be read.");
}

// The path link/secret looks as if it lay inside the distribution, and only resolving the link
// shows that it does not. Unlike an unreadable source, this is an error and not a skipped file, so
// no menu entries follow.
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

// Id 2 leads to PHONE, which here is a link to another directory, so following it would put the
// file there. The last check therefore looks in that other directory.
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

// A source that cannot be read is skipped, but a target that cannot be written is an error: the OK
// button stays hidden and no menu entries are made.
TEST_F(InstallerTest, FailedCopyIsShown) {
    dist.Write("a");
    fs::create_directories(home.Path() + "/dest/a");  // a directory where the file goes
    Installer in = Make({{"a", "1", "a", 9}});
    RunAll(in, home.Path() + "/dest");
    EXPECT_NE(in.State().error.find("copying"), std::string::npos) << in.State().error;
    EXPECT_FALSE(in.State().okVisible);
    EXPECT_FALSE(EntriesWritten());
}

// The installer is built by hand because Make always supplies menu places. Open reports the error,
// and Install must refuse as well, before it creates the destination.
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

// The file list is empty, so the refusal can only come from the path, which starts with neither a
// slash nor a tilde.
TEST_F(InstallerTest, RelativeDestinationRefused) {
    Installer in = Make({});
    Step s = in.Open();
    while (s != Step::None) s = in.Run(s);
    EXPECT_EQ(in.Install("relative/dir"), Step::None);
    EXPECT_NE(in.State().error.find("full path"), std::string::npos);
}

// Installing over an earlier install. The distribution holds a program and the three
// files ov reads as the user's own copies; what the installation held before, what it
// holds after (nullptr: no such file) and what the finished dialog says.
struct ReinstallCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;
    std::vector<std::pair<std::string, const char*>> after;
    std::string notice;
    // gtest finds this function by its name and prints the description in failure messages in
    // place of the raw bytes of the struct.
    friend void PrintTo(const ReinstallCase& c, std::ostream* os) { *os << c.what; }
};

// InstallerTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Reinstall : public InstallerTest, public ::testing::WithParamInterface<ReinstallCase> {};

TEST_P(Reinstall, KeepsTheUsersFilesAndPutsTheShippedOnesBeside) {
    const ReinstallCase& c = GetParam();
    dist.Write("ov", "new ov");
    dist.Write("ORV.MDM", "shipped modems");
    dist.Write("VIDEOKEY/ANSIBBS.KTS", "shipped keys");
    dist.Write("help/ov-help.txt", "shipped help");
    const std::string dest = home.Path() + "/Orvane";
    // The earlier installation is laid down as plain files, without running an installer, so a
    // case can hold any mixture of edited, unchanged and left-over files.
    for (const auto& [name, text] : c.before) {
        fs::create_directories(fs::path(dest + "/" + name).parent_path());
        test::TempDir::Remove(dest + "/" + name);
        std::ofstream(dest + "/" + name, std::ios::binary) << text;
    }
    // These entries name their directory by id, with the bare file name beside it, yet the notice
    // is expected to give the joined path, such as VIDEOKEY/ANSIBBS.KTS.
    Installer in = Make({{"ov", "1", "ov", 1},
                         {"ORV.MDM", "1", "ORV.MDM", 2},
                         {"VIDEOKEY/ANSIBBS.KTS", "3", "ANSIBBS.KTS", 3},
                         {"help/ov-help.txt", "4", "ov-help.txt", 4}},
                        {{"1", ""}, {"2", "PHONE"}, {"3", "VIDEOKEY"}, {"4", "help"}});
    EXPECT_EQ(RunAll(in, dest), Step::Finished);
    EXPECT_EQ(in.State().error, "");
    EXPECT_TRUE(in.State().okVisible);
    EXPECT_EQ(in.State().notice, c.notice);
    for (const auto& [name, text] : c.after) {
        if (text) {
            EXPECT_EQ(test::ReadText(dest + "/" + name), text) << name;
        } else {
            // symlink_status does not follow links, so even a dangling link left under this name
            // would count as present and fail the check.
            EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/" + name))) << name;
        }
    }
}

// In the second case ov is replaced with no copy beside it, an older ORV.MDM.new is overwritten,
// and the help file, being identical to the shipped one, gets neither a .new file nor a mention.
// In the third, orv.mdm counts as the user's ORV.MDM: the new file takes the user's spelling, and
// no second file appears in the shipped spelling.
INSTANTIATE_TEST_SUITE_P(
    Installer, Reinstall,
    ::testing::Values(
        ReinstallCase{"a first install copies everything",
                      {},
                      {{"ov", "new ov"},
                       {"ORV.MDM", "shipped modems"},
                       {"ORV.MDM.new", nullptr},
                       {"VIDEOKEY/ANSIBBS.KTS", "shipped keys"},
                       {"help/ov-help.txt", "shipped help"}},
                      ""},
        ReinstallCase{"edited files are kept and the program replaced",
                      {{"ov", "old ov"},
                       {"ORV.MDM", "my modems"},
                       {"ORV.MDM.new", "shipped before"},
                       {"VIDEOKEY/ANSIBBS.KTS", "my keys"},
                       {"help/ov-help.txt", "shipped help"}},
                      {{"ov", "new ov"},
                       {"ov.new", nullptr},
                       {"ORV.MDM", "my modems"},
                       {"ORV.MDM.new", "shipped modems"},
                       {"VIDEOKEY/ANSIBBS.KTS", "my keys"},
                       {"VIDEOKEY/ANSIBBS.KTS.new", "shipped keys"},
                       {"help/ov-help.txt", "shipped help"},
                       {"help/ov-help.txt.new", nullptr}},
                      "Your own ORV.MDM and VIDEOKEY/ANSIBBS.KTS are kept as they were; the "
                      "shipped ones are beside them as ORV.MDM.new and "
                      "VIDEOKEY/ANSIBBS.KTS.new."},
        ReinstallCase{"a file spelt in another case is kept",
                      {{"orv.mdm", "my modems"}},
                      {{"orv.mdm", "my modems"},
                       {"orv.mdm.new", "shipped modems"},
                       {"ORV.MDM", nullptr},
                       {"VIDEOKEY/ANSIBBS.KTS", "shipped keys"}},
                      "Your own orv.mdm is kept as it was; the shipped one is beside it as "
                      "orv.mdm.new."}),
    test::NameFromWhat{});

// A link the user put in a file's place stays a link, and the file it names is not
// written through it.
TEST_F(InstallerTest, ALinkInPlaceOfAFileIsTheUsers) {
    // The linked file lies outside the destination, yet this is no error, unlike a directory link
    // on the way to a file: the shipped file goes beside the link and nothing is written through
    // it.
    test::TempDir outside("setupout");
    outside.Write("modems", "their modems");
    dist.Write("ORV.MDM", "shipped modems");
    const std::string dest = home.Path() + "/Orvane";
    fs::create_directories(dest);
    fs::create_symlink(outside / "modems", dest + "/ORV.MDM");
    Installer in = Make({{"ORV.MDM", "1", "ORV.MDM", 2}});
    EXPECT_EQ(RunAll(in, dest), Step::Finished);
    EXPECT_TRUE(fs::is_symlink(dest + "/ORV.MDM"));
    EXPECT_EQ(test::ReadText(outside / "modems"), "their modems");
    EXPECT_EQ(test::ReadText(dest + "/ORV.MDM.new"), "shipped modems");
    // The wording is the same as for an ordinary edited file.
    EXPECT_EQ(in.State().notice,
              "Your own ORV.MDM is kept as it was; the shipped one is beside it as ORV.MDM.new.");
}

}  // namespace
}  // namespace ov::setup
