#include "editor/document_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "editor/editor_strings.h"
#include "platform/atomic_file.h"
#include "platform/outside_file.h"

namespace ov::editor {

namespace {

// Closes the descriptor on every way out of a function; a negative one marks a failed open. It
// must not be copied, or both copies would close the same descriptor.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// "/tmp/a.txt" gives "/tmp", "/a.txt" gives "/" and a bare "a.txt" gives ".".
std::string DirectoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

DiskStamp StampFrom(const struct stat& st) {
    DiskStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modifiedNs = Nanoseconds(st.st_mtim);
    stamp.changedNs = Nanoseconds(st.st_ctim);
    return stamp;
}

int64_t WallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// File times come from a clock that moves in ticks of a few milliseconds and may lag
// the wall clock by one: a change this close to the taking of a stamp may not show in
// the stamp at all.
constexpr int64_t kTimestampDoubtNs = 1'000'000'000;

}  // namespace

DiskStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return StampFrom(st);
}

uint64_t ContentHash(std::string_view bytes) {
    // FNV-1a, 64 bits: no file another program writes is made to collide with it.
    uint64_t hash = 14695981039346656037ULL;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

KnownCopy CopyAt(const std::string& path, std::string_view bytes) {
    KnownCopy copy;
    copy.takenNs = WallClockNs();
    copy.stamp = StampOf(path);
    copy.contentHash = ContentHash(bytes);
    return copy;
}

bool ChangedOnDisk(const KnownCopy& known, const std::string& path) {
    DiskStamp now = StampOf(path);
    if (!now.exists) return false;         // gone: a save loses nothing
    if (!known.stamp.exists) return true;  // made by another program since
    const DiskStamp& was = known.stamp;
    bool doubtful = known.takenNs - std::max(was.modifiedNs, was.changedNs) < kTimestampDoubtNs;
    if (now == was && !doubtful) return false;
    if (now.size != was.size) return true;
    // Same size: replaced, touched or rewritten, or too recent to tell. The bytes decide.
    LoadResult current = ReadDocumentFile(path);
    return current.status != LoadStatus::Ok || ContentHash(current.bytes) != known.contentHash;
}

LoadResult ReadDocumentFile(const std::string& path, size_t limit) {
    LoadResult result;
    // The user names the file, so a link is theirs to follow.
    Fd file{platform::OpenOutsideFile(path, O_RDONLY, platform::LinkRule::Follow)};
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return result;
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        result.status = LoadStatus::TooLarge;
        return result;
    }
    // Read one byte past the limit so a file that grows while it is read is still refused.
    std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (bytes.size() > limit) {
                result.status = LoadStatus::TooLarge;
                return result;
            }
            bytes.resize(std::min(limit + 1, bytes.size() * 2 + 4096));
        }
        ssize_t n = ::read(file.fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.status = LoadStatus::ReadFailed;
            return result;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have > limit) {
        result.status = LoadStatus::TooLarge;
        return result;
    }
    bytes.resize(have);
    result.status = LoadStatus::Ok;
    result.copy.takenNs = WallClockNs();
    if (::fstat(file.fd, &st) == 0) result.copy.stamp = StampFrom(st);
    result.copy.contentHash = ContentHash(bytes);
    result.bytes = std::move(bytes);
    return result;
}

SaveStatus WriteDocumentFile(const std::string& path, std::string_view bytes, std::string* reason) {
    if (platform::WriteFileAtomically(path, bytes.data(), bytes.size(), 0644, reason))
        return SaveStatus::Ok;
    // The write tells only that it failed, so the cause is looked up now. Creating a file takes
    // write and search permission on its directory; when both are there and the path is no
    // directory, the failure counts as a write error.
    struct stat st {};
    bool isDirectory = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    std::string dir = DirectoryOf(path);
    if (isDirectory || ::access(dir.c_str(), W_OK | X_OK) != 0) return SaveStatus::CreateFailed;
    return SaveStatus::WriteFailed;
}

namespace {

constexpr int kRecoveryNames = 100;

// Writes bytes to a new file at path; false (and nothing left) when it exists or fails.
bool WriteNewFile(const std::string& path, std::string_view bytes, int& err) {
    // With O_EXCL a taken name fails with EEXIST, which WriteRecoveryAt relies on to move to the
    // next name. Mode 0600 leaves the copy to its owner alone.
    Fd file{platform::OpenOutsideFile(path, O_WRONLY | O_CREAT | O_EXCL, platform::LinkRule::Refuse,
                                      0600)};
    if (file.fd < 0) {
        err = errno;
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Data may still be only in the cache after write, so the copy counts as made once fsync
    // succeeds too.
    if (done == bytes.size() && ::fsync(file.fd) == 0) return true;
    // Saved before unlink, which can change errno.
    err = errno;
    ::unlink(path.c_str());
    return false;
}

std::string NameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first free recovery name for base in turn; empty when none could be written.
std::string WriteRecoveryAt(const std::string& base, std::string_view bytes) {
    for (int n = 1; n <= kRecoveryNames; ++n) {
        // The names run "a.txt.recovered", "a.txt.recovered-2" and so on up to "-100".
        std::string path = base + ".recovered" + (n == 1 ? "" : "-" + std::to_string(n));
        int err = 0;
        if (WriteNewFile(path, bytes, err)) return path;
        // Only a taken name is worth another number; an error such as a missing directory would
        // meet the next name too.
        if (err != EEXIST) return {};
    }
    return {};
}

// A folder name usable for recovery: absolute, and not the root however spelt.
std::string UsableFolder(const char* text) {
    if (!text || text[0] != '/') return {};
    std::string normal = std::filesystem::path(text).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal == "/" ? std::string() : normal;
}

// Makes folder.path where it is missing, when makeFrom exists and holds it.
bool MakeFolder(const RecoveryFolder& folder) {
    struct stat st {};
    if (folder.makeFrom.empty() ||
        folder.path.compare(0, folder.makeFrom.size() + 1, folder.makeFrom + "/") != 0)
        return false;
    if (::stat(folder.makeFrom.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder.path, ec);
    if (ec) return false;
    ::chmod(folder.path.c_str(), 0700);
    return true;
}

}  // namespace

std::vector<std::string> RemoveStaleTemporaries(const std::string& path, std::string_view bytes,
                                                int64_t beforeNs) {
    std::vector<std::string> removed;
    // A save through a link puts its temporary beside the file the link names.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    const std::string folder = DirectoryOf(target);
    const std::string name = NameOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return removed;
    std::vector<std::string> candidates;
    while (dirent* entry = ::readdir(dir))
        if (platform::IsTemporaryNameFor(name, entry->d_name))
            candidates.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& candidate : candidates) {
        std::string full = folder;
        full += '/';
        full += candidate;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            st.st_uid != ::geteuid())
            continue;
        // A save under way writes, and so moves the time of last change, as it goes.
        if (Nanoseconds(st.st_mtim) >= beforeNs) continue;
        if (st.st_size != 0) {
            if (static_cast<size_t>(st.st_size) != bytes.size()) continue;
            LoadResult held = ReadDocumentFile(full, bytes.size());
            if (held.status != LoadStatus::Ok || held.bytes != bytes) continue;
        }
        if (::unlink(full.c_str()) == 0) removed.push_back(candidate);
    }
    return removed;
}

std::vector<RecoveryFolder> RecoveryFolders(const char* home, const char* stateHome,
                                            const char* tmpDir) {
    std::vector<RecoveryFolder> folders;
    auto add = [&](const std::string& path, const std::string& makeFrom) {
        if (path.empty()) return;
        for (const RecoveryFolder& f : folders)
            if (f.path == path) return;
        folders.push_back({path, makeFrom});
    };
    const std::string homeFolder = UsableFolder(home);
    add(homeFolder, {});
    if (std::string state = UsableFolder(stateHome); !state.empty()) {
        // A state folder missing from the root itself is not made: nothing goes there.
        const std::string parent = DirectoryOf(state);
        add(state + "/scrivel", parent == "/" ? std::string() : parent);
    } else if (!homeFolder.empty()) {
        add(homeFolder + "/.local/state/scrivel", homeFolder);
    }
    add(UsableFolder(tmpDir), {});
    add("/tmp", {});
    return folders;
}

std::vector<RecoveryFolder> RecoveryFoldersFromEnvironment() {
    return RecoveryFolders(std::getenv("HOME"), std::getenv("XDG_STATE_HOME"),
                           std::getenv("TMPDIR"));
}

std::string WriteRecoveryFile(const std::string& documentFolder, const std::string& name,
                              std::string_view bytes,
                              const std::vector<RecoveryFolder>& fallbacks) {
    if (!documentFolder.empty()) {
        std::string written = WriteRecoveryAt(documentFolder + "/" + name, bytes);
        if (!written.empty()) return written;
    }
    for (const RecoveryFolder& folder : fallbacks) {
        struct stat st {};
        if (::stat(folder.path.c_str(), &st) != 0 && !MakeFolder(folder)) continue;
        std::string written = WriteRecoveryAt(folder.path + "/" + name, bytes);
        if (!written.empty()) return written;
    }
    return {};
}

int MessageFor(LoadStatus status) {
    switch (status) {
        case LoadStatus::Ok:
            return 0;
        case LoadStatus::OpenFailed:
            return kStrNotAbleToOpen;
        case LoadStatus::TooLarge:
            return kStrTooLarge;
        case LoadStatus::ReadFailed:
            return kStrNotAbleToRead;
    }
    // Reached only for a value outside the enumerators. With no default in the switch, the
    // compiler can warn when a new status lacks a case.
    return kStrNotAbleToOpen;
}

int MessageFor(SaveStatus status) {
    switch (status) {
        case SaveStatus::Ok:
            return 0;
        case SaveStatus::CreateFailed:
            return kStrNotAbleToCreate;
        case SaveStatus::WriteFailed:
            return kStrNotAbleToWrite;
    }
    return kStrNotAbleToWrite;
}

}  // namespace ov::editor
