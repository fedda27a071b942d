#pragma once
// Mouse selection on the terminal and the record's hold lists it and dropped files
// fill. Plain logic: cells and texts in, the bytes to send or the text to keep out.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_fields.h"

namespace ov::session {

// Where a dragged span goes (the record's selection target byte).
enum SelectionTarget : int { kToLine = 0, kToStrings = 1, kToNowhere = 2 };

// Puts text (cut to the entry width) into the first empty entry of list, or into its
// last entry, replacing it, when every other entry is in use. The entry is cleared
// first. Returns the entry used.
int StoreInHoldList(config::ParameterRecord& record, config::FieldArray list,
                    std::string_view text);

// What a finished selection does.
struct SelectionResult {
    enum Kind { kNothing, kSendToLine, kStoredInStrings } kind = kNothing;
    std::string text;  // the bytes sent, or the text stored
    int slot = -1;     // the strings entry that took it
};

// One drag along a row of the screen: the start cell and the column the mouse is over.
class MouseSelection {
public:
    // Left button down on cell (column, row) of a screen of columns x rows: starts a
    // selection when the cell lies inside the screen.
    bool Press(int column, int row, int columns, int rows);
    // The mouse moved to column (any row): the span follows along the start row.
    void Move(int column);
    // Left button up over column: ends the selection. rowText is the start row's
    // characters; target the record's selection target. The strings list is filled
    // through record.
    SelectionResult Release(int column, std::string_view rowText, int target,
                            config::ParameterRecord& record);

    bool Selecting() const { return m_selecting; }
    int Row() const { return m_row; }
    // The selected span of the row, first and last column inclusive.
    int FirstColumn() const { return std::min(m_start, m_current); }
    int LastColumn() const { return std::max(m_start, m_current); }

    // What the right button sends.
    static constexpr std::string_view kRightButtonText = "\x1b";

private:
    bool m_selecting = false;
    int m_start = 0;
    int m_current = 0;
    int m_row = 0;
    int m_columns = 0;
};

}  // namespace ov::session
