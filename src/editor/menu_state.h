#pragma once
// Which of Scrivel's commands are enabled, from the state of the frame.

namespace ov::editor {

struct MenuInputs {
    bool hasChild = false;      // an active document window exists
    bool canUndo = false;       // the active edit control can undo
    bool hasSelection = false;  // its selection is not empty
    bool clipboardHasText = false;
    bool findDialogOpen = false;
    bool hasSearchText = false;
};

struct MenuState {
    bool undo, cut, copy, paste, del, selectAll, timeDate;
    bool find, findNext;
    bool save, saveAs, print;
    bool cascade, tile, arrangeIcons;
    // Enabled state of a command by number (New, Open and Exit are always enabled).
    bool Enabled(int command) const;
};

MenuState ComputeMenuState(const MenuInputs& in);

}  // namespace ov::editor
