/*
 * Looks up and changes single key=value lines in a small text file kept in the parameter
 * directory. SettingIn and WithSetting work on text in memory and share ForEachLine, KeyOf and
 * SameKey, so both agree on which lines count as settings. ReadSetting and WriteSetting put the
 * disk access around them. A write reads the file whole, edits the text and replaces the file
 * atomically.
 */
#include "config/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstring>

#include "config/parameter_file.h"
#include "platform/atomic_file.h"

namespace ov::config {

namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // A carriage return counts as trailing space, so values from files with CR LF line ends come
    // out without it.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The key a line sets, or an empty view for comments, sections and other lines.
std::string_view KeyOf(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    std::string_view key = Trimmed(line.substr(0, eq));
    // A '=' inside a comment must not make a setting: "; Size=1" yields the key "; Size", which
    // its first character rules out.
    if (key.empty() || key.front() == ';' || key.front() == '#' || key.front() == '[') return {};
    return key;
}

bool SameKey(std::string_view a, std::string_view b) {
    // The views need not end in a NUL, so equal lengths are required first and then bound the
    // comparison.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Calls f(line) for each line of text, without its line end.
template <typename F>
void ForEachLine(std::string_view text, F f) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        f(text.substr(0, end));
        // A final line feed adds no empty line: "a\nb\n" and "a\nb" both give "a" and "b".
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::string SettingsPath() {
    std::string dir = ParameterDirectory(Prm());
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir + std::string(kSettingsFileName);
}

// The file's text; false when it is missing, no regular file, too large or unreadable.
bool ReadSettingsFile(std::string* text) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; fstat then turns away
    // whatever is no regular file.
    int fd = ::open(SettingsPath().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<size_t>(st.st_size) <= kMaxSettingsFileSize;
    char buffer[4096];
    // The file can grow after fstat, so the length is checked again as it is read.
    while (ok && text->size() <= kMaxSettingsFileSize) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok && text->size() <= kMaxSettingsFileSize;
}

}  // namespace

std::string ParameterDirectory(const ParameterRecord& record) {
    std::string dir = LoadedParameterDirectory();
    if (dir.empty()) {
        dir = record.Text(fld::kBaseDirectory);
        if (dir.empty() || dir == ".") dir = CurrentDirectory();
    }
    return dir;
}

std::optional<std::string> SettingIn(std::string_view text, std::string_view key) {
    std::optional<std::string> value;
    ForEachLine(text, [&](std::string_view line) {
        // Only the first '=' splits the line, so "Key=a=b" gives "a=b", and "Key=" gives an empty
        // value rather than none.
        if (SameKey(KeyOf(line), key))
            value = std::string(Trimmed(line.substr(line.find('=') + 1)));
    });
    return value;
}

std::string WithSetting(std::string_view text, std::string_view key, std::string_view value) {
    std::string out;
    bool set = false;
    ForEachLine(text, [&](std::string_view line) {
        if (SameKey(KeyOf(line), key)) {
            // Setting B to 9 in "b=1\nA=2\nB=3" gives "B=9\nA=2\n": the first match keeps its
            // place but takes the caller's spelling of the key.
            if (set) return;
            set = true;
            out.append(key).append("=").append(value).append("\n");
            return;
        }
        out.append(line).append("\n");
    });
    if (!set) out.append(key).append("=").append(value).append("\n");
    return out;
}

std::optional<std::string> ReadSetting(std::string_view key) {
    std::string text;
    if (!ReadSettingsFile(&text)) return std::nullopt;
    return SettingIn(text, key);
}

bool WriteSetting(std::string_view key, std::string_view value, std::string* errorText) {
    std::string text;
    ReadSettingsFile(&text);  // a missing or unreadable file starts afresh
    text = WithSetting(text, key, value);
    return platform::WriteFileAtomically(SettingsPath(), text.data(), text.size(), 0644, errorText);
}

}  // namespace ov::config
