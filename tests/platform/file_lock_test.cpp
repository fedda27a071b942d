// Locks other processes see: held, refused naming the holder, let go when the holder
// dies however it dies, waited for; and the folder a program opened read-only, where
// no primitive writes.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "common/temp_dir.h"
#include "platform/atomic_file.h"
#include "platform/dos_file.h"
#include "platform/outside_file.h"
#include "platform/write_guard.h"

namespace ov::platform {
namespace {

namespace fs = std::filesystem;
using Outcome = FileLock::Outcome;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string HostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// A child process that holds the lock at path until it is told to end (the pipe
// closes) or is killed.
class Holder {
public:
    explicit Holder(const std::string& path) {
        int ready[2], stop[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(stop), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            FileLock lock;
            const char held = lock.TryHold(path) == Outcome::kHeld ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = ::write(ready[1], &held, 1);
            char c;
            n = ::read(stop[0], &c, 1);  // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        m_stop = stop[1];
        char held = 0;
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        m_held = held == 'y';
    }
    ~Holder() {
        End();
        Wait();
    }
    bool Held() const { return m_held; }
    pid_t Pid() const { return m_pid; }
    void End() {
        if (m_stop >= 0) ::close(m_stop);
        m_stop = -1;
    }
    void Kill() { ::kill(m_pid, SIGKILL); }
    void Wait() {
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_stop = -1;
    bool m_held = false;
};

TEST(PlatformFileLock, OneHolderAtATimeAndASecondIsToldWho) {
    test::TempDir dir;
    const std::string path = dir / "OVNODE1.LCK";
    FileLock first;
    ASSERT_EQ(first.TryHold(path), Outcome::kHeld);
    EXPECT_EQ(Slurp(path), std::to_string(::getpid()) + " " + HostName() + "\n");
    // Another holder in this very process is refused too: the lock is the open file's.
    FileLock second;
    std::string why;
    EXPECT_EQ(second.TryHold(path, &why), Outcome::kBusy);
    EXPECT_EQ(why, "process " + std::to_string(::getpid()));
    EXPECT_FALSE(second.Held());
    // Other descriptors of the file come and go without taking the lock with them.
    ::close(::open(path.c_str(), O_RDONLY));
    EXPECT_EQ(second.TryHold(path), Outcome::kBusy);
    first.Release();
    EXPECT_EQ(second.TryHold(path), Outcome::kHeld);
}

// The kernel lets go of a dead holder's lock: a kill -9 leaves the file, not the lock.
TEST(PlatformFileLock, AKilledHoldersLockIsFreeAtOnce) {
    test::TempDir dir;
    const std::string path = dir / "OVNODE1.LCK";
    Holder other(path);
    ASSERT_TRUE(other.Held());
    FileLock mine;
    std::string why;
    EXPECT_EQ(mine.TryHold(path, &why), Outcome::kBusy);
    EXPECT_EQ(why, "process " + std::to_string(other.Pid()));
    other.Kill();
    other.Wait();
    EXPECT_EQ(mine.TryHold(path), Outcome::kHeld);
}

// A writer waits for another's lock; past the wait it is told who still holds it.
TEST(PlatformFileLock, HoldWaitsForTheOtherToLetGo) {
    test::TempDir dir;
    const std::string path = dir / "ORV.PHO.LCK";
    Holder other(path);
    ASSERT_TRUE(other.Held());
    FileLock mine;
    std::string why;
    EXPECT_EQ(mine.Hold(path, 30, &why), Outcome::kBusy);
    EXPECT_EQ(why, "process " + std::to_string(other.Pid()));
    other.End();  // lets go as soon as it sees the pipe close, while Hold waits
    EXPECT_EQ(mine.Hold(path, 20000), Outcome::kHeld);
}

TEST(PlatformFileLock, WhatStandsUnderTheNameIsNeverTakenForTheLockFile) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* says;
    } rows[] = {
        {.name = "folder",
         .make = [](const std::string& p) { fs::create_directory(p); },
         .says = "is a directory"},
        {.name = "fifo",
         .make = [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         .says = "is not a regular file"},
        {.name = "link",
         .make = [&](const std::string& p) { fs::create_symlink(dir / "elsewhere", p); },
         .says = "is a symbolic link"},
    };
    for (const auto& row : rows) {
        const std::string path = dir / row.name;
        row.make(path);
        FileLock lock;
        std::string why;
        EXPECT_EQ(lock.TryHold(path, &why), Outcome::kFailed) << row.name;
        EXPECT_EQ(why, path + ": " + row.says) << row.name;
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST(PlatformFileLock, TheHolderIsNamedFromTheFile) {
    test::TempDir dir;
    const struct {
        std::string text;
        std::string holder;
    } rows[] = {
        {.text = "4321 " + HostName() + "\n", .holder = "process 4321"},
        {.text = "4321 far-away\n", .holder = "process 4321 on far-away"},
        {.text = "4321", .holder = "process 4321"},
        {.text = "", .holder = "another process"},
        {.text = "-7 x\n", .holder = "another process"},
        {.text = "ov\n", .holder = "another process"},
    };
    for (const auto& row : rows) {
        dir.Write("X.LCK", row.text);
        EXPECT_EQ(LockHolder(dir / "X.LCK"), row.holder) << row.text;
    }
    EXPECT_EQ(LockHolder(dir / "NONE.LCK"), "another process");
}

// Inside a folder opened read-only no primitive writes, creates, renames or removes;
// outside it, and with no folder installed, they work.
TEST(PlatformReadOnlyFolder, NoPrimitiveChangesAnythingInside) {
    test::TempDir dir;
    dir.Write("suite/OV.PRM", "record");
    dir.Write("suite2/OV.PRM", "record");
    fs::create_directories(dir / "outside");
    fs::create_symlink(dir / "outside", dir / "suite/OUT");
    fs::create_symlink(dir / "suite", dir / "alias");
    using Write = std::function<bool(const std::string& folder)>;
    const struct {
        const char* name;
        Write write;
    } writes[] = {
        {.name = "atomic save",
         .write =
             [](const std::string& f) { return WriteFileAtomically(f + "/OV.PRM", "new", 3); }},
        {.name = "create",
         .write = [](const std::string& f) { return DosFile::Create(f + "/NEW.TXT").IsOpen(); }},
        {.name = "open for writing",
         .write =
             [](const std::string& f) {
                 return DosFile::Open(f + "/OV.PRM", DosAccess::ReadWrite).IsOpen();
             }},
        {.name = "outside open",
         .write =
             [](const std::string& f) {
                 const int fd =
                     OpenOutsideFile(f + "/LOG", O_WRONLY | O_CREAT | O_APPEND, LinkRule::Refuse);
                 if (fd >= 0) ::close(fd);
                 return fd >= 0;
             }},
        {.name = "folder",
         .write = [](const std::string& f) { return DosMakeDirectory(f + "/D"); }},
        {.name = "rename",
         .write = [](const std::string& f) { return DosRename(f + "/OV.PRM", f + "/OV.OLD"); }},
        {.name = "delete", .write = [](const std::string& f) { return DosDelete(f + "/OV.PRM"); }},
    };
    ReadOnlyFolder suite(dir / "suite");
    for (const auto& w : writes) {
        {
            ScopedInstall<ReadOnlyFolder> installed(suite);
            errno = 0;
            EXPECT_FALSE(w.write(dir / "suite")) << w.name;
            EXPECT_EQ(errno, EROFS) << w.name;
            EXPECT_FALSE(w.write(dir / "alias")) << w.name << ", through a link to the folder";
            EXPECT_EQ(Slurp(dir / "suite/OV.PRM"), "record") << w.name;
            // A folder of a similar name, and a place a link inside leads out to.
            EXPECT_TRUE(w.write(dir / "suite2")) << w.name;
            dir.Write("suite2/OV.PRM", "record");
            EXPECT_TRUE(w.write(dir / "suite/OUT")) << w.name;
            dir.Write("outside/OV.PRM", "record");
            EXPECT_TRUE(DosFile::Open(dir / "suite/OV.PRM", DosAccess::Read).IsOpen());
        }
        EXPECT_TRUE(w.write(dir / "suite")) << w.name << ", with no folder read-only";
        dir.Write("suite/OV.PRM", "record");
    }
}

}  // namespace
}  // namespace ov::platform
