#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.h"

namespace ov::platform {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names in dir: a save leaves no temporary file behind, whatever its outcome.
std::string Names(const std::string& dir) {
    std::string out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out += e.path().filename().string() + " ";
    return out;
}

TEST(PlatformWriteFileAtomically, ReplacesTheFileKeepingItsPermissions) {
    test::TempDir dir;
    dir.Write("OV.PRM", "old record");
    ASSERT_EQ(::chmod((dir / "OV.PRM").c_str(), 0640), 0);
    const std::string bytes("new\0record\xFF", 11);
    ASSERT_TRUE(WriteFileAtomically(dir / "OV.PRM", bytes.data(), bytes.size(), 0666));
    EXPECT_EQ(Slurp(dir / "OV.PRM"), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "OV.PRM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.Path()), "OV.PRM ");

    ASSERT_TRUE(WriteFileAtomically(dir / "OV.PRM", "", 0));
    EXPECT_EQ(Slurp(dir / "OV.PRM"), "");
}

TEST(PlatformWriteFileAtomically, CreatesAMissingFile) {
    test::TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "PORTS.INI", "COM1=modem\n", 11));
    EXPECT_EQ(Slurp(dir / "PORTS.INI"), "COM1=modem\n");
    EXPECT_EQ(Names(dir.Path()), "PORTS.INI ");
}

TEST(PlatformWriteFileAtomically, ANewFileHonoursTheUmask) {
    test::TempDir dir;
    mode_t old = ::umask(077);
    bool saved = WriteFileAtomically(dir / "SCREEN.SNA", "x", 1, 0644);
    ::umask(old);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "SCREEN.SNA").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PlatformWriteFileAtomically, SavingThroughALinkUpdatesItsTargetAndKeepsTheLink) {
    test::TempDir dir;
    dir.Write("real/OV.PRM", "old");
    ASSERT_EQ(::symlink((dir / "real/OV.PRM").c_str(), (dir / "OV.PRM").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(dir / "OV.PRM", "new", 3));
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "OV.PRM").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Slurp(dir / "real/OV.PRM"), "new");
}

TEST(PlatformWriteFileAtomically, AFailedSaveTellsWhyAndLosesNothing) {
    test::TempDir dir;
    dir.Write("PHONE/ORV.PHO/inside", "kept");  // a directory where the file should be
    std::string why;
    EXPECT_FALSE(WriteFileAtomically(dir / "PHONE/ORV.PHO", "x", 1, 0644, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Slurp(dir / "PHONE/ORV.PHO/inside"), "kept");
    EXPECT_EQ(Names(dir / "PHONE"), "ORV.PHO ");

    why.clear();
    EXPECT_FALSE(WriteFileAtomically(dir / "NODIR/OV.PRM", "x", 1, 0644, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "NODIR"));
}

}  // namespace
}  // namespace ov::platform
