/*
 * Turns a menu group and a program into small freedesktop text files and saves them below the
 * user's data and configuration directories. The text builders are pure string functions; the path
 * builders pass group and program names through IdPart, so a title may hold a slash while a file
 * name never gets one from it. Save does the writing and records each path it has finished.
 * CreateGroup and AddItem meet through the group's id: the .menu text refers to the .directory
 * file by that id, so both must derive it in the same way.
 */
#include "setup/desktop_menu.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "ui/text_util.h"

namespace fs = std::filesystem;

namespace ov::setup {
namespace {

// One of these in an argument makes QuoteExecArgument quote the whole argument. The set below must
// stay a part of this one, or a character needing a backslash would go out unquoted and unescaped.
constexpr std::string_view kReserved = " \t\n\"'\\<>~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// Without the cast, UTF-8 bytes would be negative where char is signed and would count as control
// characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// The results are used as element text, where an apostrophe needs no escape.
std::string XmlText(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// An empty or relative value falls back to home, which MenuPlacesFrom has by then found to be
// absolute.
std::string BaseDir(const char* value, const std::string& home, const char* fallback) {
    if (value && value[0] == '/') return value;
    return home + "/" + fallback;
}

}  // namespace

std::optional<MenuPlaces> MenuPlacesFrom(const char* home, const char* xdgDataHome,
                                         const char* xdgConfigHome) {
    // Trailing slashes go, so that "/home/a//" joins as "/home/a/.config"; a lone "/" stays.
    std::string h = home ? home : "";
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    // With both variables absolute, a missing HOME is no failure.
    const bool needHome =
        !(xdgDataHome && xdgDataHome[0] == '/') || !(xdgConfigHome && xdgConfigHome[0] == '/');
    if (needHome && (h.empty() || h.front() != '/')) return std::nullopt;
    return MenuPlaces{BaseDir(xdgDataHome, h, ".local/share"),
                      BaseDir(xdgConfigHome, h, ".config")};
}

std::string CheckWritable(const std::string& dir) {
    std::error_code ec;
    fs::path p = dir;
    // Climbs to the nearest path that exists, because Save makes the missing directories below it:
    // if just "/home/a/.config" is there, that is what gets tested for
    // "/home/a/.config/menus/applications-merged".
    while (!p.empty() && !fs::exists(p, ec)) {
        // The root is its own parent, so the climb has to end here.
        if (p == p.parent_path()) break;
        p = p.parent_path();
    }
    if (!fs::is_directory(p, ec)) return p.string() + " is not a directory";
    // Making an entry in a directory takes search permission as well as write permission.
    if (::access(p.c_str(), W_OK | X_OK) != 0) return p.string() + ": " + std::strerror(errno);
    return {};
}

std::string QuoteExecArgument(std::string_view argument) {
    std::string doubled;
    for (char c : argument) {
        doubled += c;
        if (c == '%') doubled += '%';
    }
    // An empty argument is quoted too; as bare text it would vanish from the command line. For the
    // rest, 50% a$b is doubled to 50%% a$b and, for its blank and "$", leaves as "50%% a\$b".
    if (doubled.find_first_of(kReserved) == std::string::npos && !doubled.empty()) return doubled;
    std::string out = "\"";
    for (char c : doubled) {
        if (kEscapedInQuotes.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string EscapeString(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string NameValue(std::string_view title) {
    std::string clean;
    for (char c : title)
        if (!IsControl(c)) clean += c;
    // With control characters gone, a backslash is all that is left to escape, and a newline in
    // the title cannot begin another key line.
    return EscapeString(clean);
}

// Different names can give one id and then share their files: "My App" and "my-app" both become
// "my-app".
std::string IdPart(std::string_view name) {
    std::string out;
    for (char c : name) {
        c = ui::ToLower(c);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += keep ? c : '-';
    }
    return out.empty() ? std::string("item") : out;
}

std::string DesktopEntryText(const MenuItem& item) {
    std::string t = "[Desktop Entry]\nVersion=1.4\nType=Application\n";
    t += "Name=" + NameValue(item.title) + "\n";
    std::string exec = QuoteExecArgument(item.program);
    for (const std::string& argument : item.arguments) exec += " " + QuoteExecArgument(argument);
    // Two layers, in this order: the Exec quoting first, then the string escapes, which a reader
    // undoes in reverse. A "$" is "\$" after the first and "\\$" in the file.
    t += "Exec=" + EscapeString(exec) + "\n";
    t += "Path=" + EscapeString(item.workingDir) + "\n";
    if (!item.icon.empty()) t += "Icon=" + EscapeString(item.icon) + "\n";
    t += "Terminal=false\nCategories=Network;Dialup;\n";
    return t;
}

std::string DirectoryEntryText(std::string_view group) {
    return "[Desktop Entry]\nVersion=1.4\nType=Directory\nName=" + NameValue(group) + "\n";
}

// groupId has to be the vendor, "-" and IdPart of the group, since "<groupId>.directory" must be
// the file name that GroupDirectoryPath gives.
std::string MergedMenuText(std::string_view groupId, std::string_view desktopFile) {
    return "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
           "<Menu>\n"
           "  <Name>Applications</Name>\n"
           "  <Menu>\n"
           "    <Name>" +
           XmlText(groupId) +
           "</Name>\n"
           "    <Directory>" +
           XmlText(groupId) +
           ".directory</Directory>\n"
           "    <Include>\n"
           "      <Filename>" +
           XmlText(desktopFile) +
           "</Filename>\n"
           "    </Include>\n"
           "  </Menu>\n"
           "</Menu>\n";
}

std::string DesktopMenuWriter::GroupDirectoryPath(std::string_view group) const {
    return m_places.DirectoriesDir() + "/" + kMenuVendor + "-" + IdPart(group) + ".directory";
}

std::string DesktopMenuWriter::GroupMenuPath(std::string_view group) const {
    return m_places.MergedMenusDir() + "/" + kMenuVendor + "-" + IdPart(group) + ".menu";
}

// The group plays no part in the name, so adding the same program to a second group rewrites the
// same .desktop file.
std::string DesktopMenuWriter::ItemPath(std::string_view program) const {
    return m_places.ApplicationsDir() + "/" + kMenuVendor + "-" +
           IdPart(ui::FileNamePart(program)) + ".desktop";
}

std::string DesktopMenuWriter::Save(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) return fs::path(path).parent_path().string() + ": " + ec.message();
    std::string why;
    if (!platform::WriteFileAtomically(path, text.data(), text.size(), 0644, &why))
        return path + ": " + why;
    // An existing file keeps its bits in a save; the entries are always 0644.
    fs::permissions(path, static_cast<fs::perms>(0644), ec);
    if (ec) return path + ": " + ec.message();
    // Reached once both the contents and the mode are in place, so a failed save is never listed.
    m_written.push_back(path);
    return {};
}

std::string DesktopMenuWriter::CreateGroup(std::string_view group) {
    return Save(GroupDirectoryPath(group), DirectoryEntryText(group));
}

// The item is saved first, so that a .menu file is not written for an entry that failed. If the
// second save fails, the .desktop file stays behind.
std::string DesktopMenuWriter::AddItem(std::string_view group, const MenuItem& item) {
    const std::string itemPath = ItemPath(item.program);
    std::string error = Save(itemPath, DesktopEntryText(item));
    if (error.empty())
        error = Save(GroupMenuPath(group),
                     MergedMenuText(std::string(kMenuVendor) + "-" + IdPart(group),
                                    fs::path(itemPath).filename().string()));
    return error;
}

}  // namespace ov::setup
