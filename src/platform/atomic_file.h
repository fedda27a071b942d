#pragma once
// Saving a file without ever losing the previous copy: the bytes go to a temporary
// file beside the target, are flushed to disk, and the temporary is renamed over it.

#include <sys/types.h>
#include <cstddef>
#include <string>

namespace ov::platform {

// Writes size bytes to path through "<path>.tmpXXXXXX" + fsync + rename.
// mode (less the umask) applies when the file is new; an existing file keeps its
// permission bits. A path that is a symbolic link saves into the file it names.
// Returns false (and leaves the old file untouched) on any failure; errorText
// receives the system's reason when given.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode = 0644,
                         std::string* errorText = nullptr);

}  // namespace ov::platform
