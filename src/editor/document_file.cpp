/*
 * Loads a document whole into memory, saves it in one atomic step, and can put its bytes into a
 * separate recovery file. Loading checks the limit against the reported size and again while
 * reading. A failed save is examined afterwards to tell a place that cannot take the file from a
 * failed write. Recovery files are only ever created new, so an existing file is not overwritten.
 * MessageFor turns either status into a string number, with 0 for success.
 */
#include "editor/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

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
    // A file of 10 bytes gets a buffer of 11: after 10 bytes one is still free, so the next read
    // returns 0 and the loop ends without a resize.
    size_t have = 0;
    for (;;) {
        // A full buffer means the file holds more than its reported size. One reported as empty
        // starts with 1 byte and grows to 4098, never past limit + 1.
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

}  // namespace

std::string WriteRecoveryFile(const std::string& documentPath, std::string_view bytes,
                              const std::string& fallbackDir) {
    // The place beside the document comes first. If that fails, "/home/u/a.txt" with the fallback
    // "/tmp" is tried as "/tmp/a.txt.recovered".
    std::string written = WriteRecoveryAt(documentPath, bytes);
    if (written.empty() && !fallbackDir.empty())
        written = WriteRecoveryAt(fallbackDir + "/" + NameOf(documentPath), bytes);
    return written;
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
