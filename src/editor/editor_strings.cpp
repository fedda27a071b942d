/*
 * Finds the editor's numbered texts in a table, except the size-limit message, which is built when
 * asked for. FileMessage and MenuHelpText both go through LoadString, so an unknown number reaches
 * their callers as an empty text, not as an error.
 */
#include "editor/editor_strings.h"

#include "editor/document_file.h"

namespace ov::editor {

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// The numbers from 101 up equal the Command and SystemCommand values, which lets MenuHelpText hand
// an item's id straight to LoadString. Renumbering one side alone loses the help text. Number 10
// is absent because TooLargeText makes it.
constexpr StringEntry kStrings[] = {
    {1, "Ready"},
    {2, "Select a command"},
    {3, "Untitled"},
    {4, "Switches to window containing this document"},
    {5, "Not able to find - "},
    {6, "Not able to read file '%s'"},
    {7, "Not able to open file '%s'"},
    {8, "Not able to write file '%s'"},
    {9, "Not able to create file '%s'"},
    {11, ".TXT"},
    {12, "File has been changed. Save file before closing?"},
    {101, "Create new document"},
    {102, "Open saved document"},
    {103, "Save document"},
    {104, "Save document with a new name"},
    {105, "Print document"},
    {106, "Quit Scrivel"},
    {201, "Undo last command"},
    {202, "Move selection to clipboard"},
    {203, "Copy selection to clipboard"},
    {204, "Paste data from clipboard"},
    {205, "Deletes selection"},
    {206, "Selects entire document"},
    {207, "Insert Time/Date Stamp"},
    {301, "Finds specified text"},
    {302, "Finds next selection"},
    {401, "Cascade Edit Windows"},
    {402, "Tile Edit Windows"},
    {403, "Arrange Icons"},
    {501, "Display help contents"},
    {502, "Help on Help"},
    {503, "Display program information"},
    {61728, "Restore window to normal size"},
    {61456, "Change window position"},
    {61440, "Change window size"},
    {61472, "Reduce window to an icon"},
    {61488, "Enlarge window to full size"},
    {61536, "Closes window and quit Scrivel"},
    {61744, "Activate Task List"},
    {61504, "Switches to Next Window"},
};

// The size message names the limit the editor really has; the limit is far above the
// 32 KB of a classic edit control, so the figure comes from the constant.
std::string TooLargeText() {
    // 8388608 / 1024 prints as "8192k". The "%s" stays in the text for FileMessage to fill.
    return "File '%s' is larger than " + std::to_string(kMaxDocumentBytes / 1024) + "k byte limit";
}

}  // namespace

std::string LoadString(int id) {
    if (id == kStrTooLarge) return TooLargeText();
    for (const auto& e : kStrings)
        if (e.id == id) return e.text;
    return {};
}

std::string FileMessage(int id, const std::string& path) {
    std::string text = LoadString(id);
    auto at = text.find("%s");
    // Only the first mark is replaced and the result is not scanned again, so a path that itself
    // contains "%s" comes out unchanged.
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

std::string MenuHelpText(MenuSelection kind, int itemId) {
    switch (kind) {
        case MenuSelection::Closed:
            return LoadString(kStrReady);
        case MenuSelection::Popup:
            return LoadString(kStrSelectCommand);
        case MenuSelection::Separator:
            return {};
        case MenuSelection::Item:
            // 0xFF00 is 65280, above the highest system command (61744), so this test takes no id
            // that has its own help text.
            if (itemId >= kWindowListItemFrom) return LoadString(kStrSwitchesToWindow);
            return LoadString(itemId);
    }
    return {};
}

}  // namespace ov::editor
