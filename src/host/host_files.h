#pragma once
// Where the host's data files live, the replacement of a file through a temporary
// copy that every pack uses, and the locks that let several programs (the lines of one
// board, each a process of its own) write the same files: every change of the user
// file, the message base and the file base is made under that file's lock, held while
// the file is read for the change and written.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"
#include "platform/file_lock.h"

namespace ov::host {

inline constexpr std::string_view kUserFile = "BBSUSER.DAT";
inline constexpr std::string_view kUserTemp = "BBSUSER.TMP";
inline constexpr std::string_view kFileBase = "BBSFILES.DAT";
inline constexpr std::string_view kFileTemp = "BBSFILES.TMP";
inline constexpr std::string_view kFileAreas = "BBSFAREA.DAT";
inline constexpr std::string_view kMessageAreas = "BBSMAREA.DAT";
inline constexpr std::string_view kMessages = "BBSMSGS.DAT";
inline constexpr std::string_view kMessageTemp = "bbsmsgs.tmp";
inline constexpr std::string_view kMessageIndex = "marea.ndx";
inline constexpr std::string_view kMessageIndexTemp = "marea.tmp";
inline constexpr std::string_view kUploadDescriptions = "udesc.tmp";
inline constexpr std::string_view kReceiveLog = "recv.log";

// The directory of the host files (the program's working directory in a session).
class HostFiles {
public:
    explicit HostFiles(std::string directory) : m_directory(std::move(directory)) {}

    const std::string& Directory() const { return m_directory; }
    // The host path of one of the names above, matched to an existing file whatever
    // its letter case.
    std::string PathOf(std::string_view name) const;

    // Takes the write lock of the file name into lock (its lock file beside it,
    // platform::LockFileFor), waiting for another writer up to the lock wait. False
    // only when another process keeps it that long; a lock file that cannot be made
    // leaves the write as safe as it was without one.
    bool Lock(std::string_view name, platform::FileLock& lock) const;
    void SetLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }

private:
    std::string m_directory;
    int m_lockWaitMs = platform::kDefaultLockWaitMs;
};

// Removes the temporary files of packs cut short (BBSUSER.TMP, BBSFILES.TMP,
// bbsmsgs.tmp, marea.tmp: regular files of this user with one link), each only while
// holding the lock of the file it was to replace, so a pack under way elsewhere keeps
// its own. Returns the paths removed.
std::vector<std::string> RemoveStaleTemporaries(const HostFiles& files);

inline constexpr size_t kFileBlockSize = 64 * 1024;

// Bytes written to a replacement file in blocks; the first failed or short write is
// kept and every later write is refused.
class PackWriter {
public:
    explicit PackWriter(platform::DosFile& file) : m_file(file) {}
    bool Write(std::span<const uint8_t> bytes);
    // Writes what is buffered; false once any write has failed.
    bool Flush();
    long Position() const { return m_position; }
    bool Failed() const { return m_failed; }

private:
    platform::DosFile& m_file;
    std::vector<uint8_t> m_buffer;
    long m_position = 0;
    bool m_failed = false;
};

// Reads a file front to back in blocks, so record-sized reads cost no system call each.
class BlockReader {
public:
    explicit BlockReader(platform::DosFile& file) : m_file(file) {}
    // As ReadFully: the count read, less at the end of the file, or -1.
    long Read(std::span<uint8_t> bytes);

private:
    platform::DosFile& m_file;
    std::vector<uint8_t> m_block;
    size_t m_at = 0;
    bool m_end = false;
};

enum class ReplaceResult {
    Replaced,       // the target now holds what fill wrote
    SourceMissing,  // nothing happened
    Failed,         // the target is untouched and the temporary file is gone
};

// Opens source (read-only) and a new temporary file, lets fill copy what it keeps, then
// flushes the copy to disk and renames it over target. The target is replaced only
// when fill returned true and every write, the flush and the close succeeded. When
// allowMissingSource, a missing source reads as empty instead of SourceMissing.
ReplaceResult ReplaceThroughTemp(
    const std::string& source, const std::string& temp, const std::string& target,
    const std::function<bool(BlockReader& source, PackWriter& out)>& fill,
    bool allowMissingSource = false);

// At most limit bytes from the start of the file at path; none when it cannot be read.
std::optional<std::string> ReadFileHead(const std::string& path, size_t limit);

// Reads up to size bytes, repeating short reads; the count read (less at the end of the
// file) or -1.
long ReadFully(platform::DosFile& file, std::span<uint8_t> bytes);

inline long ReadFully(BlockReader& reader, std::span<uint8_t> bytes) { return reader.Read(bytes); }

// Every whole record of size bytes in the file at path, in file order (a partial
// record at the end is ignored); none when the file is missing.
std::vector<std::vector<uint8_t>> ReadWholeRecords(const std::string& path, size_t size);

// Writes one record of bytes.size() bytes at index (inside the file, or just past its
// last whole record). False when the file is missing, the index lies further out, or
// the write falls short.
bool WriteRecordAt(const std::string& path, long index, std::span<const uint8_t> bytes);

// Writes all bytes at the end of the file; a short write is undone by cutting the file
// back to where it was. The offset the bytes went to, or -1.
long AppendChecked(platform::DosFile& file, std::span<const uint8_t> bytes);

}  // namespace ov::host
