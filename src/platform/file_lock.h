#pragma once
// Locks other processes see: an fcntl write lock on the whole of a lock file. The lock
// belongs to the open file description (F_OFD_SETLK), so closing some other descriptor
// of the same file cannot drop it, and a second FileLock on the file conflicts with
// the first even inside one process; the kernel lets it go when the process ends,
// however it ends, so a crash never leaves a file locked.
//
// A file that is saved through a temporary file and a rename cannot carry its own
// lock (the rename puts a new file under the name, and a writer waiting on the old
// one would then write to a file nobody reads). Such a file is guarded by a lock file
// beside it that stays in place: LockFileFor(path).
//
// The holder writes "PID HOST" into the lock file, so a process that finds it held
// can say who holds it.

#include <string>

namespace ov::platform {

// The lock file that guards the file at path: path + ".LCK".
std::string LockFileFor(const std::string& path);

// How long a writer waits for another writer of the same file by default.
inline constexpr int kDefaultLockWaitMs = 5000;

class FileLock {
public:
    enum class Outcome {
        kHeld,    // this object holds the lock
        kBusy,    // another holder has it
        kFailed,  // the lock file cannot be opened or locked
    };

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Release(); }

    // Tries once to lock the lock file at path, made (0644 less the umask) when
    // missing; a link, directory or FIFO under the name is refused. On kBusy why
    // receives who holds it ("process 123", "process 123 on host", "another
    // process"), on kFailed what failed.
    Outcome TryHold(const std::string& path, std::string* why = nullptr);
    // Tries until the lock is held or waitMs milliseconds have passed.
    Outcome Hold(const std::string& path, int waitMs, std::string* why = nullptr);
    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
};

// Who holds the lock file at path, as FileLock's kBusy says it; "another process"
// when the file names nobody.
std::string LockHolder(const std::string& path);

}  // namespace ov::platform
