/*
 * Saves a file by writing a temporary beside it and renaming that over the target, or by rewriting
 * the target in place when a rename would break hard links or ownership. WriteFileAtomically picks
 * the route from the target's stat data and falls back to SaveInPlace when the folder refuses a
 * temporary or the owner cannot be carried over. Scratch holds each descriptor and temporary name
 * and removes the file on return unless Keep was called. Helpers report failure through errno,
 * which has to be read before another system call changes it. RemoveStaleTemporaries later clears
 * what interrupted saves left, recognising the files by name.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/outside_file.h"
#include "platform/write_guard.h"

namespace ov::platform {

namespace {

// Make builds names from these two constants and IsTemporaryNameFor checks against them, so both
// change together.
constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kTemporaryRandom = 6;  // the XXXXXX mkostemp fills in

// A descriptor and, for a temporary, its name: both go unless kept.
class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { Drop(); }

    // Creates the file under a new unique name: for "/d/a.txt" the template is
    // "/d/a.txt.tmpXXXXXX". On failure name stays empty, so Drop has nothing to unlink.
    bool Make(const std::string& nameBase) {
        std::vector<char> tmpl(nameBase.begin(), nameBase.end());
        tmpl.insert(tmpl.end(), kTemporarySuffix, kTemporarySuffix + sizeof kTemporarySuffix - 1);
        tmpl.insert(tmpl.end(), kTemporaryRandom, 'X');
        tmpl.push_back('\0');
        fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) return false;
        name = tmpl.data();
        return true;
    }
    // Closes the descriptor; the file stays. False with errno when the close failed.
    bool Close() {
        int rc = fd >= 0 ? ::close(fd) : 0;
        // The descriptor is forgotten even when close fails, because its number may already belong
        // to another file.
        fd = -1;
        return rc == 0;
    }
    // Without a name Drop unlinks nothing; the descriptor is still closed.
    void Keep() { name.clear(); }
    void Drop() {
        // close and unlink may change errno, so the value from before the clean-up is put back.
        int saved = errno;
        Close();
        if (!name.empty()) ::unlink(name.c_str());
        name.clear();
        errno = saved;
    }

    int fd = -1;
    std::string name;
};

bool Fail(std::string* errorText, int err) {
    if (errorText) *errorText = std::strerror(err);
    return false;
}

std::string DirectoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string NameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a finished rename durable. Failure is ignored, since the new file is already in place by
// then.
void SyncDirectoryOf(const std::string& path) {
    int dfd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

mode_t CurrentUmask() {
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Writes at explicit offsets, so the descriptor's own position does not matter: SaveInPlace can
// write from byte 0 after ReadAll has moved to the end.
bool WriteAllAt(int fd, const void* data, size_t size, off_t at) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd, p, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write of nothing sets no errno and would repeat forever, so it becomes an I/O error.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Appends everything from the current position to the end. On failure out may hold part of the
// file.
bool ReadAll(int fd, std::vector<char>& out) {
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.insert(out.end(), chunk, chunk + n);
    }
}

// Puts bytes into fd from the start and cuts the file there, then syncs it.
bool WriteWhole(int fd, const void* data, size_t size) {
    // The cut matters when the file shrinks: 40 new bytes over 100 old ones would otherwise keep
    // 60 old bytes at the tail.
    return WriteAllAt(fd, data, size, 0) && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
           ::fsync(fd) == 0;
}

// The old contents in a synced file beside the target, or, when its directory takes
// no new files, in the temporary folder.
bool CopyAside(const std::string& path, const std::vector<char>& old, Scratch& aside) {
    if (!aside.Make(path)) {
        const char* tmpdir = std::getenv("TMPDIR");
        // For "/home/u/a.txt" with TMPDIR unset or empty this gives "/tmp/a.txt.old", to which
        // Make adds its suffix.
        std::string base = (tmpdir && *tmpdir ? std::string(tmpdir) : std::string("/tmp")) + "/" +
                           NameOf(path) + ".old";
        if (!aside.Make(base)) return false;
    }
    return WriteWhole(aside.fd, old.data(), old.size());
}

// Keeps the same inode, so other names, owner and mode survive. The old contents must be read and
// synced aside before the first byte is overwritten, as they are the only way back if the write
// fails.
bool SaveInPlace(const std::string& path, const void* data, size_t size, std::string* errorText) {
    Scratch file;
    file.fd = OpenOutsideFile(path, O_RDWR, LinkRule::Follow);
    if (file.fd < 0) return Fail(errorText, errno);
    std::vector<char> old;
    if (!ReadAll(file.fd, old)) return Fail(errorText, errno);
    Scratch aside;
    if (!CopyAside(path, old, aside)) return Fail(errorText, errno);
    if (!WriteWhole(file.fd, data, size)) {
        // Kept now because putting the old bytes back makes calls that can change errno.
        int err = errno;
        // The old bytes fit where they were, so putting them back needs no new space.
        if (WriteWhole(file.fd, old.data(), old.size())) return Fail(errorText, err);
        // Should even that fail, the copy aside is the one whole copy left: it stays.
        if (errorText)
            *errorText =
                std::string(std::strerror(err)) + "; the old contents are in " + aside.name;
        aside.Keep();
        return false;
    }
    if (!file.Close()) return Fail(errorText, errno);
    return true;
}

// Whether replacing the file would change what it is: another name shares it.
bool SharedByOtherNames(const struct stat& st) { return st.st_nlink > 1; }

}  // namespace

bool WriteFileAtomically(const std::string& pathText, const void* data, size_t size, mode_t mode,
                         std::string* errorText) {
    // Saving through a symbolic link updates the file it names, and the link stays.
    if (WriteRefused(pathText)) return Fail(errorText, EROFS);
    std::string path = pathText;
    struct stat lst {};
    // Without following the link, the rename below would replace the link itself by a regular
    // file.
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* target = ::realpath(path.c_str(), nullptr)) {
            path = target;
            std::free(target);
        }
    }
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(errorText, EISDIR);
    // A rename would put a regular file where a device, FIFO or socket stood.
    if (exists && !S_ISREG(st.st_mode)) {
        if (errorText) *errorText = OutsideFileErrorText(EINVAL);
        return false;
    }
    // A rename would give only this name the new contents and leave the other names on the old
    // ones.
    if (exists && SharedByOtherNames(st)) return SaveInPlace(path, data, size, errorText);

    Scratch tmp;
    if (!tmp.Make(path)) {
        int err = errno;
        // Only a permission refusal leads to the in-place route; other errors, such as a full
        // disk, are reported with the target untouched.
        if (exists && (err == EACCES || err == EPERM))
            return SaveInPlace(path, data, size, errorText);
        return Fail(errorText, err);
    }
    // An existing file passes on all its mode bits. A new one with mode 0644 under umask 027 gets
    // 0640.
    mode_t finalMode = exists ? st.st_mode & 07777 : mode & ~CurrentUmask();
    if (exists) {
        struct stat made {};
        // Ownership is settled before fchmod because changing the owner can clear the set-user and
        // set-group bits.
        bool sameOwner =
            ::fstat(tmp.fd, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
        if (!sameOwner && ::fchown(tmp.fd, st.st_uid, st.st_gid) != 0) {
            tmp.Drop();
            return SaveInPlace(path, data, size, errorText);
        }
    }
    if (::fchmod(tmp.fd, finalMode) != 0) return Fail(errorText, errno);
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!WriteAllAt(tmp.fd, data, size, 0) || ::fsync(tmp.fd) != 0) return Fail(errorText, errno);
    if (!tmp.Close()) return Fail(errorText, errno);
    if (::rename(tmp.name.c_str(), path.c_str()) != 0) return Fail(errorText, errno);
    // The rename used up the temporary name, so the destructor must not try to unlink it.
    tmp.Keep();
    SyncDirectoryOf(path);
    return true;
}

// For "a.txt" the prefix "a.txt.tmp" has 9 characters, so "a.txt.tmpAb3x9Z" with 15 passes. The
// length is checked first, which leaves exactly six characters for the loop.
bool IsTemporaryNameFor(const std::string& fileName, const std::string& candidate) {
    const std::string prefix = fileName + kTemporarySuffix;
    if (candidate.size() != prefix.size() + kTemporaryRandom ||
        candidate.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < candidate.size(); ++i) {
        char c = candidate[i];
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return false;
    }
    return true;
}

namespace {

// A file that cannot be opened or read counts as different, which makes RemoveStaleTemporaries
// keep the candidate.
bool SameContents(const std::string& a, const std::string& b) {
    const int fa = OpenOutsideFile(a, O_RDONLY, LinkRule::Refuse);
    const int fb = OpenOutsideFile(b, O_RDONLY, LinkRule::Follow);
    std::vector<char> ca, cb;
    const bool read = fa >= 0 && fb >= 0 && ReadAll(fa, ca) && ReadAll(fb, cb);
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return read && ca == cb;
}

// path with a link in its place followed.
std::string Followed(const std::string& path) {
    // realpath fails for a missing file; the path as given still lets its folder be searched.
    char* target = ::realpath(path.c_str(), nullptr);
    if (target == nullptr) return path;
    std::string out = target;
    std::free(target);
    return out;
}

}  // namespace

// A folder that cannot be opened gives an empty list, the same as one without temporaries.
std::vector<std::string> TemporariesOf(const std::string& pathText) {
    const std::string path = Followed(pathText);
    const std::string folder = DirectoryOf(path);
    const std::string name = NameOf(path);
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (IsTemporaryNameFor(name, entry->d_name))
                found.push_back((folder == "/" ? "" : folder) + "/" + entry->d_name);
        ::closedir(dir);
    }
    return found;
}

StaleTemporaries RemoveStaleTemporaries(const std::string& pathText) {
    StaleTemporaries out;
    const std::string path = Followed(pathText);
    const std::vector<std::string> candidates = TemporariesOf(path);
    struct stat file {};
    const bool exists = ::stat(path.c_str(), &file) == 0;
    // Either condition means a leftover could be a copy of old contents and not just unfinished
    // new ones.
    const bool savedInPlace = exists && (SharedByOtherNames(file) || file.st_uid != ::geteuid());
    for (const std::string& candidate : candidates) {
        struct stat st {};
        // lstat looks at the candidate itself, so a link with a matching name is passed over, as
        // is another user's file.
        if (::lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            st.st_uid != ::geteuid())
            continue;
        // An empty or identical leftover holds nothing that the file lacks, so it can go. Without
        // savedInPlace the contents are not compared.
        if (savedInPlace && st.st_size != 0 && !SameContents(candidate, path)) {
            out.kept.push_back(candidate);
            continue;
        }
        // A leftover that could not be removed appears in neither list.
        if (!WriteRefused(candidate) && ::unlink(candidate.c_str()) == 0)
            out.removed.push_back(candidate);
    }
    return out;
}

}  // namespace ov::platform
