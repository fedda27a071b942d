#pragma once
// Reading and writing a document's bytes, with the editor's size limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::editor {

// The largest document the editor takes: far beyond the classic 32 KB edit-control
// buffer, still small enough for the text widget to load and lay out quickly.
inline constexpr size_t kMaxDocumentBytes = size_t{8} << 20;

enum class LoadStatus { Ok, OpenFailed, TooLarge, ReadFailed };

// What the file system says of a file, to tell whether another program has changed
// it: the file itself (device and inode), its size and its last changes.
struct DiskStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;  // contents changed (st_mtim)
    int64_t changedNs = 0;   // contents or status changed (st_ctim)
    bool operator==(const DiskStamp&) const = default;
};

// The copy of a document's file the editor holds: the file's stamp and a hash of its
// bytes, taken when it was loaded or saved. A file that did not exist then (a new
// name) has a stamp that does not exist.
struct KnownCopy {
    DiskStamp stamp;
    int64_t takenNs = 0;  // the wall-clock time the stamp was taken
    uint64_t contentHash = 0;
};

struct LoadResult {
    LoadStatus status = LoadStatus::OpenFailed;
    std::string bytes;  // the whole file when Ok, empty otherwise
    KnownCopy copy;     // of the file as read, when Ok
};

// Reads a regular file whole. Anything larger than limit is refused (never truncated);
// a directory, device or FIFO is OpenFailed.
LoadResult ReadDocumentFile(const std::string& path, size_t limit = kMaxDocumentBytes);

enum class SaveStatus { Ok, CreateFailed, WriteFailed };

// Saves through a temporary file and a rename, so a failed save leaves the old file as
// it was. CreateFailed when the file cannot be made at all (no such directory, no
// permission, a directory of that name), WriteFailed when writing the bytes failed.
SaveStatus WriteDocumentFile(const std::string& path, std::string_view bytes,
                             std::string* reason = nullptr);

// The stamp of the file at path now (a link is followed, as loads and saves do).
DiskStamp StampOf(const std::string& path);
uint64_t ContentHash(std::string_view bytes);
// The copy just written to (or read from) path: its stamp now and bytes' hash.
KnownCopy CopyAt(const std::string& path, std::string_view bytes);

// Whether a save to path would overwrite something the editor has not seen: another
// program has made, replaced or rewritten the file since `known` was taken. A file
// that has gone since is no change (nothing would be lost), nor is one merely touched
// or rewritten with the same bytes. A change too close to the taking of the stamp
// for the file system's time to tell apart is found by comparing the bytes.
bool ChangedOnDisk(const KnownCopy& known, const std::string& path);

// Removes what a save cut short (the program was killed, the system went down) left
// beside the document at path: temporaries named as WriteFileAtomically names them
// that can hold nothing the document lacks. Only regular files of this user with no
// other name, last written before beforeNs (the wall-clock start of this program, so
// no save of its own is under way), whose bytes are none or exactly `bytes` (the
// document as just read), are removed; any other (the only copy of an unfinished
// save's new text, or of the old text kept aside) stays. Returns the names removed.
std::vector<std::string> RemoveStaleTemporaries(const std::string& path, std::string_view bytes,
                                                int64_t beforeNs);

// A folder the edits of a document may be written into when the program is ended by a
// signal. When it is missing it is made (0700, with the folders between), but only
// inside makeFrom, an existing folder; empty makeFrom: never made.
struct RecoveryFolder {
    std::string path;
    std::string makeFrom;
    bool operator==(const RecoveryFolder&) const = default;
};

// Where the edits of a document that has no folder of its own (an untitled one), or
// whose folder takes no file, go, in order: home, stateHome + "/scrivel" (made inside
// stateHome's parent unless that is the root; with stateHome unset or empty,
// home + "/.local/state/scrivel", made inside home), tmpDir, then "/tmp". Unset, empty
// and relative names are left out, and so is the root folder: nothing is ever written
// or made in "/".
std::vector<RecoveryFolder> RecoveryFolders(const char* home, const char* stateHome,
                                            const char* tmpDir);
// The same from $HOME, $XDG_STATE_HOME and $TMPDIR.
std::vector<RecoveryFolder> RecoveryFoldersFromEnvironment();

// The edits of a document that could not be asked about (the program was ended by a
// signal) go to a new file, never over an existing one: "<name>.recovered", or
// "<name>.recovered-2" and so on when that name is taken, in documentFolder (empty for
// a document with no file) or, when that takes no new file, in the first fallback
// folder that does. Created 0600 and synced. Returns the path written, empty when
// none could be.
std::string WriteRecoveryFile(const std::string& documentFolder, const std::string& name,
                              std::string_view bytes, const std::vector<RecoveryFolder>& fallbacks);

// The string number of the message for a failed load or save (6 to 10), 0 for Ok.
int MessageFor(LoadStatus status);
int MessageFor(SaveStatus status);

}  // namespace ov::editor
