#pragma once
// The menu group and item of an installation as freedesktop menu files: the group is a
// menu folder ($XDG_DATA_HOME/desktop-directories/<vendor>-<group>.directory and
// $XDG_CONFIG_HOME/menus/applications-merged/<vendor>-<group>.menu), the item a
// desktop entry ($XDG_DATA_HOME/applications/<vendor>-<program>.desktop) whose working
// directory is the installation directory (and which ov is told to keep its files in,
// by its arguments). Every file is saved atomically, mode 0644.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::setup {

inline constexpr const char* kMenuVendor = "orvane";

struct MenuPlaces {
    std::string dataHome;    // $XDG_DATA_HOME, or ~/.local/share
    std::string configHome;  // $XDG_CONFIG_HOME, or ~/.config
    std::string ApplicationsDir() const { return dataHome + "/applications"; }
    std::string DirectoriesDir() const { return dataHome + "/desktop-directories"; }
    std::string MergedMenusDir() const { return configHome + "/menus/applications-merged"; }
};

// The places from the environment's values (null or empty when unset; a relative
// value is ignored, as the base directory rules say); none without a usable home.
std::optional<MenuPlaces> MenuPlacesFrom(const char* home, const char* xdgDataHome,
                                         const char* xdgConfigHome);

// "" when files can be made in dir: it exists and is writable, or its nearest
// existing parent is a writable directory. Otherwise the reason.
std::string CheckWritable(const std::string& dir);

// --- Desktop entry values ----------------------------------------------------------

// One Exec argument: "%" doubled; an argument holding a reserved character (blank,
// tab, newline, quotes, "\", "<", ">", "~", "|", "&", ";", "$", "*", "?", "#", "(",
// ")", "`") in double quotes with '"', "`", "$" and "\" escaped by a backslash.
std::string QuoteExecArgument(std::string_view argument);
// The escapes of a string value: "\" as "\\", and "\n", "\t", "\r" for those.
std::string EscapeString(std::string_view value);
// A Name value: control characters removed, then escaped as a string.
std::string NameValue(std::string_view title);
// A file id part: letters lower-cased; anything but a-z, 0-9, "-", "_" becomes "-".
std::string IdPart(std::string_view name);

struct MenuItem {
    std::string title;
    std::string program;                 // absolute path of the program
    std::string workingDir;              // the installation directory
    std::string icon;                    // absolute path of the icon, or "" for none
    std::vector<std::string> arguments;  // given to the program after its path
};

// The texts of the three files.
std::string DesktopEntryText(const MenuItem& item);
std::string DirectoryEntryText(std::string_view group);
std::string MergedMenuText(std::string_view groupId, std::string_view desktopFile);

class DesktopMenuWriter {
public:
    explicit DesktopMenuWriter(MenuPlaces places) : m_places(std::move(places)) {}

    const MenuPlaces& Places() const { return m_places; }
    std::string GroupDirectoryPath(std::string_view group) const;
    std::string GroupMenuPath(std::string_view group) const;
    std::string ItemPath(std::string_view program) const;

    // Writes the group's .directory file (the .menu file follows with its item).
    // "" on success, else the reason.
    std::string CreateGroup(std::string_view group);
    // Writes the item's .desktop file and the group's .menu file that includes it.
    std::string AddItem(std::string_view group, const MenuItem& item);

    // Every file written so far.
    const std::vector<std::string>& Written() const { return m_written; }

private:
    std::string Save(const std::string& path, const std::string& text);

    MenuPlaces m_places;
    std::vector<std::string> m_written;
};

}  // namespace ov::setup
