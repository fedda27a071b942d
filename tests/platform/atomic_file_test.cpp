#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "common/temp_dir.h"
#include "platform/spawn.h"

namespace ov::platform {
namespace {

std::string Slurp(const std::string& path) {
    // Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names in dir: a save leaves no temporary file behind, whatever its outcome.
std::string Names(const std::string& dir) {
    std::string out;
    // The iteration order is unspecified, so with one file the tests compare the text itself, and
    // with several only its length.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out += e.path().filename().string() + " ";
    return out;
}

TEST(PlatformWriteFileAtomically, ReplacesTheFileKeepingItsPermissions) {
    test::TempDir dir;
    dir.Write("OV.PRM", "old record");
    // Differs from the 0666 passed to the save, so the check below shows that an existing file's
    // own mode wins over the argument.
    ASSERT_EQ(::chmod((dir / "OV.PRM").c_str(), 0640), 0);
    // The length is given because of the embedded zero byte: 3 + 1 + 6 + 1 = 11. Without it the
    // string would end after "new".
    const std::string bytes("new\0record\xFF", 11);
    ASSERT_TRUE(WriteFileAtomically(dir / "OV.PRM", bytes.data(), bytes.size(), 0666));
    EXPECT_EQ(Slurp(dir / "OV.PRM"), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "OV.PRM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.Path()), "OV.PRM ");

    // Zero bytes are a valid save: the file becomes empty and the call still succeeds.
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
    // The umask belongs to the whole process, so it is restored before the first assertion that
    // could leave the test.
    mode_t old = ::umask(077);
    bool saved = WriteFileAtomically(dir / "SCREEN.SNA", "x", 1, 0644);
    ::umask(old);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "SCREEN.SNA").c_str(), &st), 0);
    // 0644 with the bits of 077 removed is 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PlatformWriteFileAtomically, SavingThroughALinkUpdatesItsTargetAndKeepsTheLink) {
    test::TempDir dir;
    dir.Write("real/OV.PRM", "old");
    ASSERT_EQ(::symlink((dir / "real/OV.PRM").c_str(), (dir / "OV.PRM").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(dir / "OV.PRM", "new", 3));
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report the target.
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

    // Emptied so that the next check sees the reason of the second failure, not that of the first.
    why.clear();
    EXPECT_FALSE(WriteFileAtomically(dir / "NODIR/OV.PRM", "x", 1, 0644, &why));
    EXPECT_FALSE(why.empty());
    // A missing parent directory is an error; the save does not create it.
    EXPECT_FALSE(std::filesystem::exists(dir / "NODIR"));
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    // A failed stat is recorded as a test failure, and the caller then gets a zeroed struct.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The save tool (a program that saves as the suite's programs do) run with argv
// prefixed: as another user, under a limit.
int RunSaveTool(std::vector<std::string> prefix, const std::vector<std::string>& args) {
    // The command line is prefix, tool, arguments: each program in the prefix runs the rest of the
    // line.
    prefix.push_back(OV_SAVE_TOOL);
    prefix.insert(prefix.end(), args.begin(), args.end());
    SpawnResult r = Spawn(prefix);
    // -1 means the child never started, which matches neither of the exit codes 0 and 1 that the
    // tests expect.
    return r.pid > 0 ? WaitChild(r.pid) : -1;
}

// Used as user and group id alike. No such account has to exist, since chown accepts plain
// numbers.
constexpr uid_t kNobody = 65534;

// Root without its capabilities: permission bits apply to it, it cannot give a file
// away, and it still reaches everything root owns (which another user may not, on a
// machine whose root directory is private).
const std::vector<std::string> kWithoutPrivileges = {"setpriv", "--bounding-set=-all",
                                                     "--inh-caps=-all", "--"};

// Without privileges, with the temporary folder set to asideDir.
std::vector<std::string> Unprivileged(const std::string& asideDir) {
    std::vector<std::string> prefix = kWithoutPrivileges;
    // env follows the "--" of setpriv, so it runs with the privileges already dropped and passes
    // the variable on to the tool.
    prefix.insert(prefix.end(), {"env", "TMPDIR=" + asideDir});
    return prefix;
}

TEST(PlatformWriteFileAtomically, KeepsOwnerGroupAndMode) {
    test::TempDir dir;
    dir.Write("OV.PRM", "old");
    ASSERT_EQ(::chown((dir / "OV.PRM").c_str(), kNobody, kNobody), 0) << "the tests run as root";
    // Others may read but the group may not, a mode that the usual defaults would not give by
    // chance.
    ASSERT_EQ(::chmod((dir / "OV.PRM").c_str(), 0604), 0);
    ASSERT_TRUE(WriteFileAtomically(dir / "OV.PRM", "new", 3));
    struct stat st = StatOf(dir / "OV.PRM");
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Slurp(dir / "OV.PRM"), "new");
    EXPECT_EQ(Names(dir.Path()), "OV.PRM ");
}

TEST(PlatformWriteFileAtomically, AHardLinkedFileStaysOneFile) {
    test::TempDir dir;
    dir.Write("ORV.PHO", "old entries");
    ASSERT_EQ(::link((dir / "ORV.PHO").c_str(), (dir / "COPY.PHO").c_str()), 0);
    // A rename would give this name a new inode and leave COPY.PHO with the old bytes, so an
    // unchanged inode shows that both names still share one file.
    ino_t inode = StatOf(dir / "ORV.PHO").st_ino;
    // Shorter than the old contents on purpose: without truncation the file would read "new
    // entries".
    ASSERT_TRUE(WriteFileAtomically(dir / "ORV.PHO", "new", 3));
    EXPECT_EQ(Slurp(dir / "COPY.PHO"), "new");
    EXPECT_EQ(StatOf(dir / "ORV.PHO").st_ino, inode);
    EXPECT_EQ(StatOf(dir / "ORV.PHO").st_nlink, 2u);
    ASSERT_TRUE(WriteFileAtomically(dir / "COPY.PHO", "longer than before", 18));
    EXPECT_EQ(Slurp(dir / "ORV.PHO"), "longer than before");
    EXPECT_EQ(Names(dir.Path()).size(), std::string("COPY.PHO ORV.PHO ").size());
}

// Cases a rename cannot serve without changing the file, saved by a program without
// privileges (running as root): the file is rewritten in place and keeps what it is.
struct NotRootCase {
    const char* name;
    uid_t directoryOwner;  // the directory is 0755: only its owner creates files in it
    uid_t fileOwner;
    mode_t fileMode;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const NotRootCase& c, std::ostream* os) { *os << c.name; }

class PlatformSaveAsUser : public ::testing::TestWithParam<NotRootCase> {};

TEST_P(PlatformSaveAsUser, RewritesInPlaceAndLeavesNothingBehind) {
    // Skipped rather than failed without root, because the chown calls below could not succeed.
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    const NotRootCase& c = GetParam();
    test::TempDir dir, aside;
    dir.Write("work/OV.PRM", "old record bytes");
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // Open to everyone, so the tool can put a temporary file here without privileges. The final
    // check that the folder is empty therefore means something.
    ASSERT_EQ(::chmod(aside.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chown((dir / "work").c_str(), c.directoryOwner, c.directoryOwner), 0);
    ASSERT_EQ(::chmod((dir / "work").c_str(), 0755), 0);
    ASSERT_EQ(::chown((dir / "work/OV.PRM").c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod((dir / "work/OV.PRM").c_str(), c.fileMode), 0);
    ino_t inode = StatOf(dir / "work/OV.PRM").st_ino;

    // The privileges are dropped in a child because this process still needs them for later tests.
    EXPECT_EQ(RunSaveTool(Unprivileged(aside.Path()), {dir / "work/OV.PRM", "new"}), 0);
    EXPECT_EQ(Slurp(dir / "work/OV.PRM"), "new");
    struct stat st = StatOf(dir / "work/OV.PRM");
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, c.fileOwner);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    EXPECT_EQ(Names(dir / "work"), "OV.PRM ");
    EXPECT_EQ(Names(aside.Path()), "");
}

// In the first case the tool, running as root's user id, owns the file but has only read and
// search rights in the directory, so it cannot create a file beside it. In the second it can
// create one, but could not give it to the old owner, so a rename would change who owns the file.
// Mode 0666 lets it write to the existing file instead.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformSaveAsUser,
                         ::testing::Values(NotRootCase{.name = "ReadOnlyDirectory",
                                                       .directoryOwner = kNobody,
                                                       .fileOwner = 0,
                                                       .fileMode = 0640},
                                           NotRootCase{.name = "SomeoneElsesFile",
                                                       .directoryOwner = 0,
                                                       .fileOwner = kNobody,
                                                       .fileMode = 0666}),
                         [](const auto& info) { return std::string(info.param.name); });

// Past the file-size limit a save fails with its reason (the program is not killed),
// the old file stays whole and nothing is left behind, by either way of saving.
TEST(PlatformWriteFileAtomically, PastTheFileSizeLimitTheOldFileStays) {
    test::TempDir dir, aside;
    const std::string old(2000, 'o');
    dir.Write("OV.PRM", old);
    dir.Write("SHARED.PRM", old);
    // The second name makes SHARED.PRM a file that must be rewritten in place, while OV.PRM has a
    // single name and can be replaced.
    ASSERT_EQ(::link((dir / "SHARED.PRM").c_str(), (dir / "LINKED.PRM").c_str()), 0);
    const std::vector<std::string> limited = {"prlimit", "--fsize=4096", "--", "env",
                                              "TMPDIR=" + aside.Path()};
    for (const char* name : {"OV.PRM", "SHARED.PRM"}) {
        // The 10000 bytes exceed the 4096 allowed. Crossing the limit raises SIGXFSZ, which by
        // default ends a process, so exit code 1 shows that the tool lived to report the failure.
        EXPECT_EQ(RunSaveTool(limited, {dir / name, "--bytes", "10000"}), 1) << name;
        EXPECT_EQ(Slurp(dir / name), old) << name;
    }
    EXPECT_EQ(Names(dir.Path()).size(), std::string("LINKED.PRM OV.PRM SHARED.PRM ").size());
    EXPECT_EQ(Names(aside.Path()), "");
    // 3000 bytes fit under the same limit, so the failures above come from the size and not from
    // the way the tool is started.
    EXPECT_EQ(RunSaveTool(limited, {dir / "OV.PRM", "--bytes", "3000"}), 0);
}

// What saves cut short leave beside a file goes at the next start; what only looks
// like it, what is not a plain file of this user, and what may be the one whole copy
// of the old contents stay.
TEST(PlatformStaleTemporaries, OnlyOurOwnAndOnlyWhatHoldsNothingNeededGo) {
    test::TempDir dir;
    dir.Write("OV.PRM", "record");
    dir.Write("OV.PRM.tmpAbC123", "half a new record");
    dir.Write("OV.PRM.tmp000000", "");
    dir.Write("OV.PRM.tmp", "not ours");
    dir.Write("OV.PRM.tmpAbC12", "not ours");
    dir.Write("OV.PRM.tmpAbC12_", "not ours");
    dir.Write("XOV.PRM.tmpAbC123", "not ours");
    dir.Write("target", "elsewhere");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "OV.PRM.tmpLinked").c_str()), 0);
    dir.Write("OV.PRM.tmpShared", "two names");
    ASSERT_EQ(::link((dir / "OV.PRM.tmpShared").c_str(), (dir / "other name").c_str()), 0);
    const StaleTemporaries left = RemoveStaleTemporaries(dir / "OV.PRM");
    EXPECT_EQ(left.removed.size(), 2u);
    EXPECT_TRUE(left.kept.empty());
    EXPECT_EQ(Names(dir.Path()).size(), std::string("OV.PRM OV.PRM.tmp OV.PRM.tmpAbC12 "
                                                    "OV.PRM.tmpAbC12_ OV.PRM.tmpLinked "
                                                    "OV.PRM.tmpShared XOV.PRM.tmpAbC123 "
                                                    "other name target ")
                                            .size())
        << Names(dir.Path());
    EXPECT_FALSE(std::filesystem::exists(dir / "OV.PRM.tmpAbC123"));
    EXPECT_FALSE(std::filesystem::exists(dir / "OV.PRM.tmp000000"));
}

// A file with other names is saved in place, its old contents copied aside under the
// temporary name first: such a copy that differs from the file may be the only whole
// one left, and stays (named in kept). Beside a file reached through a link, the
// temporaries are the ones beside the file it names.
TEST(PlatformStaleTemporaries, ACopyAsideThatMayBeNeededStays) {
    test::TempDir dir;
    dir.Write("real/ORV.PHO", "torn new bytes");
    ASSERT_EQ(::link((dir / "real/ORV.PHO").c_str(), (dir / "real/SHARED.PHO").c_str()), 0);
    dir.Write("real/ORV.PHO.tmpOld111", "the old contents");
    dir.Write("real/ORV.PHO.tmpSame22", "torn new bytes");
    dir.Write("real/ORV.PHO.tmpEmpty3", "");
    ASSERT_EQ(::symlink((dir / "real/ORV.PHO").c_str(), (dir / "ORV.PHO").c_str()), 0);
    dir.Write("ORV.PHO.tmpBeside", "beside the link");
    const StaleTemporaries left = RemoveStaleTemporaries(dir / "ORV.PHO");
    EXPECT_EQ(left.kept, std::vector<std::string>{dir / "real/ORV.PHO.tmpOld111"});
    EXPECT_EQ(left.removed.size(), 2u);
    EXPECT_EQ(Slurp(dir / "real/ORV.PHO.tmpOld111"), "the old contents");
    EXPECT_FALSE(std::filesystem::exists(dir / "real/ORV.PHO.tmpSame22"));
    EXPECT_FALSE(std::filesystem::exists(dir / "real/ORV.PHO.tmpEmpty3"));
    EXPECT_TRUE(std::filesystem::exists(dir / "ORV.PHO.tmpBeside"));
}

}  // namespace
}  // namespace ov::platform
