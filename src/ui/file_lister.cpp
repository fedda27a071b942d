/*
 * Supplies a file browser with plain data read afresh on each call, and keeps no state in between.
 * One group reads the disk for starting places, directory contents and their display lines.
 * Another picks the command text for an archive or classifies a program name, without starting
 * anything. The rest prepares paths: the work directory is created and checked before its path is
 * handed out, while EmptyDirectory checks nothing about the directory it is given, so the checked
 * path has to come first. File-system errors show up as short or empty lists, none, false or a
 * smaller count, not as exceptions.
 */
#include "ui/file_lister.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/parameter_fields.h"
#include "platform/dos_path.h"
#include "ui/text_util.h"

namespace ov::ui {

namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;

// One less than the 128-byte field, which leaves room for the closing NUL.
constexpr size_t kRecordPathLimit = 127;

// File systems that are the system's own views, not places a user keeps files in.
bool IsVirtualFileSystem(std::string_view type) {
    static constexpr std::string_view kVirtual[] = {
        "proc",    "sysfs",      "devtmpfs", "devpts",   "tmpfs",      "cgroup",
        "cgroup2", "pstore",     "bpf",      "mqueue",   "hugetlbfs",  "debugfs",
        "tracefs", "securityfs", "fusectl",  "configfs", "autofs",     "binfmt_misc",
        "overlay", "nsfs",       "ramfs",    "efivarfs", "rpc_pipefs", "squashfs"};
    return std::find(std::begin(kVirtual), std::end(kVirtual), type) != std::end(kVirtual);
}

// /proc/self/mounts writes blanks in a path as \040.
std::string UnescapeMountPath(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Three characters must follow the backslash; an escape at the very end of the text still
        // passes. \134 becomes 1*64 + 3*8 + 4 = 92, a backslash. Anything else is copied as it
        // stands.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string oct = text.substr(i + 1, 3);
            if (std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The result keeps its dot and is upper-cased: "a.tar.zip" gives ".ZIP". A name whose only dot
// comes first, such as ".zip", counts as having no extension.
std::string Extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return StrUpper(name.substr(dot));
}

std::string FirstWord(std::string_view text) {
    text = TrimLeft(text);
    return std::string(text.substr(0, text.find_first_of(" \t")));
}

// Expects text already in upper case. A bare ".EXE" does not match, since something must precede
// the extension.
bool EndsInDosExtension(const std::string& upper) {
    for (std::string_view dos : {".EXE", ".COM", ".BAT"})
        if (upper.size() > dos.size() && upper.ends_with(dos)) return true;
    return false;
}

}  // namespace

std::vector<Place> ListerPlaces() {
    std::vector<Place> places{{"/", "/"}};
    // Home goes in before the mounts are read, so a file system mounted on that same path is
    // dropped as a duplicate and the "Home" label stays.
    if (const char* home = std::getenv("HOME"); home && *home) places.push_back({"Home", home});
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type) || IsVirtualFileSystem(type)) continue;
        // Decoding has to come before the tests below, which need the real path. Splitting the
        // line at blanks first is sound because blanks inside a path are still escaped then.
        point = UnescapeMountPath(point);
        std::error_code ec;
        // Bind-mounted single files (containers mount /etc/hosts so) are no places.
        if (point == "/" || point.rfind("/boot", 0) == 0 || !fs::is_directory(point, ec)) continue;
        if (std::any_of(places.begin(), places.end(),
                        [&](const Place& p) { return p.path == point; }))
            continue;
        places.push_back({point, point});
    }
    return places;
}

std::vector<ListedFile> ListFiles(const std::string& dir, size_t limit) {
    std::vector<ListedFile> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        // stat follows links, so a link counts as its target and a dangling one is skipped.
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back(
            {it->path().filename().string(), static_cast<uint64_t>(st.st_size), st.st_mtime});
    }
    std::sort(files.begin(), files.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    // Cutting after the sort keeps the first names in byte order, rather than whichever the
    // directory happened to yield first.
    if (files.size() > limit) files.resize(limit);
    return files;
}

std::vector<std::string> ListSubdirectories(const std::string& dir) {
    std::vector<std::string> dirs;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) dirs.push_back(it->path().filename().string());
    std::sort(dirs.begin(), dirs.end());
    // Resolving the path first means "/usr/.." also counts as the root and gets no ".." entry.
    if (fs::weakly_canonical(dir, ec) != "/") dirs.insert(dirs.begin(), "..");
    return dirs;
}

std::string ListLine(const ListedFile& file) {
    std::tm t{};
    localtime_r(&file.modified, &t);
    char line[512];
    // The widths are minimums, so a longer name or size pushes the later columns right. tm_mon
    // counts from 0 and tm_year from 1900: 2 and 124 print as 03 and 2024.
    std::snprintf(line, sizeof line, "%-12s %7llu %02d/%02d/%04d %02d:%02d", file.name.c_str(),
                  static_cast<unsigned long long>(file.size), t.tm_mon + 1, t.tm_mday,
                  t.tm_year + 1900, t.tm_hour, t.tm_min);
    return line;
}

std::string FileCountText(size_t count) { return "Files = " + std::to_string(count); }

std::string ProgramOrDefault(std::string_view recordText, std::string_view fallback) {
    // Only the first word decides: "pkunzip.exe -o %f" gives the fallback, while "7z x %f" is
    // returned with its arguments and letter case kept.
    const std::string program = StrUpper(FirstWord(recordText));
    if (program.empty() || EndsInDosExtension(program)) return std::string(fallback);
    return std::string(TrimRight(TrimLeft(recordText)));
}

// Takes a program name without arguments: "C:\OV\list.com" gives kLister, but "LIST.COM %f" would
// match nothing and give kNone.
DosProgram DosProgramOf(std::string_view program) {
    const size_t slash = program.find_last_of("/\\:");
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
    const std::string name = StrUpper(program);
    if (name == "EDITOR.EXE") return DosProgram::kEditor;
    if (name == "LIST.COM") return DosProgram::kLister;
    if (name == "VIEWGIF.EXE") return DosProgram::kViewer;
    return EndsInDosExtension(name) ? DosProgram::kOther : DosProgram::kNone;
}

std::optional<Unpacker> UnpackerFor(std::string_view fileName,
                                    const config::ParameterRecord& record) {
    const std::string ext = Extension(fileName);
    if (ext == ".ZIP")
        return Unpacker{ProgramOrDefault(record.Text(fld::kUnzipProgram), kDefaultUnzip)};
    if (ext == ".ARJ" || ext == ".SDN")
        return Unpacker{ProgramOrDefault(record.Text(fld::kUnarjProgram), kDefaultUnarj)};
    // The default template here has no %d, so the target directory can only be passed on as the
    // directory to run in.
    if (ext == ".ARC")
        return Unpacker{ProgramOrDefault(record.Text(fld::kUnarcProgram), kDefaultUnarc), true};
    return std::nullopt;
}

std::optional<std::string> ListerWorkDirectory(const std::string& workFolder, std::string* reason) {
    auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    std::string base = platform::ResolveDosPath(workFolder.empty() ? "TEMP" : workFolder);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::error_code ec;
    // The error is not looked at here because realpath below fails if the folder is still missing.
    fs::create_directories(base, ec);
    char resolvedBase[PATH_MAX];
    if (!::realpath(base.c_str(), resolvedBase))
        return refuse("the work folder " + base + " is missing");
    // Links in the work folder's own path are resolved here, so the later comparison tests only
    // the last step, LISTER.
    const std::string dir = std::string(resolvedBase) + "/LISTER";
    // An existing entry is accepted at this point, whatever it is; the checks below decide whether
    // it may be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return refuse("cannot make " + dir);
    struct stat st {};
    // lstat describes the entry itself; stat would follow a link and the next test could never see
    // one.
    if (::lstat(dir.c_str(), &st) != 0) return refuse("cannot read " + dir);
    if (S_ISLNK(st.st_mode)) return refuse(dir + " is a symbolic link");
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return refuse(dir + " is not ours");
    // Any group or other permission bit refuses: 0750 & 077 leaves 050, whereas 0700 leaves 0.
    if ((st.st_mode & 077) != 0) return refuse(dir + " is open to other users");
    char resolved[PATH_MAX];
    if (!::realpath(dir.c_str(), resolved) || dir != resolved)
        return refuse(dir + " does not resolve to itself");
    return dir;
}

int EmptyDirectory(const std::string& dir) {
    int count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // The status is the link's own, so a link to a directory is removed as a link and its
        // target keeps its contents.
        const fs::file_status s = it->symlink_status(ec);
        if (ec || fs::is_directory(s)) continue;
        if (fs::remove(it->path(), ec)) ++count;
    }
    return count;
}

bool IsProgram(const std::string& path) {
    struct stat st {};
    // The regular-file test is needed because directories usually carry execute permission too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> RecordPath(const std::string& dir, const std::string& name) {
    std::string path = dir;
    // The root "/" gets no second slash: "/" and "a.zip" give "/a.zip". A path that is too long is
    // refused rather than shortened.
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    if (path.size() > kRecordPathLimit) return std::nullopt;
    return path;
}

}  // namespace ov::ui
