// The host files written by several programs at once, as the lines of one board each
// run in a process of their own: callers added and messages left while another line
// packs the file, a write that waits for another line's lock, and the temporary files
// a pack cut short leaves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/message_base.h"
#include "host/user_file.h"
#include "host_fixture.h"
#include "platform/file_lock.h"

namespace ov::host {
namespace {

using testing::HostDirTest;
using HostLines = HostDirTest;

constexpr int kLines = 3;
constexpr int kEachLine = 150;

std::string ItemName(int line, int i) {
    return "Line " + std::to_string(line) + " item " + std::to_string(i);
}

// What the lines do to one file: each adds its items; a packer rewrites the file
// meanwhile; what the file holds afterwards.
struct Traffic {
    const char* name;
    std::function<bool(const HostFiles&, const std::string& first)> start;
    std::function<bool(const HostFiles&, const std::string& item)> add;
    std::function<bool(const HostFiles&)> pack;
    std::function<std::set<std::string>(const HostFiles&)> held;
};

void PrintTo(const Traffic& t, std::ostream* os) { *os << t.name; }

bool LeaveMessage(const HostFiles& files, const std::string& text) {
    MessageHeader header;
    header.from = "A caller";
    header.to = "SysOp";
    header.subject = text.substr(0, 25);
    return AppendMessage(files, header, text).has_value();
}

class SharedHostFiles : public HostDirTest, public ::testing::WithParamInterface<Traffic> {};

// Every line's additions are in the file at the end, whatever the packer did meanwhile.
TEST_P(SharedHostFiles, LinesWritingAtOnceLoseNothing) {
    const Traffic& t = GetParam();
    const HostFiles files = Files();
    ASSERT_TRUE(t.start(files, "First"));
    // The children start together once the pipe closes.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int line = 0; line <= kLines; ++line) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            char c;
            [[maybe_unused]] const ssize_t n = ::read(start[0], &c, 1);
            bool ok = true;
            for (int i = 0; i < kEachLine; ++i)
                ok = (line == kLines ? t.pack(files) : t.add(files, ItemName(line, i))) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a line's write failed";
    }
    std::set<std::string> expected{"First"};
    for (int line = 0; line < kLines; ++line)
        for (int i = 0; i < kEachLine; ++i) expected.insert(ItemName(line, i));
    const std::set<std::string> held = t.held(files);
    std::vector<std::string> lost;
    for (const std::string& name : expected)
        if (!held.contains(name)) lost.push_back(name);
    EXPECT_TRUE(lost.empty()) << lost.size() << " lost, the first " << lost.front();
    EXPECT_EQ(held.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, SharedHostFiles,
    ::testing::Values(Traffic{.name = "Callers",
                              .start =
                                  [](const HostFiles& f, const std::string& name) {
                                      return EnsureSysOpRecord(f, name);
                                  },
                              .add =
                                  [](const HostFiles& f, const std::string& name) {
                                      CurrentUser user;
                                      return AddUser(f, name, user);
                                  },
                              .pack = [](const HostFiles& f) { return PackUsers(f); },
                              .held =
                                  [](const HostFiles& f) {
                                      std::set<std::string> names;
                                      for (const UserRecord& u : ReadUserRecords(f))
                                          names.insert(u.name);
                                      return names;
                                  }},
                      Traffic{.name = "Messages",
                              .start = LeaveMessage,
                              .add = LeaveMessage,
                              .pack = [](const HostFiles& f) { return PackMessages(f); },
                              .held =
                                  [](const HostFiles& f) {
                                      std::set<std::string> bodies;
                                      for (int32_t at : ReadMessageIndex(f))
                                          if (auto m = ReadMessage(f, at)) bodies.insert(m->body);
                                      return bodies;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// While another line holds the user file's lock, a new caller's record waits for it;
// when the wait is over nothing is written. Once the lock is free the record goes in.
TEST_F(HostLines, AWriteWaitsForAnotherLinesLock) {
    HostFiles files = Files();
    ASSERT_TRUE(EnsureSysOpRecord(files, "Sys Op"));
    const std::vector<uint8_t> before = Read("BBSUSER.DAT");
    platform::FileLock other;
    ASSERT_EQ(other.TryHold(platform::LockFileFor(files.PathOf(kUserFile))),
              platform::FileLock::Outcome::kHeld);
    files.SetLockWait(30);
    CurrentUser user;
    EXPECT_FALSE(AddUser(files, "New Caller", user));
    EXPECT_FALSE(PackUsers(files));
    EXPECT_EQ(Read("BBSUSER.DAT"), before);
    other.Release();
    EXPECT_TRUE(AddUser(files, "New Caller", user));
    EXPECT_EQ(ReadUserRecords(files).size(), 2u);
}

// A pack cut short leaves its temporary file: the next start removes it, but only
// while no other line holds the lock of the file it was to replace, and only a plain
// file of this user.
TEST_F(HostLines, APacksLeftoverIsRemovedOnlyUnderItsFilesLock) {
    const HostFiles files = Files();
    for (const char* name : {"BBSUSER.TMP", "BBSFILES.TMP", "bbsmsgs.tmp", "marea.tmp"})
        WriteText(name, "half a pack");
    platform::FileLock other;
    ASSERT_EQ(other.TryHold(platform::LockFileFor(files.PathOf(kMessages))),
              platform::FileLock::Outcome::kHeld);
    const std::vector<std::string> removed = RemoveStaleTemporaries(files);
    EXPECT_EQ(removed, (std::vector<std::string>{Path("BBSUSER.TMP"), Path("BBSFILES.TMP")}));
    EXPECT_TRUE(Exists("bbsmsgs.tmp")) << "another line packs the messages";
    EXPECT_TRUE(Exists("marea.tmp"));
    other.Release();
    EXPECT_EQ(RemoveStaleTemporaries(files),
              (std::vector<std::string>{Path("bbsmsgs.tmp"), Path("marea.tmp")}));

    // A link in a temporary's place is not ours to remove.
    ::symlink(Path("elsewhere").c_str(), Path("BBSUSER.TMP").c_str());
    EXPECT_TRUE(RemoveStaleTemporaries(files).empty());
    struct stat st {};
    EXPECT_EQ(::lstat(Path("BBSUSER.TMP").c_str(), &st), 0);
}

}  // namespace
}  // namespace ov::host
