/*
 * Turns a mouse drag along one terminal row into text to send or to keep, and files texts in the
 * record's lists. Press fixes the row, the start column and the screen width that Move and Release
 * rely on; without a successful Press both do nothing. Release ends the drag whatever its outcome.
 */
#include "session/selection.h"

#include <algorithm>

namespace ov::session {

using config::fld::kDroppedFiles;
using config::fld::kStringsList;

int StoreInHoldList(config::ParameterRecord& record, config::FieldArray list,
                    std::string_view text) {
    // An entry is free when its first byte is 0. The scan leaves out the last entry, which is the
    // fallback: in a list of 10 with 0 to 8 in use, slot 9 is taken.
    uint32_t slot = list.count - 1;
    for (uint32_t i = 0; i + 1 < list.count; ++i) {
        if (record.Byte(config::Field{list[i].offset, 1}) == 0) {
            slot = i;
            break;
        }
    }
    record.SetText(list[slot], "");
    record.SetText(list[slot], text.substr(0, list.width));
    return static_cast<int>(slot);
}

bool MouseSelection::Press(int column, int row, int columns, int rows) {
    m_selecting = false;
    if (column < 0 || row < 0 || column >= columns || row >= rows) return false;
    m_selecting = true;
    m_start = m_current = column;
    m_row = row;
    m_columns = columns;
    return true;
}

void MouseSelection::Move(int column) {
    // Past the edge the span stops at the last column: with 80 columns, 95 becomes 79.
    if (m_selecting) m_current = std::clamp(column, 0, m_columns - 1);
}

SelectionResult MouseSelection::Release(int column, std::string_view rowText, int target,
                                        config::ParameterRecord& record) {
    SelectionResult result;
    if (!m_selecting) return result;
    m_selecting = false;
    // Unlike Move, a release outside the columns is not clamped: the selection is dropped.
    if (column < 0 || column >= m_columns) return result;
    m_current = column;
    // Columns beyond the end of rowText read as blanks.
    auto cell = [&](int c) {
        return c < static_cast<int>(rowText.size()) ? rowText[static_cast<size_t>(c)] : ' ';
    };
    if (m_start == m_current) {
        char ch = cell(m_start);
        result.kind = SelectionResult::kSendToLine;
        result.text = ch == ' ' ? std::string("\r") : std::string(1, ch);
        return result;
    }
    std::string span;
    // Dragging from column 10 back to 4 gives columns 4 to 10, seven characters in screen order.
    for (int c = FirstColumn(); c <= LastColumn(); ++c) span.push_back(cell(c));
    if (target == kToLine) {
        result.kind = SelectionResult::kSendToLine;
        result.text = std::move(span);
    } else if (target == kToStrings) {
        result.kind = SelectionResult::kStoredInStrings;
        result.text = span.substr(0, kStringsList.width);
        result.slot = StoreInHoldList(record, kStringsList, result.text);
    }
    return result;
}

}  // namespace ov::session
