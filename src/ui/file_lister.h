#pragma once
// The file lister's logic: the places to start from, the listing of one directory, the
// line each file gets, the unpacker an archive's name calls for, and the lister's own
// work directory, which only the lister ever empties. Nothing here changes the
// process's current directory.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_record.h"

namespace ov::ui {

struct Place {
    std::string label;  // "/", "Home", a mount point
    std::string path;
};
// "/", the home directory and the mounted file systems that hold user data (not the
// system's own virtual ones), without duplicates.
std::vector<Place> ListerPlaces();

struct ListedFile {
    std::string name;
    uint64_t size = 0;
    std::time_t modified = 0;
};

// Regular files of dir (links to regular files included), by name, at most limit.
std::vector<ListedFile> ListFiles(const std::string& dir, size_t limit = 4096);
// The subdirectories of dir by name, ".." first unless dir is "/".
std::vector<std::string> ListSubdirectories(const std::string& dir);

// "%-12s %7ld %02u/%02u/%04u %02u:%02u": name, size, month/day/year hour:minute in
// local time.
std::string ListLine(const ListedFile& file);
// The text "Files = %d".
std::string FileCountText(size_t count);

// What UnArc runs for an archive, chosen by the name's last extension (any case): the
// command template and the directory to run it in (empty: any).
struct Unpacker {
    std::string templ;
    bool runInTarget = false;  // the program unpacks into its current directory
};
// Default templates, used when the record's text is empty or names a DOS program
// ("PKUNZIP.EXE"): unzip -o -j -qq %f -d %d, arj e %f %d, nomarch %f.
inline constexpr std::string_view kDefaultUnzip = "unzip -o -j -qq %f -d %d";
inline constexpr std::string_view kDefaultUnarj = "arj e %f %d";
inline constexpr std::string_view kDefaultUnarc = "nomarch %f";
inline constexpr std::string_view kDefaultViewer = "xdg-open %f";
inline constexpr std::string_view kDefaultEditor = "Scrivel %f";
// The record's text, or fallback when it is empty or its program ends in .EXE, .COM
// or .BAT (a configuration carried over from DOS).
std::string ProgramOrDefault(std::string_view recordText, std::string_view fallback);
// The DOS programs the stored default texts name, and what stands in for them here.
enum class DosProgram {
    kNone,    // no DOS program name: it runs as it is
    kEditor,  // EDITOR.EXE: the editor program
    kLister,  // LIST.COM: the file viewer on a file, the file lister without one
    kViewer,  // VIEWGIF.EXE: the desktop's viewer (xdg-open)
    kOther,   // any other name ending in .EXE, .COM or .BAT: nothing runs it here
};
// Looks at the last part of program's path, in any letter case.
DosProgram DosProgramOf(std::string_view program);

// .ZIP, .ARJ (and .SDN), .ARC; none for any other extension.
std::optional<Unpacker> UnpackerFor(std::string_view fileName,
                                    const config::ParameterRecord& record);

// The lister's own work directory, <work folder>/LISTER, made with mode 0700. Refused
// (none, with the reason) when it is a symbolic link, is not a directory of ours,
// allows others in, or does not resolve to that place.
std::optional<std::string> ListerWorkDirectory(const std::string& workFolder,
                                               std::string* reason = nullptr);
// Deletes the regular files (and links) directly in dir; subdirectories are left.
// Returns the count deleted.
int EmptyDirectory(const std::string& dir);

// True when path is a regular file that this user may execute.
bool IsProgram(const std::string& path);

// The path "dir/name" when it fits a record path field (at most 127 characters).
std::optional<std::string> RecordPath(const std::string& dir, const std::string& name);

}  // namespace ov::ui
