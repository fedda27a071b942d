#pragma once
// A folder the program opened read-only (ov --read-only on a suite). While one is
// installed, the file primitives refuse to change anything inside it, failing with
// EROFS: OpenOutsideFile for writing (and so DosOpen and DosCreate),
// WriteFileAtomically, DosDelete, DosRename and DosMakeDirectory. A part of the
// program that did not ask first still writes nothing there.

#include <string>

#include "platform/installed.h"

namespace ov::platform {

struct ReadOnlyFolder {
    static constexpr const char* kInstanceName = "read-only folder";

    explicit ReadOnlyFolder(const std::string& path);
    std::string folder;  // absolute, links resolved
};

using InstalledReadOnlyFolder = Installed<ReadOnlyFolder>;

// True, with errno set to EROFS, when a read-only folder is installed and path
// (absolute, or relative to the current directory) lies in it, following the links
// of the part of the path that exists.
bool WriteRefused(const std::string& path);

}  // namespace ov::platform
