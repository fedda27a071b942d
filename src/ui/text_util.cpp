/*
 * Implements the shared text, field, file and directory helpers. The text routines mostly return
 * views into the caller's text, so their results last only as long as that text does. The field
 * routines rest on StrLen: StrCopy clears a field and hands it to StrAppend, and GetDirectory goes
 * through StrCopy. CopyFileWithTime fills a temporary file through CopyDescriptor and WriteAll,
 * renames it into place and then syncs the directory, while Descriptor closes the files on each
 * way out.
 */
#include "ui/text_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace ov::ui {

std::string StrUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ToUpper(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToUpper(a[i]) != ToUpper(b[i])) return false;
    return true;
}

std::string_view TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return text.substr(i);
}

std::string_view TrimRight(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n);
}

// An empty pattern is found at 0 in a text that has characters, but an empty text gives none even
// then.
std::optional<size_t> StrFind(std::string_view text, std::string_view pattern) {
    if (text.empty() || pattern.size() > text.size()) return std::nullopt;
    size_t at = text.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

std::string AddBackslash(std::string_view path) {
    std::string out(path);
    if (out.size() > 1 && out.back() != '\\') out += '\\';
    return out;
}

// In "C:\OV\A.TXT" the last separator is at 5, which gives "A.TXT". A path ending in a separator
// gives an empty text, and "/name" comes back whole because its separator is at 0.
std::string_view FileNamePart(std::string_view path) {
    if (path.size() < 2) return path;
    size_t cut = path.find_last_of("/\\:");
    if (cut == std::string_view::npos || cut == 0) return path;
    return path.substr(cut + 1);
}

std::string_view CutExtension(std::string_view name) { return name.substr(0, name.find('.')); }

std::optional<size_t> StrChr(std::string_view text, char c) {
    const size_t at = text.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

// The search is bounded by the field's size, so a full field without a NUL gives its whole size.
size_t StrLen(std::span<const char> field) {
    const void* nul = std::memchr(field.data(), 0, field.size());
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field.data()) : field.size();
}

std::string_view FieldText(std::span<const char> field) { return {field.data(), StrLen(field)}; }

std::string_view StrAppend(std::span<char> field, std::string_view text) {
    if (field.empty()) return {};
    const size_t limit = field.size() - 1;
    const size_t length = StrLen(field);
    if (length >= limit) {
        field[limit] = '\0';
        return {field.data(), limit};
    }
    // A field of 8 has a limit of 7. When it holds 5 characters, 2 more are taken and the NUL
    // lands in the last byte.
    const size_t n = std::min(text.size(), limit - length);
    std::memcpy(field.data() + length, text.data(), n);
    field[length + n] = '\0';
    return {field.data(), length + n};
}

// The whole field is cleared first, so no old bytes stay behind a shorter text. For the same
// reason text must not point into field.
std::string_view StrCopy(std::span<char> field, std::string_view text) {
    std::fill(field.begin(), field.end(), '\0');
    return StrAppend(field, text);
}

std::string_view CopyLine(std::span<char> field, std::string_view text, size_t n) {
    if (field.empty()) return {};
    size_t count = 0;
    const size_t limit = std::min(n, field.size() - 1);
    while (count < limit && count < text.size() && text[count] != '\r' && text[count] != '\0')
        ++count;
    std::memcpy(field.data(), text.data(), count);
    field[count] = '\0';
    return {field.data(), count};
}

namespace {

namespace fs = std::filesystem;

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// write() may take only part of the bytes, so the loop goes on from where it stopped. A signal's
// interruption is retried, and a result of 0 counts as failure so the loop cannot spin.
bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A rename changes the directory, not the file, so the directory needs its own fsync to make the
// new name last. A failure here is ignored.
void SyncDirectory(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    const char* dir = parent.empty() ? "." : parent.c_str();
    Descriptor d(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
}

// A record path text as a host path: DOS forms mapped, the separators made "/".
std::string HostDirectory(std::string_view path) { return platform::ResolveDosPath(path); }

}  // namespace

int FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

bool CopyDescriptor(int from, int to, int64_t expectedSize) {
    auto block = std::make_unique<char[]>(kCopyBlockSize);
    int64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(from, block.get(), kCopyBlockSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAll(to, block.get(), static_cast<size_t>(n))) return false;
        copied += n;
    }
    // A source that grew during the copy still passes; one that came out shorter than expected
    // does not.
    return copied >= expectedSize;
}

int CopyFileWithTime(const std::string& source, const std::string& destination) {
    // Not blocking: a FIFO put where a file was expected must not hang the copy.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // The temporary file lies in the destination's directory because rename() works only within
    // one file system. mkostemp writes the final name into tmp itself.
    std::string tmp = destination + ".tmpXXXXXX";
    Descriptor out(::mkostemp(tmp.data(), O_CLOEXEC));
    if (out.fd < 0) return 0;
    const timespec times[2] = {st.st_mtim, st.st_mtim};
    // The times are set after the data, since each write would change them again, and fsync comes
    // last to cover all of it.
    const bool done = CopyDescriptor(in.fd, out.fd, st.st_size) &&
                      ::fchmod(out.fd, st.st_mode & 07777) == 0 && ::futimens(out.fd, times) == 0 &&
                      ::fsync(out.fd) == 0;
    ::close(out.fd);
    // The destructor must not close the same number a second time.
    out.fd = -1;
    if (!done || ::rename(tmp.c_str(), destination.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return 0;
    }
    SyncDirectory(destination);
    return 1;
}

int ChangeDirectory(std::string_view path) {
    if (path.empty() || path.size() > 127) return 0;
    return platform::DosChangeDirectory(path) ? 1 : 0;
}

std::string_view GetDirectory(std::span<char> buffer) {
    std::error_code ec;
    const std::string current = fs::current_path(ec).string();
    return StrCopy(buffer, ec ? std::string() : current);
}

int MakeDirectory(std::string_view path) {
    if (path.size() > 255) return -1;
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    if (path.empty()) return -1;
    if (platform::DosMakeDirectory(path)) return 0;
    // Creation also fails when the directory is already there; this check turns that case into
    // success.
    std::error_code ec;
    return fs::is_directory(HostDirectory(path), ec) ? 0 : -1;
}

}  // namespace ov::ui
