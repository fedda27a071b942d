/*
 * Stores received files in one directory and reads files to send, both through plain descriptors.
 * DirectoryStore goes from Open through Write to Close: Write gathers bytes in m_pending, Flush
 * puts them on disk in large pieces, and Close flushes the rest. A write error or an exceeded
 * quota sets m_writeFailed, which makes further writes fail until the next Open and makes Close
 * report failure. PathSource holds one descriptor for its reads and checksums.
 */
#include "transfer/files/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos_path.h"
#include "platform/outside_file.h"
#include "transfer/crc.h"

namespace ov::transfer {

// Reading with pread leaves the descriptor's own offset alone, so a checksum taken between two
// reads of a PathSource does not disturb them. A length of 0 reads nothing and gives 0. End of
// file before length gives nullopt rather than the checksum of a shorter prefix.
std::optional<uint32_t> PrefixCrcOf(int fd, uint64_t length) {
    std::vector<uint8_t> buffer(65536);
    uint32_t crc = kCrc32Initial;
    uint64_t done = 0;
    while (done < length) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
        ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        crc = Crc32Update(crc, {buffer.data(), static_cast<size_t>(n)});
        done += static_cast<uint64_t>(n);
    }
    return ~crc;
}

namespace {

// write may take only part of the bytes, so the loop goes on from where it stopped; a signal just
// repeats the call.
bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// --- DirectoryStore -------------------------------------------------------------

DirectoryStore::~DirectoryStore() { Close(false, 0); }

std::string DirectoryStore::PathOf(const std::string& name) const { return m_dir + "/" + name; }

std::string DirectoryStore::PlainName(std::string_view received) {
    return platform::PlainFileName(received);
}

std::optional<FileFacts> DirectoryStore::Existing(const std::string& name) {
    struct stat st {};
    // lstat looks at the name itself, so a link is reported as taken whatever it points to. Only
    // ENOENT means the name is free.
    if (::lstat(PathOf(name).c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return FileFacts{UINT64_MAX, 0, 0};  // unreadable: taken
    }
    if (!S_ISREG(st.st_mode)) return FileFacts{UINT64_MAX, 0, 0};
    return FileFacts{static_cast<uint64_t>(st.st_size), st.st_mtime, st.st_mode};
}

std::optional<uint32_t> DirectoryStore::PrefixCrc(const std::string& name, uint64_t length) {
    int fd = platform::OpenOutsideFile(PathOf(name), O_RDONLY, platform::LinkRule::Refuse);
    if (fd < 0) return std::nullopt;
    auto crc = PrefixCrcOf(fd, length);
    ::close(fd);
    return crc;
}

bool DirectoryStore::Open(const std::string& name, uint64_t offset) {
    // A file still open is closed as incomplete, which under keepExisting also removes it.
    if (m_fd >= 0) Close(false, 0);
    m_writeFailed = false;
    m_openPath = PathOf(name);
    // A read-only folder refuses the write, links are not followed and the descriptor
    // is not inherited (OpenOutsideFile).
    int flags = O_WRONLY | O_CREAT;
    if (m_rules.keepExisting) {
        if (offset != 0) return false;
        flags |= O_EXCL;  // refuses any name in place, a link included
    }
    // Only a regular file: a FIFO or a device under the name is neither waited on nor
    // written to.
    m_fd = platform::OpenOutsideFile(m_openPath, flags, platform::LinkRule::Refuse);
    if (m_fd < 0) return false;
    // The file is cut to offset and writing starts there: resuming a 5000-byte file at 4096 drops
    // its last 904 bytes, and offset 0 empties it.
    if (::ftruncate(m_fd, static_cast<off_t>(offset)) != 0 ||
        ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

namespace {
constexpr size_t kWriteChunk = 65536;
}

bool DirectoryStore::Flush() {
    if (!m_pending.empty() && !WriteAll(m_fd, m_pending.data(), m_pending.size())) {
        m_writeFailed = true;
    }
    // Cleared after a failure too, since part of the bytes may already be written and a second try
    // would repeat them.
    m_pending.clear();
    return !m_writeFailed;
}

// The min keeps the unsigned subtraction from wrapping: with a quota of 100 and 100 stored, the
// room is 0.
uint64_t DirectoryStore::Room() const { return m_rules.quota - std::min(m_stored, m_rules.quota); }

bool DirectoryStore::Write(std::span<const uint8_t> bytes) {
    if (m_fd < 0 || m_writeFailed) return false;
    // A piece that does not fit is refused whole. m_stored is not reset by Open or Close, so the
    // quota spans all files of this store.
    if (bytes.size() > Room()) {
        m_writeFailed = true;
        return false;
    }
    m_stored += bytes.size();
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    // True may mean only that the bytes are buffered; an error on disk can show up in a later
    // Write or in Close.
    return m_pending.size() < kWriteChunk || Flush();
}

bool DirectoryStore::Close(bool complete, int64_t mtime) {
    if (m_fd < 0) return true;
    // Flushing comes before the time is set, because a later write would change the modification
    // time again.
    bool stored = Flush();
    if (complete && stored && mtime > 0) {
        struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(mtime), 0}};
        ::futimens(m_fd, times);
    }
    // Not retried on EINTR: on Linux the descriptor is already released, and its number could
    // belong to another file by then.
    if (::close(m_fd) != 0 && errno != EINTR) stored = false;
    m_fd = -1;
    // Nothing resumes here, so a piece of a file is of no use and would block the name.
    if (!(complete && stored) && m_rules.keepExisting) ::unlink(m_openPath.c_str());
    return stored;
}

// --- PathSource -----------------------------------------------------------------

PathSource::~PathSource() { Close(); }

bool PathSource::Open(const std::string& path, FileFacts& facts, std::string& name) {
    Close();
    m_fd = platform::OpenOutsideFile(path, O_RDONLY, platform::LinkRule::Follow);
    if (m_fd < 0) return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        Close();
        return false;
    }
    facts = FileFacts{static_cast<uint64_t>(st.st_size), st.st_mtime, st.st_mode};
    size_t slash = path.find_last_of('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

bool PathSource::Seek(uint64_t offset) {
    return m_fd >= 0 && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// Loops over short reads, so a count below the buffer size means end of file. AsciiSender relies
// on this to recognise its last block.
long PathSource::Read(std::span<uint8_t> buffer) {
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::read(m_fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

std::optional<uint32_t> PathSource::PrefixCrc(uint64_t length) {
    if (m_fd < 0) return std::nullopt;
    return PrefixCrcOf(m_fd, length);
}

void PathSource::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace ov::transfer
