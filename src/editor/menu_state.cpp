/*
 * Turns the frame's state into one flag per command and then answers queries by command number.
 * Enabled only reads what ComputeMenuState stored, so a MenuState is a snapshot and has to be
 * computed again when the inputs change.
 */
#include "editor/menu_state.h"

#include "editor/editor_strings.h"

namespace ov::editor {

MenuState ComputeMenuState(const MenuInputs& in) {
    const bool c = in.hasChild;
    MenuState s{};
    s.undo = c && in.canUndo;
    s.cut = s.copy = s.del = c && in.hasSelection;
    s.paste = c && in.clipboardHasText;
    s.selectAll = s.timeDate = c;
    s.find = c && !in.findDialogOpen;
    // Does not depend on hasChild: with a search text, Find Next stays enabled even when no
    // document is open.
    s.findNext = in.hasSearchText;
    s.save = s.saveAs = s.print = c;
    s.cascade = s.tile = s.arrangeIcons = c;
    return s;
}

bool MenuState::Enabled(int command) const {
    switch (command) {
        case kCmdUndo:
            return undo;
        case kCmdCut:
            return cut;
        case kCmdCopy:
            return copy;
        case kCmdPaste:
            return paste;
        case kCmdDelete:
            return del;
        case kCmdSelectAll:
            return selectAll;
        case kCmdTimeDate:
            return timeDate;
        case kCmdFind:
            return find;
        case kCmdFindNext:
            return findNext;
        case kCmdSave:
            return save;
        case kCmdSaveAs:
            return saveAs;
        case kCmdPrint:
            return print;
        case kCmdCascade:
            return cascade;
        case kCmdTile:
            return tile;
        case kCmdArrangeIcons:
            return arrangeIcons;
        default:
            // Commands without a flag land here: New, Open, Exit, the help commands and also any
            // unknown number.
            return true;
    }
}

}  // namespace ov::editor
