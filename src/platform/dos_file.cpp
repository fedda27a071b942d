/*
 * Offers DOS-style file calls on top of POSIX ones. Calls that take a path turn it into a host
 * path with ResolveDosPath first, and an empty result counts as failure. DosOpen and DosCreate
 * return a plain descriptor for DosRead, DosWrite, DosSeek and DosClose, which DosFile can own and
 * close. Failures come back as -1, false or an empty result. FindFiles lists a folder by passing
 * each name through MatchDosWildcard and then MatchPart.
 */
#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>

#include "platform/dos_path.h"
#include "platform/outside_file.h"
#include "platform/write_guard.h"

namespace ov::platform {

namespace {

// The DOS read-only attribute is a regular file with no write bit at all: 0444 is protected, 0644
// is not. A missing file is not protected, so DosCreate can make it.
bool WriteProtected(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool MatchPart(std::string_view p, std::string_view n) {
    // Iterative match with one backtrack point for the last "*".
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        // Letter case is ignored. The casts are needed because tolower is undefined for negative
        // char values.
        if (pi < p.size() &&
            (p[pi] == '?' || std::tolower(static_cast<unsigned char>(p[pi])) ==
                                 std::tolower(static_cast<unsigned char>(n[ni])))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last "*" takes one more character and matching resumes behind it.
            // With "a*c" and "abcc", the "*" first takes nothing, then "b", then "bc", and the
            // final "c" completes the match.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Once the name is used up, only trailing "*" may remain in the pattern; a leftover "?" or
    // letter fails.
    return pi == p.size();
}

}  // namespace

// Opens an existing file without creating or emptying it. The caller owns the returned descriptor.
int DosOpen(std::string_view path, DosAccess access) {
    std::string host = ResolveDosPath(path);
    if (host.empty()) return -1;
    int flags = 0;
    switch (access) {
        case DosAccess::Read:
            flags |= O_RDONLY;
            break;
        case DosAccess::Write:
            flags |= O_WRONLY;
            break;
        case DosAccess::ReadWrite:
            flags |= O_RDWR;
            break;
    }
    // Permission checks do not stop root, but the read-only attribute must.
    if (access != DosAccess::Read && WriteProtected(host)) return -1;
    // Data files only: a FIFO, device or directory under the name is refused without
    // blocking. The paths are the record's own or reduced to names inside their
    // folders, so a link there is one the user made.
    int fd = OpenOutsideFile(host, flags, LinkRule::Follow);
    return fd < 0 ? -1 : fd;
}

// Creates the file or empties an existing one, open for reading and writing. The protection test
// comes first because O_TRUNC discards the old contents on opening.
int DosCreate(std::string_view path) {
    std::string host = ResolveDosPath(path);
    if (host.empty() || WriteProtected(host)) return -1;
    int fd = OpenOutsideFile(host, O_RDWR | O_CREAT | O_TRUNC, LinkRule::Follow);
    return fd < 0 ? -1 : fd;
}

// Makes one successful read, so the count may be below size; 0 means the end of the file.
int DosRead(int handle, void* buffer, int size) {
    if (handle < 0 || size < 0) return -1;
    ssize_t n;
    do n = ::read(handle, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

// Repeats short writes until all is written. If 60 of 100 bytes went out before an error, 60 is
// returned and not -1, so callers must compare the result with size.
int DosWrite(int handle, const void* bytes, int size) {
    if (handle < 0 || size < 0) return -1;
    const char* p = static_cast<const char*>(bytes);
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(handle, p + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        // A device that takes nothing would otherwise keep this loop going.
        if (n <= 0) return done > 0 ? done : -1;
        done += static_cast<int>(n);
    }
    return done;
}

// Returns the new position from the start of the file, whichever origin was used.
long DosSeek(int handle, long offset, DosOrigin origin) {
    if (handle < 0) return -1;
    int whence = origin == DosOrigin::Begin     ? SEEK_SET
                 : origin == DosOrigin::Current ? SEEK_CUR
                                                : SEEK_END;
    off_t pos = ::lseek(handle, offset, whence);
    return pos < 0 ? -1 : static_cast<long>(pos);
}

int DosClose(int handle) {
    if (handle < 0) return -1;
    return ::close(handle) == 0 ? 0 : -1;
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    // Assigning an object to itself would otherwise close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_handle = other.Release();
    }
    return *this;
}

// Asks the descriptor and not the position, so reading and writing carry on where they were.
long DosFile::Size() const {
    struct stat st {};
    if (m_handle < 0 || ::fstat(m_handle, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

void DosFile::Close() {
    if (m_handle >= 0) ::close(m_handle);
    m_handle = -1;
}

// Hands the descriptor to the caller, who must close it; this object's Close then does nothing.
int DosFile::Release() {
    int h = m_handle;
    m_handle = -1;
    return h;
}

bool MatchDosWildcard(std::string_view pattern, std::string_view name) {
    // "*.*" covers names without a dot too, such as "README", which MatchPart would reject for
    // lacking one.
    if (pattern == "*.*" || pattern == "*") return true;
    if (!pattern.empty() && pattern.back() == '.') {
        // "NAME." and "*." ask for names without an extension.
        if (name.find('.') != std::string_view::npos) return false;
        // The dot has done its work: "*." goes on as "*" and accepts "README", while "a.txt" was
        // refused above.
        pattern.remove_suffix(1);
    }
    return MatchPart(pattern, name);
}

std::vector<DosDirEntry> FindFiles(std::string_view pattern, bool includeDirectories) {
    std::string text(pattern);
    size_t cut = text.find_last_of("/\\");
    std::string dirText, mask;
    if (cut == std::string::npos) {
        if (HasDriveLetter(text)) {
            // A drive without a folder means its root here: "C:*.TXT" splits into "C:\" and
            // "*.TXT".
            dirText = text.substr(0, 2) + "\\";
            mask = text.substr(2);
        } else {
            mask = text;
        }
    } else {
        // The separator stays with the folder, so "\*.TXT" still names the root and not the
        // current folder.
        dirText = text.substr(0, cut + 1);
        mask = text.substr(cut + 1);
    }
    if (mask.empty()) mask = "*.*";
    std::string dir = dirText.empty() ? "." : ResolveDosPath(dirText);
    std::vector<DosDirEntry> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    // The name is not empty here, since opendir fails on an empty one.
    if (dir.back() != '/') dir += '/';
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || !MatchDosWildcard(mask, name)) continue;
        struct stat st {};
        // stat follows links, so a link is listed with its target's size and kind; one whose
        // target is gone is skipped.
        if (::stat((dir + e->d_name).c_str(), &st) != 0) continue;
        bool isDir = S_ISDIR(st.st_mode);
        if (isDir ? !includeDirectories : !S_ISREG(st.st_mode)) continue;
        out.push_back(DosDirEntry{std::string(name), static_cast<uint64_t>(st.st_size), st.st_mtime,
                                  isDir, (st.st_mode & 0222) == 0});
    }
    ::closedir(d);
    // readdir gives no fixed order. Names compare byte by byte, so "B" comes before "a".
    std::sort(out.begin(), out.end(),
              [](const DosDirEntry& a, const DosDirEntry& b) { return a.name < b.name; });
    return out;
}

bool DosDelete(std::string_view path) {
    std::string host = ResolveDosPath(path);
    struct stat st {};
    // lstat makes a link count as itself: the link is deleted and its target stays, even when that
    // is a directory.
    if (host.empty() || ::lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return !WriteRefused(host) && ::unlink(host.c_str()) == 0;
}

bool DosRename(std::string_view from, std::string_view to) {
    std::string src = ResolveDosPath(from);
    std::string dst = ResolveDosPath(to);
    if (src.empty() || dst.empty() || WriteRefused(src) || WriteRefused(dst)) return false;
    struct stat st {};
    // DOS refuses to rename over an existing file; so do we, so nothing is lost. A
    // case-only rename of the same file is allowed.
    if (::lstat(dst.c_str(), &st) == 0) {
        struct stat ss {};
        // The same inode on the same device means both names lead to one file, as "a.txt" and
        // "A.TXT" do where the file system ignores case.
        if (::lstat(src.c_str(), &ss) != 0 || ss.st_ino != st.st_ino || ss.st_dev != st.st_dev)
            return false;
    }
    return ::rename(src.c_str(), dst.c_str()) == 0;
}

bool DosMakeDirectory(std::string_view path) {
    std::string host = ResolveDosPath(path);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return !host.empty() && !WriteRefused(host) && ::mkdir(host.c_str(), 0755) == 0;
}

// Changes the folder of the whole process, and with it what relative host paths and
// DosCurrentDirectory refer to.
bool DosChangeDirectory(std::string_view path) {
    std::string host = ResolveDosPath(path);
    return !host.empty() && ::chdir(host.c_str()) == 0;
}

// True only for regular files, after following links; a directory or device gives false.
bool DosFileExists(std::string_view path) {
    std::string host = ResolveDosPath(path);
    struct stat st {};
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DosDirectoryExists(std::string_view path) {
    std::string host = ResolveDosPath(path);
    struct stat st {};
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DosCurrentDirectory() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace ov::platform
