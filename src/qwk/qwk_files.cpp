/*
 * Keeps the reader's work directory private, reads and replaces files in it, and runs the external
 * archivers. EmptyWorkDirectory goes through PrepareWorkDirectory first, so a directory that fails
 * the checks there keeps its files. The command builders turn a template into an argument vector
 * through Expand, and RunArchiver hands that vector to Spawn unjoined, so a blank inside a path
 * does not split an argument. The functions share no state and report failure through their return
 * values.
 */
#include "qwk/qwk_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/dos_file.h"
#include "platform/spawn.h"

namespace ov::qwk {

namespace {

std::optional<std::string> RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

// Compares the base name without regard to case, so C:\PK\pkunzip.exe matches PKUNZIP: the text up
// to the last backslash, slash or colon is dropped first.
bool IsDosArchiver(const std::string& word, std::string_view name) {
    std::string upper;
    for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t slash = upper.find_last_of("\\/:");
    if (slash != std::string::npos) upper.erase(0, slash + 1);
    return upper == name || upper == std::string(name) + ".EXE";
}

struct Placeholder {
    std::string_view name;
    const std::string* value;
};

std::vector<std::string> Expand(std::string_view templateText, std::string_view fallback,
                                std::string_view dosName, std::initializer_list<Placeholder> ph) {
    std::vector<std::string> words = SplitWords(templateText);
    // The fallback replaces the whole template, switches included, since the options written for
    // the DOS program would not suit the default one.
    if (words.empty() || IsDosArchiver(words[0], dosName)) words = SplitWords(fallback);
    bool any = false;
    for (std::string& w : words) {
        for (const Placeholder& p : ph) {
            if (w == p.name) {
                w = *p.value;
                any = true;
                // Stopping here keeps an inserted value from being matched again: a packet that is
                // itself named %d stays the packet.
                break;
            }
        }
    }
    // "myunzip -q" has no placeholder, so it becomes myunzip, -q, packet, directory; the order of
    // the list in the caller is the order of the arguments.
    if (!any)
        for (const Placeholder& p : ph) words.push_back(*p.value);
    return words;
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t start = text.find_first_not_of(" \t", at);
        // Only blanks were left, so trailing blanks add no empty word. Quotes are ordinary
        // characters here and do not hold words together.
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::optional<std::string> PrepareWorkDirectory(const std::string& dir, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = "The QWK work directory " + dir + " " + why;
        return std::nullopt;
    };
    if (dir.empty()) return fail("is not set.");
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::path parent = std::filesystem::path(dir).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        // The directory is private from its creation; parents made above get the default mode.
        // EEXIST is let through because the checks below judge whatever stands under the name.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(std::string("cannot be created: ") + std::strerror(errno));
    }
    std::optional<std::string> real = RealPath(dir);
    if (!real) return fail(std::string("cannot be reached: ") + std::strerror(errno));
    struct stat st {};
    if (::stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("is no directory.");
    if (st.st_uid != ::geteuid()) return fail("belongs to another user.");
    // Refuse the root, home or current directory before anything changes its mode.
    const char* home = std::getenv("HOME");
    // Resolved like the work directory, so that a link leading to the home directory is recognised
    // too. An unset HOME just skips that comparison.
    std::optional<std::string> realHome = home ? RealPath(home) : std::nullopt;
    std::optional<std::string> cwd = RealPath(".");
    if (*real == "/" || (realHome && *real == *realHome) || (cwd && *real == *cwd))
        return fail("would be the root, home or current directory.");
    // Mode 0755 leaves 055 after the mask and is tightened to 0700; a directory without group or
    // other bits is not touched.
    if ((st.st_mode & 077) != 0 && ::chmod(real->c_str(), 0700) != 0)
        return fail("cannot be made private (mode 0700).");
    return real;
}

bool EmptyWorkDirectory(const std::string& dir) {
    std::optional<std::string> real = PrepareWorkDirectory(dir, nullptr);
    if (!real) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*real, ec)) {
        // A separate error code for each entry, so that one file that cannot be removed does not
        // change the result. A link is removed itself, not its target; subdirectories stay.
        std::error_code kind;
        if (entry.is_symlink(kind) || entry.is_regular_file(kind))
            std::filesystem::remove(entry.path(), kind);
    }
    return !ec;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t limit) {
    ov::platform::DosFile f = ov::platform::DosFile::Open(path, ov::platform::DosAccess::Read);
    if (!f.IsOpen()) return std::nullopt;
    long size = f.Size();
    // The negative size is ruled out before the cast, which would turn it into a huge number.
    // INT_MAX is the bound because Read takes its length as an int.
    if (size < 0 || static_cast<unsigned long>(size) > limit || size > INT_MAX) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && f.Read(bytes.data(), static_cast<int>(size)) != size) return std::nullopt;
    return bytes;
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    // lstat looks at the name itself; stat would follow a link and report its target as a regular
    // file.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

std::optional<std::vector<uint8_t>> ReadWorkFile(const std::string& path, size_t limit) {
    if (!IsPlainFile(path)) return std::nullopt;
    return ReadFileBytes(path, limit);
}

bool WriteWorkFile(const std::string& path, const void* data, size_t size) {
    struct stat st {};
    // When lstat fails, as for a name not yet in use, the write below goes ahead and reports its
    // own failure.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))) return false;
        if ((S_ISLNK(st.st_mode) || st.st_nlink != 1) && ::unlink(path.c_str()) != 0) return false;
    }
    return ov::platform::WriteFileAtomically(path, data, size, 0600);
}

ScratchDirectory::ScratchDirectory(const std::string& parent, const std::string& nameTemplate) {
    std::string path = JoinPath(parent, nameTemplate);
    // mkdtemp replaces the X characters inside path, so the final name is known only after it
    // succeeds. On failure m_path stays empty and the destructor removes nothing.
    if (::mkdtemp(path.data())) m_path = path;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::vector<std::string> UnarcCommand(std::string_view templateText, const std::string& packet,
                                      const std::string& directory) {
    return Expand(templateText, kDefaultUnarc, "PKUNZIP", {{"%f", &packet}, {"%d", &directory}});
}

std::vector<std::string> ArcCommand(std::string_view templateText, const std::string& archive,
                                    const std::string& file) {
    return Expand(templateText, kDefaultArc, "PKZIP", {{"%a", &archive}, {"%f", &file}});
}

std::string CommandLineText(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += ' ';
        line += a;
    }
    return line;
}

int RunArchiver(const std::vector<std::string>& argv, const std::string& cwd) {
    ov::platform::SpawnResult r = ov::platform::Spawn(argv, cwd);
    // EINVAL stands in when no error was recorded, since a result of 0 would read as a successful
    // run.
    if (r.pid < 0) return -(r.error ? r.error : EINVAL);
    return ov::platform::WaitChild(r.pid);
}

}  // namespace ov::qwk
