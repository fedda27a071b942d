/*
 * Turns path texts into host paths. ResolveDosPath puts drive paths and backslash root paths under
 * the program directory and only tidies the separators of the rest; MatchExistingCase then
 * corrects the spelling from what is on disk. The program directory and the old DOS base are
 * shared settings read on each such call, so they should be set before paths are resolved.
 * PlainFileName and PathInside work apart from this, on the text alone, and never look at the
 * disk.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <vector>

namespace ov::platform {

namespace {

// A static inside a function is built at first use, so it is ready even for code that runs during
// static initialisation.
std::string& ProgramDir() {
    static std::string dir;
    return dir;
}

struct DosBase {
    char drive = 0;                       // upper-case letter, 0 when the base had none
    std::vector<std::string> components;  // "OV" for C:\OV
};

DosBase& Base() {
    static DosBase base;
    return base;
}

// Empty pieces are dropped, so "\OV\\PHONE\" gives "OV" and "PHONE"; whether the text began or
// ended with a separator is lost, and callers must restore it. "." and ".." are kept as ordinary
// pieces.
std::vector<std::string> SplitComponents(std::string_view text) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Joins components under the program directory, dropping the old base directory when
// the path lies under it.
std::string UnderProgramDirectory(char drive, std::vector<std::string> parts) {
    const DosBase& base = Base();
    // A drive of 0 on either side means unknown and matches any letter.
    bool sameDrive = base.drive == 0 || drive == 0 || base.drive == drive;
    // Whole components are compared. With the base C:\OV, "c:\ov\PHONE\X" loses "ov", while
    // "C:\OVER\X" keeps "OVER" and "D:\OV\X" keeps "OV".
    if (sameDrive && !base.components.empty() && parts.size() >= base.components.size() &&
        std::equal(base.components.begin(), base.components.end(), parts.begin(), SameIgnoringCase))
        parts.erase(parts.begin(), parts.begin() + static_cast<long>(base.components.size()));
    std::string out = ProgramDirectory();
    for (const std::string& p : parts) {
        if (out.empty() || out.back() != '/') out += '/';
        out += p;
    }
    return out;
}

// The entry of dir whose name equals name ignoring case; the smallest such name when
// there are several, so the choice does not depend on directory order.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
    // MatchExistingCase passes an empty directory for the first component of a relative path.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (!SameIgnoringCase(entry, name)) continue;
        if (!any || entry < found) found = entry;
        any = true;
    }
    ::closedir(d);
    return any;
}

bool IsDeviceName(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kFixed{"CON", "NUL",    "AUX",
                                                            "PRN", "CLOCK$", "CONIN$"};
    // Only the part before the first dot counts, less trailing spaces, so "nul .txt" is a device
    // name. COM1 to COM9 are too, but COM0 and COM10 are not.
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::find(kFixed.begin(), kFixed.end(), base) != kFixed.end()) return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace

void SetProgramDirectory(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // Storing an empty text makes the next ProgramDirectory call take the current directory again.
    ProgramDir() = d;
}

const std::string& ProgramDirectory() {
    std::string& dir = ProgramDir();
    // The answer is stored, so a later change of the current directory does not move the program
    // directory.
    if (dir.empty()) {
        char buf[PATH_MAX];
        dir = ::getcwd(buf, sizeof buf) ? buf : ".";
    }
    return dir;
}

void SetDosBaseDirectory(std::string_view dosDir) {
    DosBase base;
    if (HasDriveLetter(dosDir)) {
        base.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dosDir[0])));
        dosDir.remove_prefix(2);
    }
    // "C:\OV" becomes drive C with the single component "OV". An empty text leaves no components,
    // which turns off the dropping of the base.
    base.components = SplitComponents(dosDir);
    Base() = std::move(base);
}

bool HasDriveLetter(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

std::string ResolveDosPath(std::string_view text) {
    if (text.empty()) return {};
    std::string path;
    // The drive's own current directory is not modelled: "C:X" and "C:\X" give the same path.
    if (HasDriveLetter(text)) {
        char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        path = UnderProgramDirectory(drive, SplitComponents(text.substr(2)));
    } else if (text[0] == '\\') {
        // A root path without a drive is a DOS path too: the host root is never meant.
        path = UnderProgramDirectory(0, SplitComponents(text));
    } else {
        path.reserve(text.size());
        for (char c : text) {
            char sep = c == '\\' ? '/' : c;
            // Runs of separators shrink to one, so "a\\b" becomes "a/b".
            if (sep == '/' && !path.empty() && path.back() == '/') continue;
            path += sep;
        }
    }
    // Splitting into components loses a final separator, so it is put back here; "C:\OV\" with the
    // base C:\OV ends as the program directory plus "/".
    bool trailing = text.back() == '/' || text.back() == '\\';
    if (trailing && (path.empty() || path.back() != '/')) path += '/';
    return MatchExistingCase(path);
}

std::string MatchExistingCase(const std::string& path) {
    if (path.empty()) return path;
    bool absolute = path[0] == '/';
    std::vector<std::string> parts = SplitComponents(path);
    std::string out = absolute ? "/" : "";
    bool lookup = true;  // false once a component does not exist: nothing lies below it
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string name = part;
        if (lookup && part != "." && part != "..") {
            struct stat st {};
            // An exact name wins over other spellings, and the directory is read only when there
            // is none. lstat makes a dangling link count as existing.
            if (::lstat((out + part).c_str(), &st) != 0) {
                std::string found;
                if (FindIgnoringCase(out, part, found))
                    name = found;
                else
                    lookup = false;
            }
        }
        // The corrected name is used for the next lookup: for "phone/orv.pho" the second search
        // runs inside "PHONE/", if that is the name on disk.
        out += name;
        if (i + 1 < parts.size()) out += '/';
    }
    if (path.back() == '/' && out.back() != '/') out += '/';
    return out;
}

std::string PlainFileName(std::string_view outside) {
    // The colon counts as a separator too, so "C:A.TXT" leaves "A.TXT".
    size_t cut = outside.find_last_of("/\\:");
    std::string_view last = cut == std::string_view::npos ? outside : outside.substr(cut + 1);
    std::string name;
    for (char c : last) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        // Wildcard and redirection characters would make later directory searches and
        // command lines misread the name.
        if (c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"') c = '_';
        name += c;
    }
    // The cut comes before the trimming below, since it can leave a dot or space at the end.
    if (name.size() > NAME_MAX) name.resize(NAME_MAX);
    size_t start = name.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    name.erase(0, start);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    // "." and ".." end here, as trimming their dots leaves nothing.
    if (name.empty()) return {};
    if (IsDeviceName(name)) {
        name.insert(0, "_");
        // The added "_" can take a name of full length one byte over the limit.
        if (name.size() > NAME_MAX) name.resize(NAME_MAX);
    }
    return name;
}

std::string PathInside(const std::string& dir, std::string_view outside) {
    std::string name = PlainFileName(outside);
    if (name.empty()) return {};
    // Joining with "/" here would place the file in the root directory instead of the current one.
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace ov::platform
