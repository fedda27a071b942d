#include "platform/outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/write_guard.h"

namespace ov::platform {

namespace {

int OutsideOpenFlags(int flags, LinkRule links) {
    // O_NONBLOCK keeps a FIFO without a writer, or a device waiting for carrier, from
    // hanging the open; it is cleared again once the file is known to be regular.
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == LinkRule::Refuse) flags |= O_NOFOLLOW;
    return flags;
}

}  // namespace

int OpenOutsideFile(const std::string& path, int flags, LinkRule links, mode_t mode) {
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0 && WriteRefused(path))
        return -1;
    int fd;
    do fd = ::open(path.c_str(), OutsideOpenFlags(flags, links), mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO opened for writing without a reader answers ENXIO at once.
        struct stat st {};
        if (errno == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            errno = EINVAL;
        return -1;
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    if (err == 0 && (flags & O_NONBLOCK) == 0) {
        int now = ::fcntl(fd, F_GETFL);
        if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) err = errno;
    }
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::string OutsideFileErrorText(int err) {
    switch (err) {
        case ELOOP:
            return "is a symbolic link";
        case EISDIR:
            return "is a directory";
        case EINVAL:
            return "is not a regular file";
        default:
            return std::strerror(err);
    }
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace ov::platform
