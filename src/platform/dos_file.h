#pragma once
// DOS-style file access: small integer handles with -1 on failure, and the directory
// operations the program's file code expects. Every path goes through ResolveDosPath,
// so stored DOS forms ("C:\OV\PHONE\ORV.PHO"), either separator and any letter case of
// an existing name work.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace ov::platform {

enum class DosAccess { Read, Write, ReadWrite };
enum class DosOrigin { Begin = 0, Current = 1, End = 2 };

// Opens an existing regular file (a link to one is followed; a directory, FIFO or
// device is refused without blocking). A file without write permission bits (the DOS
// read-only attribute) cannot be opened for Write or ReadWrite, whoever runs the
// program. Returns the handle or -1.
int DosOpen(std::string_view path, DosAccess access);
// Creates the file or truncates an existing regular one (of whatever case), for
// writing and reading. Returns the handle or -1 (also for a read-only existing file,
// a directory, FIFO or device).
int DosCreate(std::string_view path);
// Byte count transferred (0 at end of file) or -1. DosWrite writes all size bytes
// unless the system takes no more (a full disk): then the count that went, or -1
// when none did.
int DosRead(int handle, void* buffer, int size);
int DosWrite(int handle, const void* bytes, int size);
// New position from the start, or -1.
long DosSeek(int handle, long offset, DosOrigin origin);
// 0, or -1 when handle was not open.
int DosClose(int handle);

// One open file, closed when it goes out of scope.
class DosFile {
public:
    DosFile() = default;
    explicit DosFile(int handle) : m_handle(handle) {}
    DosFile(DosFile&& other) noexcept : m_handle(other.Release()) {}
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile() { Close(); }

    static DosFile Open(std::string_view path, DosAccess access) {
        return DosFile(DosOpen(path, access));
    }
    static DosFile Create(std::string_view path) { return DosFile(DosCreate(path)); }

    bool IsOpen() const { return m_handle >= 0; }
    int Handle() const { return m_handle; }
    int Read(void* buffer, int size) { return DosRead(m_handle, buffer, size); }
    int Write(const void* bytes, int size) { return DosWrite(m_handle, bytes, size); }
    long Seek(long offset, DosOrigin origin = DosOrigin::Begin) {
        return DosSeek(m_handle, offset, origin);
    }
    // Size in bytes, or -1; the position is kept.
    long Size() const;
    void Close();
    int Release();

private:
    int m_handle = -1;
};

struct DosDirEntry {
    std::string name;  // as stored on disk
    uint64_t size = 0;
    std::time_t modified = 0;
    bool directory = false;
    bool readOnly = false;  // no write permission bits
};

// True when name matches a DOS wildcard pattern, ignoring case: "*" any run, "?" any
// one character, "*.*" everything, a pattern ending in "." ("*.") names without an
// extension.
bool MatchDosWildcard(std::string_view pattern, std::string_view name);

// The entries of a directory search such as "C:\OV\PHONE\*.PHO" or "scripts/*.scr"
// (a pattern without a directory searches the current one), sorted by name; "." and
// ".." never appear; directories only when includeDirectories.
std::vector<DosDirEntry> FindFiles(std::string_view pattern, bool includeDirectories = false);

// The directory operations; true on success. DosDelete removes files only;
// DosRename refuses to replace another existing file (as DOS does), but a change of
// letter case of one name works.
bool DosDelete(std::string_view path);
bool DosRename(std::string_view from, std::string_view to);
bool DosMakeDirectory(std::string_view path);
bool DosChangeDirectory(std::string_view path);
bool DosFileExists(std::string_view path);
bool DosDirectoryExists(std::string_view path);
// The current directory (absolute host path, no trailing "/" except for the root).
std::string DosCurrentDirectory();

}  // namespace ov::platform
