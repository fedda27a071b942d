#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ov::platform {

namespace {

bool Fail(std::string* errorText, int err, int fd, const std::string& tmp) {
    if (errorText) *errorText = std::strerror(err);
    if (fd >= 0) ::close(fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    return false;
}

void SyncDirectoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

mode_t CurrentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

bool WriteFileAtomically(const std::string& pathText, const void* data, size_t size, mode_t mode,
                         std::string* errorText) {
    // Saving through a symbolic link updates the file it names, and the link stays.
    std::string path = pathText;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* target = ::realpath(path.c_str(), nullptr)) {
            path = target;
            std::free(target);
        }
    }
    struct stat st {};
    mode_t finalMode = mode & ~CurrentUmask();
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return Fail(errorText, EISDIR, -1, {});
        finalMode = st.st_mode & 07777;
    }
    std::vector<char> tmpl(path.begin(), path.end());
    const char suffix[] = ".tmpXXXXXX";
    tmpl.insert(tmpl.end(), suffix, suffix + sizeof suffix);
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return Fail(errorText, errno, -1, {});
    std::string tmp(tmpl.data());
    if (::fchmod(fd, finalMode) != 0) return Fail(errorText, errno, fd, tmp);
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errorText, errno, fd, tmp);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return Fail(errorText, errno, fd, tmp);
    if (::close(fd) != 0) return Fail(errorText, errno, -1, tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return Fail(errorText, errno, -1, tmp);
    SyncDirectoryOf(path);
    return true;
}

}  // namespace ov::platform
