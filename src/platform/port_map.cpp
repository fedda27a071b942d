/*
 * Reads, edits and writes the text that maps COM ports to devices or commands, while keeping the
 * user's own lines. Parse splits the text into m_lines and fills m_entries, m_listen and m_dial
 * from the lines it understands; Load feeds it the file's bytes, or falls back to Defaults, which
 * is parsed text too. SetEntry must change m_entries and m_lines together, because Entry answers
 * from the first while Text, and so Save, writes only the second.
 */
#include "platform/port_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "platform/outside_file.h"

namespace ov::platform {

namespace {

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool HasControl(std::string_view s) {
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) return true;
    }
    return false;
}

// The port a "COMn=entry" line sets (0-based), or -1; entry receives the value.
int ParseLine(std::string_view line, std::string& entry) {
    // The length is taken before trimming, so blanks around the key and entry count towards
    // kMaxLine.
    if (line.size() > PortMap::kMaxLine || HasControl(line)) return -1;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return -1;
    std::string_view key = Trim(line.substr(0, eq));
    // OR with 0x20 folds ASCII letters to lower case. A key of exactly four characters leaves room
    // for one digit: "com3 = x" gives 2 with the entry "x", while "COM0" and "COM10" give -1.
    if (key.size() != 4 || (key[0] | 0x20) != 'c' || (key[1] | 0x20) != 'o' ||
        (key[2] | 0x20) != 'm' || key[3] < '1' || key[3] > '9')
        return -1;
    entry = std::string(Trim(line.substr(eq + 1)));
    return key[3] - '1';
}

// Only key is folded, so name has to be passed in lower case.
bool KeyIs(std::string_view key, std::string_view name) {
    if (key.size() != name.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if ((key[i] | 0x20) != name[i]) return false;
    return true;
}

std::string LineFor(int port, const std::string& entry) {
    return "COM" + std::to_string(port + 1) + "=" + entry;
}

}  // namespace

PortMap PortMap::Defaults() {
    return Parse(
        "# Orvane port map: COM1..COM9 = a device path, modem, or exec:COMMAND\n"
        "COM1=modem\n"
        "COM2=/dev/ttyS0\n"
        "COM3=/dev/ttyS1\n"
        "COM4=/dev/ttyUSB0\n"
        "# Callers of the network modem ring on this address (ATA or ATS0=n answers)\n"
        "LISTEN=127.0.0.1:2323\n"
        "# Phone numbers the network modem dials as addresses: DIAL 555-1234=host:port\n");
}

PortMap PortMap::Parse(std::string_view text) {
    PortMap map;
    // An empty rest ends the loop, so a final newline makes no extra line: "a\nb\n" gives two
    // lines, not three.
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // The line is kept as it came (CR included), so saving gives back the same text.
        Line l{std::string(line), -1};
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view body = Trim(line);
        std::string entry;
        if (body.empty() || body[0] != '#') l.port = ParseLine(line, entry);
        if (l.port >= 0)
            map.m_entries[static_cast<size_t>(l.port)] = std::move(entry);
        else if (!body.empty() && body[0] != '#')
            map.ReadModemLine(body);
        map.m_lines.push_back(std::move(l));
    }
    return map;
}

void PortMap::ReadModemLine(std::string_view line) {
    if (line.size() > kMaxLine || HasControl(line)) return;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (KeyIs(key, "listen")) {
        // An empty value leaves the address as it was: the default, or that of an earlier LISTEN
        // line.
        if (!value.empty()) m_listen = std::string(value);
        return;
    }
    // The size test comes first because key[4] is read after it.
    if (key.size() < 5 || !KeyIs(key.substr(0, 4), "dial") || (key[4] != ' ' && key[4] != '\t'))
        return;
    // "DIAL 555-1234=host:port" is stored under "5551234"; a line without digits or without an
    // address adds nothing.
    std::string digits;
    for (char c : key.substr(5))
        if (c >= '0' && c <= '9') digits += c;
    if (!digits.empty() && !value.empty()) m_dial.emplace_back(digits, std::string(value));
}

bool PortMap::Load(const std::string& pathText, std::string* errorText) {
    std::string path = MatchExistingCase(pathText);
    // Only a regular file is read (a FIFO under the name would block a plain open);
    // the map lies beside OV.PRM, where a link is the user's own.
    int fd = OpenOutsideFile(path, O_RDONLY, LinkRule::Follow);
    if (fd < 0) {
        // Saved at once, since the calls below may change errno before it is tested.
        int err = errno;
        *this = Defaults();
        struct stat st {};
        // lstat looks at the name itself and not at a link's target. Defaults are written only
        // when nothing stands there; if open says ENOENT but lstat succeeds, the name is a
        // dangling link and is left alone.
        if (err == ENOENT && ::lstat(path.c_str(), &st) != 0) return Save(path, errorText);
        if (errorText)
            *errorText = path + (err == ENOENT ? " is a link to a missing file"
                                               : " " + OutsideFileErrorText(err));
        return false;
    }
    // The bytes are gathered in full before the map is replaced, so a failed read leaves the
    // defaults and not half a map.
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            *this = Defaults();
            if (errorText) *errorText = "cannot read " + path;
            return false;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    *this = Parse(text);
    return true;
}

bool PortMap::Save(const std::string& path, std::string* errorText) const {
    std::string text = Text();
    return WriteFileAtomically(path, text.data(), text.size(), 0644, errorText);
}

const std::string& PortMap::Entry(int portIndex) const {
    // A static string, so the returned reference stays valid for a bad index too.
    static const std::string kNone;
    if (portIndex < 0 || portIndex >= kPorts) return kNone;
    return m_entries[static_cast<size_t>(portIndex)];
}

bool PortMap::SetEntry(int portIndex, std::string_view entryText) {
    std::string_view entry = Trim(entryText);
    // The 5 is the length of "COMn=", so the longest entry is 1019 characters and its line still
    // passes the limit in ParseLine.
    if (portIndex < 0 || portIndex >= kPorts || HasControl(entry) || entry.size() + 5 > kMaxLine)
        return false;
    std::string value(entry);
    // An unchanged entry keeps its line as the user typed it. An empty entry for a port without a
    // line matches as well, but goes on to add "COMn=".
    if (m_entries[static_cast<size_t>(portIndex)] == value) {
        for (const Line& l : m_lines)
            if (l.port == portIndex) return true;
    }
    m_entries[static_cast<size_t>(portIndex)] = value;
    bool found = false;
    // Every line of the port is rewritten, so with duplicates the last one, which wins on reading,
    // has the new value.
    for (Line& l : m_lines)
        if (l.port == portIndex) {
            l.text = LineFor(portIndex, value);
            found = true;
        }
    if (!found) {
        // A new port goes after the last line of a lower port, keeping the file in order.
        size_t at = m_lines.size();
        int best = -1;
        // Finds the last line of the highest lower port. With lines for COM1, COM2 and COM4, COM3
        // goes in at index 2; with no lower port it goes at the end.
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].port >= 0 && m_lines[i].port < portIndex && m_lines[i].port >= best) {
                best = m_lines[i].port;
                at = i + 1;
            }
        m_lines.insert(m_lines.begin() + static_cast<long>(at),
                       Line{LineFor(portIndex, value), portIndex});
    }
    return true;
}

std::string PortMap::Text() const {
    std::string out;
    for (const Line& l : m_lines) {
        out += l.text;
        out += '\n';
    }
    return out;
}

}  // namespace ov::platform
