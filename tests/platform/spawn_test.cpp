/*
 * Runs real programs through Spawn and ChildProcess and checks what reaches the child and what
 * comes back. Spawn hands out a bare pid and error, and the caller collects the child with
 * WaitChild, while a ChildProcess owns its child until it is destroyed. Children leave their
 * findings in a file under a TempDir, read by Slurp after the wait, or in their exit code.
 */
#include "platform/spawn.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"

namespace ov::platform {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PlatformSpawn, ArgumentsReachTheChildUnchanged) {
    test::TempDir dir;
    std::string out = dir / "args";
    // sh -c takes the word after the script as $0, so out names the output file and the loop sees
    // only the words behind it. The empty argument must still show up as [].
    std::vector<std::string> argv = {
        "/bin/sh", "-c",          "for a; do printf '[%s]' \"$a\"; done > \"$0\"",
        out,       "two words",   "\"quoted\"",
        "it's",    "$HOME",       "; rm -rf /",
        "",        "back\\slash", "*"};
    ChildProcess child(argv);
    ASSERT_TRUE(child.Started()) << child.StartError();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(Slurp(out), "[two words][\"quoted\"][it's][$HOME][; rm -rf /][][back\\slash][*]");
}

TEST(PlatformSpawn, RunsInTheGivenDirectoryAndFindsProgramsOnPath) {
    test::TempDir dir;
    // The bare sh needs the PATH search, and the relative name lands in dir only if the child
    // starts there.
    SpawnResult r = Spawn({"sh", "-c", "pwd > here"}, dir.Path());
    ASSERT_GT(r.pid, 0);
    EXPECT_EQ(WaitChild(r.pid), 0);
    EXPECT_EQ(Slurp(dir / "here"), dir.Path() + "\n");
}

TEST(PlatformSpawn, ExitCodesAndSignals) {
    EXPECT_EQ(ChildProcess({"/bin/sh", "-c", "exit 7"}).Wait(), 7);
    // An exit status keeps eight bits, so 300 arrives as 44. The SIGKILL (9) below arrives as 137.
    EXPECT_EQ(ChildProcess({"/bin/sh", "-c", "exit 300"}).Wait(), 300 & 0xFF);
    EXPECT_EQ(ChildProcess({"/bin/sh", "-c", "kill -KILL $$"}).Wait(), 128 + SIGKILL);
}

TEST(PlatformSpawn, AMissingProgramIsReported) {
    SpawnResult r = Spawn({"/nonexistent/program"});
    EXPECT_EQ(r.pid, -1);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_EQ(Spawn({"no-such-program-anywhere"}).error, ENOENT);
    EXPECT_EQ(Spawn({}).error, EINVAL);
}

TEST(PlatformSpawn, PollDoesNotWaitAndTheObjectReapsItsChild) {
    pid_t pid;
    {
        ChildProcess child({"sleep", "30"});
        ASSERT_TRUE(child.Started());
        pid = child.Pid();
        EXPECT_FALSE(child.Poll().has_value());
    }
    // Gone and reaped: not even a zombie answers.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(PlatformSpawn, PollReportsTheEnd) {
    ChildProcess child({"/bin/sh", "-c", "exit 3"});
    std::optional<int> code;
    // At most 2000 sleeps of 5 ms, so about ten seconds before giving up.
    for (int i = 0; i < 2000 && !code; ++i) {
        code = child.Poll();
        if (!code) ::usleep(5000);
    }
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
    EXPECT_EQ(child.Poll(), 3);  // keeps answering
}

TEST(PlatformSpawn, APidFdTurnsReadableWhenTheChildEnds) {
    ChildProcess child({"sleep", "0.2"});
    ASSERT_TRUE(child.Started());
    // Opened before anything reaps the child, so the pid cannot have passed to another process.
    int fd = OpenPidFd(child.Pid());
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);  // still running
    EXPECT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_EQ(child.Poll(), 0);  // ended, so the poll answers at once
    ::close(fd);
    EXPECT_EQ(OpenPidFd(-1), -1);
}

}  // namespace
}  // namespace ov::platform
