#pragma once
// Opening a file that something outside the program may have put in place: only a
// regular file is ever opened, a FIFO or device under the name cannot block the open
// or become the file, and a symbolic link is refused where the caller asks for it.

#include <sys/types.h>

#include <string>

namespace ov::platform {

enum class LinkRule {
    Follow,  // a link under the name opens the file it names
    Refuse,  // a link under the name (even a dangling one) is refused
};

// Opens path with the open(2) flags given (O_RDONLY, O_RDWR, O_CREAT, O_EXCL, O_TRUNC
// ...; O_CLOEXEC and O_NOCTTY are always added), mode for a created file. Returns the
// descriptor, blocking as usual, or -1 with errno: ELOOP for a refused link, EISDIR
// for a directory, EINVAL for any other kind of file (FIFO, device, socket), or what
// the system reported.
int OpenOutsideFile(const std::string& path, int flags, LinkRule links, mode_t mode = 0644);

// The reason for an OpenOutsideFile failure, in words: "is a symbolic link", "is a
// directory", "is not a regular file", else the system's text.
std::string OutsideFileErrorText(int err);

// Ignores SIGXFSZ, so that a write past the file-size limit fails with EFBIG and the
// save's own error path runs, instead of the signal ending the program mid-save.
// Programs call it first thing; started programs get the default back.
void IgnoreFileSizeSignal();

}  // namespace ov::platform
