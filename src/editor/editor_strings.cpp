/*
 * Supplies the editor's user-visible texts: numbered strings, file error messages, two questions
 * about saving, and help for the menu selection. LoadString is the common source, searching a
 * fixed table except for the size-limit message, which is built on request. FileMessage puts a
 * path into such a text, and MenuHelpText turns a menu selection into a string number and looks it
 * up. The questions are assembled directly, without the table. Nothing here keeps state between
 * calls.
 */
#include "editor/editor_strings.h"

#include <cstdio>

#include "editor/document_file.h"

namespace ov::editor {

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Searched from the top, so order is free, but of two entries with one number only the first is
// ever found. Texts with "%s" are templates for FileMessage.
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
    // The "%s" stays in the result for FileMessage to replace. With the limit at 8 << 20 bytes,
    // 8388608 / 1024 gives "8192k byte limit".
    return "File '%s' is larger than " + std::to_string(kMaxDocumentBytes / 1024) + "k byte limit";
}

}  // namespace

std::string LoadString(int id) {
    // Tested before the search, so a table entry with this number would never be used.
    if (id == kStrTooLarge) return TooLargeText();
    for (const auto& e : kStrings)
        if (e.id == id) return e.text;
    // An unknown number gives an empty text, not an error.
    return {};
}

std::string FileMessage(int id, const std::string& path) {
    std::string text = LoadString(id);
    auto at = text.find("%s");
    // Only the first "%s" is replaced, and the path is inserted literally, so percent signs in a
    // file name do no harm. A text without "%s" comes back without the path.
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

namespace {

// One character for a message: itself in UTF-8 (a control or a blank only by its
// number), then its number, "€ (U+20AC)".
std::string CharacterForMessage(char32_t c) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
    // Besides controls and blanks this catches direction marks, the byte order mark and
    // surrogates, which have no valid UTF-8 form.
    bool invisible = c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xA0 || c == 0xAD ||
                     (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
                     (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF;
    if (invisible) return number;
    std::string out;
    if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC takes this branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give the bytes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out + " (" + number + ")";
}

}  // namespace

std::string EncodingQuestion(const std::string& path, size_t count, const std::u32string& missing) {
    std::string list;
    for (char32_t c : missing) list += (list.empty() ? "" : ", ") + CharacterForMessage(c);
    // count covers the whole text while missing may list fewer characters; the dots show that the
    // list is incomplete.
    if (count > missing.size()) list += ", ...";
    std::string what = count == 1 ? "1 character" : std::to_string(count) + " characters";
    return "'" + path + "' is written in the PC character set (code page 437), which has no " +
           "form for " + what + " of the text: " + list +
           ".\n\nReplace them with '?' and keep the file in code page 437, or save the whole "
           "document as UTF-8 (programs that expect code page 437 will then show its other "
           "8-bit characters wrongly)?";
}

std::string ChangedOnDiskQuestion(const std::string& path) {
    return "'" + path + "' has been changed by another program since it was opened or saved " +
           "here.\n\nOverwrite it with this document (the other program's changes are lost), " +
           "or reload it (the changes made here are lost)?";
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
            // Tested before the lookup, so table entries numbered from kWindowListItemFrom up are
            // not reached through a menu item.
            if (itemId >= kWindowListItemFrom) return LoadString(kStrSwitchesToWindow);
            return LoadString(itemId);
    }
    return {};
}

}  // namespace ov::editor
