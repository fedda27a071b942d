// A pack that cannot finish (a write the file-size limit cuts short, the process killed
// half-way) leaves the file it packs as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/file_base.h"
#include "host/message_base.h"
#include "host/user_file.h"
#include "host_fixture.h"

namespace ov::host {
namespace {

using testing::HostDirTest;

// Runs body in a child process and returns its exit status (-signal when killed).
int InChild(const std::function<int()>& body, const std::function<void(pid_t)>& meanwhile = {}) {
    // The fork copies the parent's memory, so body sees the fixture and its captures as they stand
    // here, and whatever it changes in memory is lost when the child ends; the files on disk are
    // how its work reaches the parent. _exit skips the exit handlers and buffered output inherited
    // from the test runner.
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    if (meanwhile) meanwhile(pid);
    // Zero also covers a child that meanwhile has already reaped: waitpid then fails, leaves
    // status alone, and the result reads as a normal exit with 0.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit codes are 0 or more and signals are negative, so the two can't be confused: a child
    // ended by SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Builds the image of a user file in which slots 3, 13, 23 and so on hold no user. With count 20
// two slots are empty and a pack keeps 18 records.
std::vector<uint8_t> UsersWithGaps(int count) {
    // The vector starts zeroed, so a slot the loop skips stays a record of zero bytes and the
    // slots after it keep their offsets.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * kUserRecordSize);
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 3) continue;  // a removed record
        std::array<uint8_t, kUserRecordSize> image{};
        EncodeUser(NewCallerRecord("User " + std::to_string(i)), image);
        std::copy(image.begin(), image.end(), bytes.begin() + i * kUserRecordSize);
    }
    return bytes;
}

// One kind of host file for the limit test. fill runs in the parent and must leave file larger
// than the limit; pack runs in the child under that limit and returns false on failure.
struct LimitCase {
    const char* name;
    const char* file;  // the file packed
    const char* temp;  // its temporary copy
    std::function<void(const HostFiles&)> fill;
    std::function<bool(const HostFiles&)> pack;
};

class HostSafePack : public HostDirTest, public ::testing::WithParamInterface<LimitCase> {};

// The limit lets the copy start and cuts a write short; the next write fails with EFBIG.
TEST_P(HostSafePack, AShortWriteKeepsTheOriginal) {
    HostFiles files = Files();
    GetParam().fill(files);
    std::vector<uint8_t> before = Read(GetParam().file);
    // Twice the 3000-byte limit leaves room for the records a pack drops. A small file would fit
    // under the limit and the pack would simply succeed.
    ASSERT_GT(before.size(), 6000u);
    // The limit belongs to the whole process and an ordinary user can't raise a hard limit again,
    // so it is set in a child. SIGXFSZ has to be ignored first because its default action kills
    // the process before the pack could see and report the error.
    int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write of 2048 bytes at offset 2048, for example, stores 952 bytes and returns that
        // count, which is not an error by itself.
        rlimit limit{3000, 3000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return GetParam().pack(files) ? 0 : 1;
    });
    // A child killed by a signal would give a negative number here, so 1 means that the pack
    // itself came back with false.
    EXPECT_EQ(status, 1) << "the pack must report the failed write";
    EXPECT_EQ(Read(GetParam().file), before);
    EXPECT_FALSE(Exists(GetParam().temp));
}

INSTANTIATE_TEST_SUITE_P(
    Packs, HostSafePack,
    ::testing::Values(LimitCase{.name = "users",
                                .file = "BBSUSER.DAT",
                                .temp = "BBSUSER.TMP",
                                .fill =
                                    [](const HostFiles& f) {
                                        // Both temporaries live until the end of the full
                                        // expression: the vector outlasts the write that reads it,
                                        // and the stream is flushed and closed before the test
                                        // reads the file back.
                                        std::ofstream(f.PathOf(kUserFile), std::ios::binary)
                                            .write(reinterpret_cast<const char*>(
                                                       UsersWithGaps(20).data()),
                                                   20 * kUserRecordSize);
                                    },
                                .pack = [](const HostFiles& f) { return PackUsers(f); }},
                      LimitCase{.name = "files",
                                .file = "BBSFILES.DAT",
                                .temp = "BBSFILES.TMP",
                                .fill =
                                    [](const HostFiles& f) {
                                        // The areas are set up with the same directory that
                                        // PackFiles gets below.
                                        EnsureFileAreas(f, "/tmp");
                                        for (int i = 0; i < 20; ++i) {
                                            FileRecord r;
                                            r.name = "F" + std::to_string(i) + ".ZIP";
                                            AppendFileRecord(f, r);
                                        }
                                    },
                                .pack = [](const HostFiles& f) { return PackFiles(f, "/tmp"); }},
                      LimitCase{.name = "messages",
                                .file = "BBSMSGS.DAT",
                                .temp = "bbsmsgs.tmp",
                                .fill =
                                    [](const HostFiles& f) {
                                        // Twenty bodies of 300 characters make 6000 bytes of text,
                                        // and the headers take the file past the size the test
                                        // asks for.
                                        for (int i = 0; i < 20; ++i) {
                                            MessageHeader h;
                                            h.from = "M" + std::to_string(i);
                                            AppendMessage(f, h, std::string(300, 'm'));
                                        }
                                    },
                                .pack = [](const HostFiles& f) { return PackMessages(f); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Killed at any moment, the pack leaves either the old file or the whole packed one;
// a later pack over the stale temporary file then succeeds.
TEST_F(HostDirTest, AKilledPackLeavesTheOriginalOrTheWholeCopy) {
    // The file is large so that the copy lasts long enough for the parent to catch it under way.
    // Of the 40000 slots 4000 are empty, which leaves 36000 records.
    constexpr int kUsers = 40000;
    std::vector<uint8_t> original = UsersWithGaps(kUsers);
    Write("BBSUSER.DAT", original);
    std::vector<uint8_t> packed;
    for (int i = 0; i < kUsers; ++i)
        if (i % 10 != 3)
            packed.insert(packed.end(), original.begin() + i * kUserRecordSize,
                          original.begin() + (i + 1) * kUserRecordSize);

    HostFiles files = Files();
    std::string temp = Path("BBSUSER.TMP");
    bool killedMidway = false;
    int status = InChild([&] { return PackUsers(files) ? 0 : 1; },
                         [&](pid_t child) {
                             // The deadline bounds the polling, not the pack: when it passes,
                             // InChild still waits for the child to finish by itself.
                             auto give_up =
                                 std::chrono::steady_clock::now() + std::chrono::seconds(20);
                             std::error_code ec;
                             while (std::chrono::steady_clock::now() < give_up) {
                                 // The error_code overload is needed because the temporary file
                                 // doesn't exist at first and the other one would throw. A size
                                 // above 0 shows that copying has begun.
                                 auto size = std::filesystem::file_size(temp, ec);
                                 if (!ec && size > 0) {
                                     ::kill(child, SIGKILL);
                                     killedMidway = true;
                                     return;
                                 }
                                 // The pack ended before a copy was seen. This call takes its exit
                                 // status, so InChild returns 0 and the test goes on to expect the
                                 // packed file.
                                 if (::waitpid(child, nullptr, WNOHANG) == child) return;
                             }
                         });
    std::vector<uint8_t> after = Read("BBSUSER.DAT");
    RecordProperty("killed_midway", killedMidway && status == -SIGKILL ? "yes" : "no");
    RecordProperty("original_kept", after == original ? "yes" : "no");
    // killedMidway says that the signal was sent, status whether it ended the child. A child that
    // had already finished when the signal came reports its own exit code and must have left the
    // packed file.
    if (killedMidway && status == -SIGKILL) {
        EXPECT_TRUE(after == original || after == packed) << "a file of " << after.size();
    } else {
        EXPECT_EQ(after, packed);
    }
    ASSERT_TRUE(PackUsers(files));
    EXPECT_EQ(Read("BBSUSER.DAT"), packed);
    EXPECT_FALSE(Exists("BBSUSER.TMP"));
}

}  // namespace
}  // namespace ov::host
