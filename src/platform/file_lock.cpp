/*
 * Takes and gives up a write lock on a lock file, and reads back the name its holder left there.
 * Hold repeats TryHold while the outcome is kBusy and time remains. TryHold calls WriteHolder only
 * once LockWhole has succeeded, so a process that loses never overwrites the holder's text. The
 * open descriptor in m_fd carries the lock: Release closes it and leaves the file in place.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/outside_file.h"

namespace ov::platform {

namespace {

constexpr std::chrono::milliseconds kRetryPause{10};
constexpr size_t kHolderTextLimit = 300;

// Start 0 with length 0 covers the file to its end however far it grows. F_OFD_SETLK answers
// EINVAL unless l_pid is 0.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

// 0 when locked, else errno: EAGAIN (or EACCES) when another holder has it.
int LockWhole(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    // A kernel without lock descriptions: the process's own lock, which the caller
    // does not open the file a second time to lose.
    if (errno == EINVAL) {
        lock = WholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &lock) == 0) return 0;
    }
    return errno;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

void WriteHolder(int fd) {
    const std::string text = std::to_string(::getpid()) + " " + HostName() + "\n";
    // Emptying the file first keeps the tail of a longer old text from surviving behind a shorter
    // one. A reader that comes in between finds no text and reports another process.
    if (::ftruncate(fd, 0) != 0) return;
    // The holder's name is a courtesy to whoever finds the file locked.
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
}

void Fail(std::string* why, const std::string& path, int err) {
    if (why) *why = path + ": " + OutsideFileErrorText(err);
}

}  // namespace

std::string LockFileFor(const std::string& path) { return path + ".LCK"; }

FileLock::FileLock(FileLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void FileLock::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

FileLock::Outcome FileLock::TryHold(const std::string& path, std::string* why) {
    // A lock already held is dropped before the new try, so after kBusy or kFailed this object
    // holds nothing.
    Release();
    const int fd = OpenOutsideFile(path, O_RDWR | O_CREAT, LinkRule::Refuse, 0644);
    if (fd < 0) {
        Fail(why, path, errno);
        return Outcome::kFailed;
    }
    const int err = LockWhole(fd);
    if (err == 0) {
        m_fd = fd;
        WriteHolder(fd);
        return Outcome::kHeld;
    }
    ::close(fd);
    if (err == EAGAIN || err == EACCES) {
        if (why) *why = LockHolder(path);
        return Outcome::kBusy;
    }
    Fail(why, path, err);
    return Outcome::kFailed;
}

FileLock::Outcome FileLock::Hold(const std::string& path, int waitMs, std::string* why) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const Outcome outcome = TryHold(path, why);
        // The deadline is tested after the try, so a waitMs of 0 still makes one attempt.
        if (outcome != Outcome::kBusy || std::chrono::steady_clock::now() >= deadline)
            return outcome;
        // A writer keeps the lock for one save: a short pause is enough.
        std::this_thread::sleep_for(kRetryPause);
    }
}

constexpr const char* kNobody = "another process";

// Text "4242 alpha" gives "process 4242" on the host alpha and "process 4242 on alpha" elsewhere.
// Text that does not start with a positive number gives kNobody.
std::string LockHolder(const std::string& path) {
    const int fd = OpenOutsideFile(path, O_RDONLY, LinkRule::Refuse);
    if (fd < 0) return kNobody;
    char text[kHolderTextLimit] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return kNobody;
    const std::string_view line(text, static_cast<size_t>(n));
    long pid = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
    if (error != std::errc() || pid <= 0) return kNobody;
    std::string holder = "process " + std::to_string(pid);
    std::string_view host = line.substr(static_cast<size_t>(end - line.data()));
    while (!host.empty() && host.front() == ' ') host.remove_prefix(1);
    host = host.substr(0, host.find('\n'));
    if (!host.empty() && host != HostName()) holder.append(" on ").append(host);
    return holder;
}

}  // namespace ov::platform
