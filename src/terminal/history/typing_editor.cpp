/*
 * Keeps a page of characters in one flat byte vector, row after row, with a cursor that typing and
 * movement keys share. Resize makes the page, Key and Char change it, and MessageText joins it for
 * WriteMessageFile. An empty vector means there is no grid: the public calls test for that, while
 * Put, NextRow and DeleteAtCursor rely on their caller having done so. While a grid exists the
 * cursor stays inside it, which these helpers need to index the vector.
 */
#include "terminal/history/typing_editor.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/message_box.h"

namespace ov::terminal {

// Rounds down, so a partly visible cell isn't counted: 645 pixels at 8 per cell give 80, and 5
// pixels give 0, raised to 1. A cell size of 0 or less never reaches the division.
int TypingGrid::CellsFor(int pixels, int cellPixels) {
    if (cellPixels <= 0) return 1;
    return std::max(1, pixels / cellPixels);
}

bool TypingGrid::Resize(int columns, int rows) {
    // Freed before the size test, so a refused size leaves no grid and the cursor at (0, 0).
    Free();
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    // Multiplied in 64 bits, as the product of two ints can overflow an int. 255 x 257 = 65,535
    // cells pass; 256 x 256 = 65,536 are refused.
    if (static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows) >= kMaxGridCells) {
        ov::platform::ShowMessageBox("Type", "Window too large.  Cannot allocate enough memory.",
                                     ov::platform::BoxIcon::Warning);
        return false;
    }
    m_columns = columns;
    m_rows = rows;
    m_cells.assign(size_t(columns) * rows, ' ');
    return true;
}

void TypingGrid::Free() {
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_columns = m_rows = m_column = m_row = 0;
}

uint8_t TypingGrid::At(int column, int row) const {
    if (!HasGrid() || column < 0 || row < 0 || column >= m_columns || row >= m_rows) return ' ';
    return m_cells[size_t(row) * m_columns + column];
}

std::string TypingGrid::RowText(int row) const {
    if (!HasGrid() || row < 0 || row >= m_rows) return {};
    auto first = m_cells.begin() + size_t(row) * m_columns;
    return std::string(first, first + m_columns);
}

void TypingGrid::Key(EditorKey key) {
    if (!HasGrid()) return;
    switch (key) {
        case EditorKey::PageUp:
            m_row = 0;
            break;
        case EditorKey::PageDown:
            m_row = m_rows - 1;
            break;
        case EditorKey::Home:
            m_column = 0;
            break;
        case EditorKey::End:
            m_column = m_columns - 1;
            break;
        case EditorKey::Left:
            m_column = std::max(0, m_column - 1);
            break;
        case EditorKey::Right:
            m_column = std::min(m_columns - 1, m_column + 1);
            break;
        case EditorKey::Up:
            m_row = std::max(0, m_row - 1);
            break;
        case EditorKey::Down:
            m_row = std::min(m_rows - 1, m_row + 1);
            break;
        case EditorKey::Delete:
            DeleteAtCursor();
            break;
    }
}

void TypingGrid::NextRow() {
    // The page doesn't scroll: after the last row, typing goes on over the text already in row 0.
    if (++m_row >= m_rows) m_row = 0;
}

void TypingGrid::Put(uint8_t ch) {
    Cell(m_column, m_row) = ch;
    if (++m_column >= m_columns) {
        m_column = 0;
        NextRow();
    }
}

void TypingGrid::DeleteAtCursor() {
    auto row = m_cells.begin() + size_t(m_row) * m_columns;
    // With "ABCD" and the cursor on column 1 the row becomes "ACD ". In the last column the moved
    // range is empty and only the space is stored. Other rows don't change.
    std::move(row + m_column + 1, row + m_columns, row + m_column);
    row[m_columns - 1] = ' ';
}

void TypingGrid::Char(uint8_t ch, int repeat) {
    if (!HasGrid()) return;
    for (int i = 0; i < repeat; ++i) {
        switch (ch) {
            case '\r':
                m_column = 0;
                NextRow();
                break;
            case '\n':
                NextRow();
                break;
            case '\b':
                // At column 0 nothing happens; rows are never joined.
                if (m_column > 0) {
                    --m_column;
                    DeleteAtCursor();
                }
                break;
            case '\t':
                // Put wraps the column to 0 at a row's end, which ends the tab there.
                do Put(' ');
                while (m_column % 8 != 0);
                break;
            case 0x1B:
                std::fill(m_cells.begin(), m_cells.end(), ' ');
                m_column = m_row = 0;
                break;
            default:
                if (ch >= 0x20 && ch != 0x7F) Put(ch);
                break;
        }
    }
}

std::string TypingGrid::MessageText() const {
    if (!HasGrid()) return {};
    std::string text(m_cells.begin(), m_cells.end());
    text += "\r\n\r\n";
    return text;
}

bool TypingGrid::WriteMessageFile(const std::string& path) const {
    if (!HasGrid()) return false;
    std::string text = MessageText();
    return ov::platform::WriteFileAtomically(path, text.data(), text.size());
}

}  // namespace ov::terminal
