#pragma once
// Saving a file without ever losing the previous copy: the bytes go to a temporary
// file beside the target, are flushed to disk, and the temporary is renamed over it.
// Where a rename would change what the file is, the file is rewritten in place
// instead, with its old contents kept aside until the new ones are on disk.

#include <sys/types.h>
#include <cstddef>
#include <string>
#include <vector>

namespace ov::platform {

// Writes size bytes to path. A new file is made through "<path>.tmpXXXXXX" + fsync +
// rename, with mode less the umask. An existing file keeps its owner, group and
// permission bits: it is replaced the same way when the temporary can be given them,
// and rewritten in place (old contents copied aside and synced first, put back when
// the write fails) when it has other hard links, when its owner or group cannot be
// given to a new file, or when the directory takes no new files. A path that is a
// symbolic link saves into the file it names. Returns false on any failure, with the
// old file as it was and no temporary left behind; errorText receives the reason
// when given.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode = 0644,
                         std::string* errorText = nullptr);

// True when candidate is a name WriteFileAtomically gives its temporaries for a file
// named fileName: fileName + ".tmp" + six letters and digits. A save cut short by a
// crash can leave one behind; the name alone does not say whether it holds the new
// bytes, a copy of the old ones, or nothing.
bool IsTemporaryNameFor(const std::string& fileName, const std::string& candidate);

// The paths of the temporaries (IsTemporaryNameFor) that stand beside the file path
// names (a link is followed), whatever they are.
std::vector<std::string> TemporariesOf(const std::string& path);

struct StaleTemporaries {
    std::vector<std::string> removed;  // full paths
    std::vector<std::string> kept;     // full paths of those that may be needed
};

// Removes what saves of path that were cut short left beside the file it names (a
// link is followed): its temporaries (IsTemporaryNameFor) that are regular files of
// this user with one link. Call it only while holding what keeps every other writer
// of path away (the suite's lock, the file's own lock), or a save under way loses its
// temporary. A temporary that may be the one whole copy of the old contents is kept:
// one that is not empty and differs from the file, when the file has other names or
// another owner (its saves are made in place, with the old contents copied aside).
StaleTemporaries RemoveStaleTemporaries(const std::string& path);

}  // namespace ov::platform
