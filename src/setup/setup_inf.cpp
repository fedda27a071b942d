/*
 * Reads the setup description and turns it into a SetupInf or one error text. ReadSetupInf loads a
 * limited number of bytes; ParseSetupInf finds ten items in a fixed order, then cuts out
 * single-line values and the sections between items. Three section parsers fill the same SetupInf
 * in turn, and the first error ends the work. The pieces are views into the one text, and their
 * offsets give the line numbers for messages. File and directory names from the sections pass
 * through CleanRelativeName, so what is stored is relative and uses "/".
 */
#include "setup/setup_inf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "ui/text_util.h"

namespace ov::setup {
namespace {

constexpr size_t kAppNameMax = 80;

// Counts the line feeds before offset, so the first line is 1 and a lone CR does not start a new
// line.
int LineNumber(std::string_view text, size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

std::string_view Trim(std::string_view s) { return ui::TrimRight(ui::TrimLeft(s)); }

// The text from offset to the end of its line (CR or LF).
std::string_view RestOfLine(std::string_view text, size_t offset) {
    std::string_view rest = text.substr(offset);
    return rest.substr(0, rest.find_first_of("\r\n"));
}

// The offset of the line after the one holding offset (the text's end when none).
size_t NextLine(std::string_view text, size_t offset) {
    const size_t lf = text.find('\n', offset);
    return lf == std::string_view::npos ? text.size() : lf + 1;
}

// A view into the parsed text, which must outlive it; start turns a position in body back into one
// in the text for LineNumber.
struct Section {
    std::string_view body;
    size_t start = 0;  // offset of body in the whole text
};

// Calls f(line, number) for each line of the section, CR removed.
template <typename F>
void ForEachLine(std::string_view text, const Section& s, F&& f) {
    // f returns true to go on and false to stop, which is how callers end a list or leave on an
    // error. Empty lines are passed to f as well.
    size_t at = 0;
    while (at < s.body.size()) {
        size_t end = s.body.find('\n', at);
        if (end == std::string_view::npos) end = s.body.size();
        std::string_view line = s.body.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(line, LineNumber(text, s.start + at))) return;
        // Steps over the line feed. After a last line without one, this goes past the end of body
        // and the loop finishes.
        at = end + 1;
    }
}

// Blanks may come before the semicolon; a semicolon later in a line is ordinary text.
bool IsComment(std::string_view line) {
    line = ui::TrimLeft(line);
    return !line.empty() && line.front() == ';';
}

// Cuts s at the first c: the text before it goes to field, s keeps the rest.
bool TakeField(std::string_view& s, char c, std::string_view& field) {
    // When c is absent, s and field are left unchanged.
    const size_t at = s.find(c);
    if (at == std::string_view::npos) return false;
    field = s.substr(0, at);
    s.remove_prefix(at + 1);
    return true;
}

struct FileFields {
    std::string_view source, destKey, destFile;
};

// label "," disk "-" source-key ":" source "," dest-key ":" dest-file "," rest
std::optional<FileFields> SplitFileLine(std::string_view line) {
    // For "a, 1-2:term.bin, 3:term," the label is "a", the disk "1", the source key "2", the
    // source "term.bin", the destination key "3" and the destination file "term". The last comma
    // is required even with nothing after it. Label, disk and source key are split off but not
    // returned.
    std::string_view label, disk, sourceKey;
    FileFields f;
    if (!TakeField(line, ',', label)) return std::nullopt;
    line = ui::TrimLeft(line);
    if (!TakeField(line, '-', disk) || !TakeField(line, ':', sourceKey) ||
        !TakeField(line, ',', f.source))
        return std::nullopt;
    // Removes the blank after the comma, since the key's first character is tested below before
    // the key is trimmed.
    line = ui::TrimLeft(line);
    if (!TakeField(line, ':', f.destKey) || !TakeField(line, ',', f.destFile)) return std::nullopt;
    // Only the first character is tested, so "12" passes, while "0" or an empty key makes the line
    // count as incomplete, which ends the file list.
    if (f.destKey.empty() || f.destKey.front() < '1' || f.destKey.front() > '9')
        return std::nullopt;
    f.source = Trim(f.source);
    f.destKey = Trim(f.destKey);
    f.destFile = Trim(f.destFile);
    return f;
}

std::string LineError(int line, std::string_view what) {
    return std::string(kSetupInfName) + " line " + std::to_string(line) + ": " + std::string(what);
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Lines without "=" are skipped, and a refused directory stops the parse. An empty value is
// accepted and means the destination directory itself.
std::optional<std::string> ParseDstDirs(std::string_view text, const Section& s, SetupInf& inf) {
    std::optional<std::string> error;
    ForEachLine(text, s, [&](std::string_view line, int number) {
        const size_t eq = line.find('=');
        if (IsComment(line) || eq == std::string_view::npos) return true;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        const auto clean = CleanRelativeName(value);
        if (!clean) {
            error = LineError(number, "the directory " + Quoted(value) +
                                          " is not a name inside the destination directory");
            return false;
        }
        // The first line with a given key wins. Later duplicates and lines with an empty key are
        // not stored, though their directory has been checked by then.
        if (!key.empty() && std::none_of(inf.dstDirs.begin(), inf.dstDirs.end(),
                                         [&](const DstDir& d) { return d.key == key; }))
            inf.dstDirs.push_back({std::string(key), *clean});
        return true;
    });
    return error;
}

std::optional<std::string> ParseFiles(std::string_view text, const Section& s, SetupInf& inf) {
    std::optional<std::string> error;
    ForEachLine(text, s, [&](std::string_view line, int number) {
        if (IsComment(line)) return true;
        const auto fields = SplitFileLine(line);
        // An empty line therefore ends the list as well, whereas comments are skipped above and
        // may stand between entries.
        if (!fields) return false;  // the list ends at a line without all its fields
        const auto source = CleanRelativeName(fields->source);
        const auto dest = CleanRelativeName(fields->destFile);
        // An empty name, or one like "." that cleans to nothing, is valid for a directory but
        // cannot name a file.
        if (!source || source->empty()) {
            error = LineError(number, "the source " + Quoted(fields->source) +
                                          " is not a name inside the distribution directory");
            return false;
        }
        if (!dest || dest->empty()) {
            error = LineError(number, "the destination " + Quoted(fields->destFile) +
                                          " is not a name inside the destination directory");
            return false;
        }
        // The key is not looked up here. The line number is kept so that a failure while copying
        // can point to this entry.
        inf.files.push_back({*source, std::string(fields->destKey), *dest, number});
        return true;
    });
    return error;
}

// Takes the first line holding a comma that is not a comment. An entirely empty line ends the
// search, while other lines without a comma are passed over.
std::optional<std::string> ParsePmInfo(std::string_view text, const Section& s, SetupInf& inf) {
    std::optional<std::string> error;
    bool found = false;
    ForEachLine(text, s, [&](std::string_view line, int number) {
        if (line.empty()) return false;
        const size_t comma = line.find(',');
        if (IsComment(line) || comma == std::string_view::npos) return true;
        const std::string_view program = Trim(line.substr(0, comma));
        const auto clean = CleanRelativeName(program);
        if (!clean || clean->empty()) {
            error = LineError(number, "the program " + Quoted(program) +
                                          " is not a name inside the destination directory");
            return false;
        }
        inf.pmProgram = *clean;
        // Everything after the first comma belongs to the title, so a title may contain commas.
        inf.pmTitle = std::string(Trim(line.substr(comma + 1)));
        found = true;
        return false;
    });
    // A refused program name has already set its own error, which must not be replaced by this
    // one.
    if (!error && !found)
        error = std::string(kSetupInfName) + ": [PMInfo] names no program (\"program, title\")";
    return error;
}

}  // namespace

// Returns an empty string both for an unknown key and for a key that maps to the destination
// itself; callers cannot tell them apart.
std::string SubdirOf(const SetupInf& inf, std::string_view key) {
    for (const DstDir& d : inf.dstDirs)
        if (d.key == key) return d.subdir;
    return {};
}

// Returns nullopt for a refused name and an empty string for the base directory itself. Both
// slashes separate parts, and empty and "." parts drop out: bin\.\help//a.txt becomes
// bin/help/a.txt.
std::optional<std::string> CleanRelativeName(std::string_view name) {
    if (name.empty()) return std::string();
    if (name.front() == '/' || name.front() == '\\') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // a drive letter
    std::string out;
    size_t at = 0;
    // With "<=" the empty part after a trailing separator gets one more pass and is dropped, so
    // "bin/" gives "bin".
    while (at <= name.size()) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(at, end - at);
        // Refused wherever it stands, even in a/../b, which would stay inside. Longer names such
        // as "..." are ordinary.
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (std::any_of(part.begin(), part.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                }))
                return std::nullopt;
            if (!out.empty()) out += '/';
            out += part;
        }
        at = end + 1;
    }
    return out;
}

// With home /home/u/ the text "~/app/" becomes /home/u/app: the home's trailing slash goes first,
// then the typed one. "~other" is not expanded.
std::string ExpandDestination(std::string_view typed, std::string_view home) {
    std::string_view t = Trim(typed);
    std::string out;
    if (t == "~" || t.starts_with("~/")) {
        out = std::string(home);
        if (!out.empty() && out.back() == '/') out.pop_back();
        out += t.substr(1);
    } else {
        out = std::string(t);
    }
    // Removes a single trailing separator; the size test keeps a lone "/" from becoming empty.
    if (out.size() > 1 && (out.back() == '\\' || out.back() == '/')) out.pop_back();
    return out;
}

ParseResult ParseSetupInf(std::string_view whole) {
    const std::string_view text = whole.substr(0, std::min(whole.size(), kSetupInfReadSize));
    static constexpr std::array<const char*, 10> kItems = {
        "[App]",   "AppName=",  "DefDir=",   "SpaceNeeded=", "DefPMGroup=",
        "[Disks]", "[SrcDirs]", "[DstDirs]", "[Files]",      "[PMInfo]"};
    std::array<size_t, kItems.size()> at{};
    size_t from = 0;
    for (size_t i = 0; i < kItems.size(); ++i) {
        // Each search starts after the previous item, which is what enforces the order. An item
        // standing too early is reported as missing after its predecessor.
        const size_t found = text.find(kItems[i], from);
        if (found == std::string_view::npos) {
            std::string error = std::string(kSetupInfName) + " has no " + Quoted(kItems[i]);
            if (i > 0) error += " after " + Quoted(kItems[i - 1]);
            return {std::nullopt, error + " (the items must come in the order " +
                                      "[App], AppName=, DefDir=, SpaceNeeded=, DefPMGroup=, " +
                                      "[Disks], [SrcDirs], [DstDirs], [Files], [PMInfo])"};
        }
        at[i] = found;
        from = found + std::string_view(kItems[i]).size();
    }
    // The index i refers to kItems: 1 is AppName=, 2 is DefDir= and 4 is DefPMGroup=. SpaceNeeded=
    // must be present, but its value is not read.
    auto value = [&](size_t i) {
        return std::string(Trim(RestOfLine(text, at[i] + std::string_view(kItems[i]).size())));
    };
    SetupInf inf;
    inf.appName = value(1).substr(0, kAppNameMax);
    inf.defDir = value(2);
    inf.pmGroup = value(4);
    auto section = [&](size_t i) {
        // A section begins on the line after its heading. If the next item stands on the same
        // line, that start would lie beyond the end and the subtraction below would wrap around;
        // the minimum makes the section empty instead.
        const size_t start =
            std::min(NextLine(text, at[i]), i + 1 < kItems.size() ? at[i + 1] : text.size());
        const size_t end = i + 1 < kItems.size() ? at[i + 1] : text.size();
        return Section{text.substr(start, end - start), start};
    };
    // [Disks] and [SrcDirs] must exist to satisfy the order but are not parsed. Each parser runs
    // only if the one before it reported nothing.
    std::optional<std::string> error = ParseDstDirs(text, section(7), inf);
    if (!error) error = ParseFiles(text, section(8), inf);
    if (!error) error = ParsePmInfo(text, section(9), inf);
    if (error) return {std::nullopt, *error};
    if (inf.pmGroup.empty())
        return {std::nullopt, std::string(kSetupInfName) + ": DefPMGroup= is empty"};
    return {std::move(inf), {}};
}

}  // namespace ov::setup

namespace ov::setup {

ParseResult ReadSetupInf(const std::string& dir) {
    const std::string path = dir + "/" + kSetupInfName;
    // Not blocking: a FIFO named SETUP.INF must not hang the installer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {std::nullopt, "Cannot read " + path + ": " + std::strerror(errno)};
    // Allocated at the full limit at once, so a longer file is cut there without an error.
    std::string text(kSetupInfReadSize, '\0');
    size_t have = 0;
    while (have < text.size()) {
        const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
        // A signal interrupted the call before it read anything, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may change errno.
            const int e = errno;
            ::close(fd);
            return {std::nullopt, "Cannot read " + path + ": " + std::strerror(e)};
        }
        // End of file, or a FIFO that no one is writing to. Having read nothing then shows up as a
        // missing [App].
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    // Drops the unused tail, whose zero bytes would otherwise be parsed as part of the last
    // section.
    text.resize(have);
    return ParseSetupInf(text);
}

}  // namespace ov::setup
