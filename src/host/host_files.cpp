/*
 * Supplies the file handling beneath the record stores: finding paths, locking, block-wise
 * copying, replacing a file and placing single records. In a pack, ReplaceThroughTemp hands a
 * BlockReader on the old file and a PackWriter on the temporary one to the caller's fill function,
 * then puts the copy in place by a rename. It takes no lock itself, so whoever packs a shared file
 * must already hold that file's lock.
 */
#include "host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/dos_path.h"

namespace ov::host {

namespace {

// A rename is an entry in the directory, so the directory itself has to be synced for the new name
// to last through a crash.
bool SyncDirectoryOf(const std::string& path) {
    size_t cut = path.find_last_of('/');
    // "/data/X" gives "/data", "/X" gives "/" and a bare "X" gives ".".
    std::string dir = cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::string HostFiles::PathOf(std::string_view name) const {
    std::string path = m_directory;
    // An empty directory gets no slash, which would turn the name into a path from the root.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return platform::MatchExistingCase(path);
}

bool HostFiles::Lock(std::string_view name, platform::FileLock& lock) const {
    return lock.Hold(platform::LockFileFor(PathOf(name)), m_lockWaitMs) !=
           platform::FileLock::Outcome::kBusy;
}

std::vector<std::string> RemoveStaleTemporaries(const HostFiles& files) {
    const std::pair<std::string_view, std::string_view> packs[] = {
        {kUserFile, kUserTemp},
        {kFileBase, kFileTemp},
        {kMessages, kMessageTemp},
        {kMessageIndex, kMessageIndexTemp},
    };
    std::vector<std::string> removed;
    for (const auto& [target, temp] : packs) {
        const std::string path = files.PathOf(temp);
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link fails the regular-file test instead
        // of being followed.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            st.st_uid != ::geteuid())
            continue;
        // The index is packed under the messages' lock, with them.
        const std::string_view guard = target == kMessageIndex ? kMessages : target;
        platform::FileLock lock;
        // Stricter than Lock: unless the lock is really held, the temporary file stays, since it
        // may belong to a running pack.
        if (lock.TryHold(platform::LockFileFor(files.PathOf(guard))) !=
            platform::FileLock::Outcome::kHeld)
            continue;
        if (platform::DosDelete(path)) removed.push_back(path);
    }
    return removed;
}

// True may mean only that the bytes are buffered, so a last Flush is needed. The position counts
// buffered bytes too and so gives the offset in the finished file.
bool PackWriter::Write(std::span<const uint8_t> bytes) {
    if (m_failed) return false;
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    m_position += static_cast<long>(bytes.size());
    return m_buffer.size() < kFileBlockSize || Flush();
}

bool PackWriter::Flush() {
    if (m_failed) return false;
    if (m_buffer.empty()) return true;
    if (m_buffer.size() > static_cast<size_t>(INT_MAX) ||
        m_file.Write(m_buffer.data(), static_cast<int>(m_buffer.size())) !=
            static_cast<int>(m_buffer.size()))
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

// Joins pieces when a record crosses a block: of 1000-byte records, the 66th takes 536 bytes from
// the first 65536-byte block and 464 from the next.
long BlockReader::Read(std::span<uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (m_at == m_block.size()) {
            // A file that is not open reads as empty, which is how ReplaceThroughTemp offers a
            // missing source to fill.
            if (m_end || !m_file.IsOpen()) break;
            m_block.resize(kFileBlockSize);
            long n = ReadFully(m_file, m_block);
            if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
            m_block.resize(static_cast<size_t>(n));
            m_at = 0;
            m_end = n < static_cast<long>(kFileBlockSize);
            if (n == 0) break;
        }
        size_t take = std::min(bytes.size() - done, m_block.size() - m_at);
        std::copy_n(m_block.begin() + static_cast<long>(m_at), take,
                    bytes.begin() + static_cast<long>(done));
        m_at += take;
        done += take;
    }
    return static_cast<long>(done);
}

ReplaceResult ReplaceThroughTemp(
    const std::string& source, const std::string& temp, const std::string& target,
    const std::function<bool(BlockReader& source, PackWriter& out)>& fill,
    bool allowMissingSource) {
    platform::DosFile in = platform::DosFile::Open(source, platform::DosAccess::Read);
    if (!in.IsOpen() && !allowMissingSource) return ReplaceResult::SourceMissing;
    platform::DosFile out = platform::DosFile::Create(temp);
    if (!out.IsOpen()) return ReplaceResult::Failed;
    PackWriter writer(out);
    BlockReader reader(in);
    // Flush writes the last partial block, which no Write has sent yet.
    bool ok = fill(reader, writer) && writer.Flush();
    in.Close();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    ok = ok && ::fsync(out.Handle()) == 0;
    // The handle is released so that the result of close can be checked; close stands first in the
    // expression, so it runs after a failure too.
    int fd = out.Release();
    ok = ::close(fd) == 0 && ok;
    // rename swaps the file in one step but works only within one file system, so temp and target
    // must share it.
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return ReplaceResult::Failed;
    }
    // The result is ignored because the target has already been replaced.
    SyncDirectoryOf(target);
    return ReplaceResult::Replaced;
}

long ReadFully(platform::DosFile& file, std::span<uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t want = std::min(bytes.size() - done, static_cast<size_t>(INT_MAX));
        int n = file.Read(bytes.data() + done, static_cast<int>(want));
        // Bytes read before an error are still reported, so a caller must compare the count with
        // what it asked for.
        if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

std::optional<std::string> ReadFileHead(const std::string& path, size_t limit) {
    platform::DosFile file = platform::DosFile::Open(path, platform::DosAccess::Read);
    if (!file.IsOpen()) return std::nullopt;
    // The whole limit is allocated up front and then trimmed to the count read, whatever the
    // file's size.
    std::string text(limit, '\0');
    long n = ReadFully(file, {reinterpret_cast<uint8_t*>(text.data()), text.size()});
    if (n < 0) return std::nullopt;
    text.resize(static_cast<size_t>(n));
    return text;
}

std::vector<std::vector<uint8_t>> ReadWholeRecords(const std::string& path, size_t size) {
    std::vector<std::vector<uint8_t>> out;
    platform::DosFile file = platform::DosFile::Open(path, platform::DosAccess::Read);
    // With size 0 each read would return the 0 it was asked for, and the loop below would never
    // end.
    if (!file.IsOpen() || size == 0) return out;
    BlockReader reader(file);
    std::vector<uint8_t> record(size);
    while (reader.Read(record) == static_cast<long>(size)) out.push_back(record);
    return out;
}

bool WriteRecordAt(const std::string& path, long index, std::span<const uint8_t> bytes) {
    platform::DosFile file = platform::DosFile::Open(path, platform::DosAccess::ReadWrite);
    auto size = static_cast<long>(bytes.size());
    if (index < 0 || size == 0 || !file.IsOpen()) return false;
    // Rounds down, so a partial tail is not counted: 1300 bytes of 512-byte records give 2, index
    // 2 writes over the tail at 1024, and index 3 is refused.
    long whole = file.Size() / size;
    long at = index * size;
    return index <= whole && file.Seek(at) == at &&
           file.Write(bytes.data(), static_cast<int>(size)) == static_cast<int>(size);
}

long AppendChecked(platform::DosFile& file, std::span<const uint8_t> bytes) {
    // The old end serves both as the offset returned and as the length to cut back to.
    long at = file.Seek(0, platform::DosOrigin::End);
    if (at < 0 || bytes.size() > static_cast<size_t>(INT_MAX)) return -1;
    int n = file.Write(bytes.data(), static_cast<int>(bytes.size()));
    if (n != static_cast<int>(bytes.size())) {
        if (::ftruncate(file.Handle(), at) != 0) return -1;
        return -1;
    }
    return at;
}

}  // namespace ov::host
