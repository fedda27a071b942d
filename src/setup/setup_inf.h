#pragma once
// SETUP.INF, the installation script read from the distribution directory: the
// application section (AppName, DefDir, SpaceNeeded, DefPMGroup), [Disks], [SrcDirs],
// [DstDirs] (key=subdirectory), [Files] (one file a line) and [PMInfo] (program, title).
// The items are looked for in that order, each search starting where the previous one
// ended. Names from the script are checked here: a subdirectory, a source or a
// destination file is a relative name without "..", so nothing can point outside the
// distribution or the destination directory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::setup {

// The part of SETUP.INF that is read; the rest of a longer file is ignored.
inline constexpr size_t kSetupInfReadSize = 12288;
inline constexpr const char* kSetupInfName = "SETUP.INF";

struct DstDir {
    std::string key;
    std::string subdir;  // "" for the destination directory itself; uses "/"
};

struct FileEntry {
    std::string source;    // relative to the distribution directory; uses "/"
    std::string destKey;   // a [DstDirs] key
    std::string destFile;  // relative to the key's subdirectory; uses "/"
    int line = 0;          // line number in SETUP.INF
};

struct SetupInf {
    std::string appName;  // at most 80 characters
    std::string defDir;   // the proposed destination, as written
    std::string pmGroup;  // the menu group's name
    std::vector<DstDir> dstDirs;
    std::vector<FileEntry> files;  // up to the first line without all its fields
    std::string pmProgram;         // relative to the destination directory
    std::string pmTitle;
};

struct ParseResult {
    std::optional<SetupInf> inf;
    std::string error;  // what is wrong when inf is empty
};

// Parses the script text (only its first kSetupInfReadSize bytes are looked at).
ParseResult ParseSetupInf(std::string_view text);

// The subdirectory of a [DstDirs] key, compared as a whole key ("1" does not find
// "10"); "" when the key is not listed (the destination directory itself).
std::string SubdirOf(const SetupInf& inf, std::string_view key);

// Checks a relative name from the script: "\" and "/" both separate, empty parts and
// "." parts are dropped, ".." parts, absolute names, drive letters and control
// characters are refused. Returns the name with "/" separators, or none.
std::optional<std::string> CleanRelativeName(std::string_view name);

// The destination typed or proposed: a leading "~/" (or "~" alone) becomes home, one
// trailing "\" or "/" is removed.
std::string ExpandDestination(std::string_view typed, std::string_view home);

}  // namespace ov::setup

namespace ov::setup {

// Reads dir/SETUP.INF (its first kSetupInfReadSize bytes) and parses it; a missing or
// unreadable file gives an error saying so.
ParseResult ReadSetupInf(const std::string& dir);

}  // namespace ov::setup
