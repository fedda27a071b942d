#pragma once
// Scrivel's command numbers and its string table (messages, menu help, system-menu help).

#include <cstddef>
#include <string>

namespace ov::editor {

// Menu and tool-bar commands; the numbers double as the menu help string numbers.
enum Command : int {
    kCmdNew = 101,
    kCmdOpen = 102,
    kCmdSave = 103,
    kCmdSaveAs = 104,
    kCmdPrint = 105,
    kCmdExit = 106,
    kCmdUndo = 201,
    kCmdCut = 202,
    kCmdCopy = 203,
    kCmdPaste = 204,
    kCmdDelete = 205,
    kCmdSelectAll = 206,
    kCmdTimeDate = 207,
    kCmdFind = 301,
    kCmdFindNext = 302,
    kCmdCascade = 401,
    kCmdTile = 402,
    kCmdArrangeIcons = 403,
    kCmdHelpContents = 501,
    kCmdHelpOnHelp = 502,
    kCmdAbout = 503,
};

// Window-system commands of a child's system menu (their help texts are in the table).
enum SystemCommand : int {
    kScSize = 61440,
    kScMove = 61456,
    kScMinimize = 61472,
    kScMaximize = 61488,
    kScNextWindow = 61504,
    kScClose = 61536,
    kScRestore = 61728,
    kScTaskList = 61744,
};

enum StringId : int {
    kStrReady = 1,
    kStrSelectCommand = 2,
    kStrUntitled = 3,
    kStrSwitchesToWindow = 4,
    kStrNotAbleToFind = 5,
    kStrNotAbleToRead = 6,
    kStrNotAbleToOpen = 7,
    kStrNotAbleToWrite = 8,
    kStrNotAbleToCreate = 9,
    kStrTooLarge = 10,
    kStrDefaultExtension = 11,
    kStrFileChanged = 12,
};

// Menu items from this identifier on are window-list entries (for the menu help).
inline constexpr int kWindowListItemFrom = 0xFF00;

inline constexpr const char* kCaption = "Scrivel";

// The string with that number, or "" when the table has none.
std::string LoadString(int id);

// A file message (strings 6 to 10) with the path put in place of its "%s".
std::string FileMessage(int id, const std::string& path);

// The question before a save when the document's encoding (code page 437) cannot
// hold count characters of its text, missing being the first distinct ones.
std::string EncodingQuestion(const std::string& path, size_t count, const std::u32string& missing);
inline constexpr const char* kReplaceAnswer = "&Replace with ?";
inline constexpr const char* kUtf8Answer = "Save as &UTF-8";

// The question before a save over a file another program has changed.
std::string ChangedOnDiskQuestion(const std::string& path);
inline constexpr const char* kOverwriteAnswer = "&Overwrite";
inline constexpr const char* kReloadAnswer = "&Reload";

// What the status bar's message pane shows for a menu-selection notice.
enum class MenuSelection { Closed, Popup, Separator, Item };
std::string MenuHelpText(MenuSelection kind, int itemId = 0);

}  // namespace ov::editor
