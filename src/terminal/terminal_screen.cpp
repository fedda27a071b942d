/*
 * Keeps the cell grid and its plain character copy as two row-by-row arrays of equal length, so
 * every change to one is repeated in the other. Drawing writes at the cursor and calls NewLine
 * when a row is full; NewLine then moves down, scrolls the region or, with a grow limit set, adds
 * a row through GrowTo. Erasing and scrolling both end in Fill, which blanks with the current
 * attribute. A column equal to m_columns is a valid state, a wrap still to come, and cursor
 * movements resolve it before they count.
 */
#include "terminal/terminal_screen.h"

#include <algorithm>
#include <cstring>

#include "terminal/scrollback.h"

namespace ov::terminal {

namespace {

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

TerminalScreen::TerminalScreen(int columns, int rows) { Resize(columns, rows); }

void TerminalScreen::Resize(int columns, int rows) {
    columns = ClampInt(columns, 1, kMaxColumns);
    rows = ClampInt(rows, 1, kMaxRows);
    // The members start at 0 columns and rows, so the constructor's call gets past this test and
    // allocates the grid.
    if (columns == m_columns && rows == m_rows) return;
    std::vector<Cell> cells(static_cast<size_t>(columns) * rows, Cell{' ', m_attr});
    std::vector<uint8_t> text(cells.size(), ' ');
    int keepColumns = std::min(columns, m_columns);
    int keepRows = std::min(rows, m_rows);
    // Rows are copied singly because the row length differs between the old and new arrays. Index
    // still uses the old m_columns, so the sizes may only be updated after this loop.
    for (int r = 0; r < keepRows; ++r) {
        std::memcpy(&cells[static_cast<size_t>(r) * columns], &m_cells[Index(0, r)],
                    keepColumns * sizeof(Cell));
        std::memcpy(&text[static_cast<size_t>(r) * columns], &m_text[Index(0, r)], keepColumns);
    }
    m_cells.swap(cells);
    m_text.swap(text);
    m_columns = columns;
    m_rows = rows;
    // The limit is m_columns, not the last column, so a cursor cut off by a narrower grid waits to
    // wrap.
    m_column = std::min(m_column, m_columns);
    m_row = std::min(m_row, m_rows - 1);
    m_usedRows = std::min(m_usedRows, m_rows);
    m_top = 0;
    m_bottom = m_rows - 1;
}

void TerminalScreen::SetGrowLimit(int maxRows) {
    // The cell limit is turned into rows at the present width: with 80 columns, 134,217,728 / 80
    // gives at most 1,677,721 rows.
    size_t cap = kMaxGrownCells / static_cast<size_t>(m_columns);
    m_growLimit =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(maxRows, 0)), cap));
    m_growLimitReached = false;
}

bool TerminalScreen::GrowTo(int rows) {
    if (rows <= m_rows) return true;
    // A limit of 0 means growing is off, which is a refusal but not a limit reached.
    if (m_growLimit <= m_rows) {
        if (m_growLimit > 0) m_growLimitReached = true;
        return false;
    }
    // A request beyond the limit still grows the screen as far as allowed, but returns false.
    if (rows > m_growLimit) {
        m_growLimitReached = true;
        rows = m_growLimit;
    }
    // Must be read before m_rows changes. A region that ended at the last row follows the growth,
    // while a smaller one stays where the host put it.
    bool wholeRegion = m_bottom == m_rows - 1;
    // Room is made by doubling, so growing row by row costs linear time in all.
    size_t cells = static_cast<size_t>(rows) * m_columns;
    if (cells > m_cells.capacity()) {
        m_cells.reserve(std::max(cells, m_cells.capacity() * 2));
        m_text.reserve(m_cells.capacity());
    }
    m_cells.insert(m_cells.end(), cells - m_cells.size(), Cell{' ', m_growAttr});
    m_text.insert(m_text.end(), cells - m_text.size(), uint8_t{' '});
    m_rows = rows;
    if (wholeRegion) m_bottom = m_rows - 1;
    return !m_growLimitReached;
}

void TerminalScreen::TrimToUsedRows() {
    int rows = std::max(1, m_usedRows);
    if (rows >= m_rows) return;
    m_cells.resize(static_cast<size_t>(rows) * m_columns);
    m_text.resize(m_cells.size());
    m_rows = rows;
    m_row = std::min(m_row, m_rows - 1);
    m_top = std::min(m_top, m_rows - 1);
    m_bottom = std::min(m_bottom, m_rows - 1);
    // Cutting rows off can squeeze the region to a single row or less, so it is reset to the whole
    // screen.
    if (m_top >= m_bottom) {
        m_top = 0;
        m_bottom = m_rows - 1;
    }
}

void TerminalScreen::DrawChar(uint8_t ch) { DrawRun(&ch, 1); }

void TerminalScreen::DrawRun(const uint8_t* chars, size_t count) {
    while (count > 0) {
        // The wrap is done only when another character arrives, so text that exactly fills the
        // last row does not scroll. NewLine leaves the column alone, hence the reset to 0.
        if (m_column >= m_columns) {
            m_column = 0;
            NewLine();
        }
        // Draw as much of the run as fits on the cursor's row in one go.
        size_t n = std::min(count, static_cast<size_t>(m_columns - m_column));
        size_t at = Index(m_column, m_row);
        Cell* cell = &m_cells[at];
        for (size_t i = 0; i < n; ++i) cell[i] = Cell{chars[i], m_attr};
        std::memcpy(&m_text[at], chars, n);
        if (m_scrollBack)
            for (size_t i = 0; i < n; ++i) m_scrollBack->Append(chars[i]);
        if (m_row >= m_usedRows) m_usedRows = m_row + 1;
        m_column += static_cast<int>(n);
        chars += n;
        count -= n;
    }
}

// The line end is recorded even when the cursor cannot move. Below the scrolling region the cursor
// goes down without scrolling and stops at the last row.
void TerminalScreen::NewLine() {
    if (m_scrollBack) m_scrollBack->Append('\n');
    if (m_row == m_rows - 1 && m_bottom == m_rows - 1 && m_growLimit > 0) {
        // A growing screen adds a row; at its limit the cursor stays.
        if (GrowTo(m_rows + 1)) ++m_row;
    } else if (m_row == m_bottom) {
        ScrollUp(m_top, m_bottom, 1);
    } else if (m_row < m_rows - 1) {
        ++m_row;
    }
}

void TerminalScreen::Backspace() {
    EndPendingWrap();
    if (m_column > 0) --m_column;
}

void TerminalScreen::Tab() {
    EndPendingWrap();
    // From column 10 the stop is (10 / 8 + 1) * 8 = 16. From column 75 of 80 it would be 80, so it
    // is held at 79, and a tab at 79 does nothing.
    int stop = std::min((m_column / 8 + 1) * 8, m_columns - 1);
    if (stop <= m_column) return;
    if (m_scrollBack)
        for (int c = m_column; c < stop; ++c) m_scrollBack->Append(' ');
    m_column = stop;
}

// Blanks the half-open range from..to of cell indexes in both arrays. A range that reaches the end
// also sets the attribute for rows grown later.
void TerminalScreen::Fill(size_t from, size_t to) {
    if (from >= to) return;
    if (to == m_cells.size()) m_growAttr = m_attr;
    std::fill(m_cells.begin() + from, m_cells.begin() + to, Blank());
    std::memset(&m_text[from], ' ', to - from);
}

// The scrolling region and m_usedRows stay as they were.
void TerminalScreen::ClearScreen() {
    Fill(0, m_cells.size());
    m_column = 0;
    m_row = 0;
}

void TerminalScreen::EraseInLine(int mode) {
    // A cursor waiting to wrap past the last column erases from no cell onward.
    size_t rowStart = Index(0, m_row);
    size_t cursor = rowStart + std::min(m_column, m_columns);
    size_t rowEnd = rowStart + m_columns;
    switch (mode) {
        case 0:
            Fill(cursor, rowEnd);
            break;
        case 1:
            // The cursor's own cell is erased too, hence the + 1. A cursor waiting to wrap already
            // stands at rowEnd, and the limit keeps the erase off the next row.
            Fill(rowStart, std::min(cursor + 1, rowEnd));
            break;
        case 2:
            Fill(rowStart, rowEnd);
            break;
        default:
            break;
    }
}

void TerminalScreen::EraseInDisplay(int mode) {
    size_t cursor = Index(0, m_row) + std::min(m_column, m_columns);
    size_t rowEnd = Index(0, m_row) + m_columns;
    switch (mode) {
        case 0:
            Fill(cursor, m_cells.size());
            break;
        case 1:
            Fill(0, std::min(cursor + 1, rowEnd));
            break;
        case 2:
            Fill(0, m_cells.size());
            break;
        default:
            break;
    }
}

void TerminalScreen::SetCursor(int column, int row) {
    // The screen grows before the clamp, or the cursor would be held at the old last row. With 25
    // rows and a limit of 100, row 40 grows the screen to 41 rows, and row 150 to 100 with the
    // cursor on row 99.
    if (row >= m_rows && m_growLimit > 0) GrowTo(std::min(row, RowLimit() - 1) + 1);
    m_column = ClampInt(column, 0, m_columns - 1);
    m_row = ClampInt(row, 0, m_rows - 1);
}

void TerminalScreen::CursorUp(int n) {
    EndPendingWrap();
    m_row = std::max(0, m_row - std::max(n, 1));
}

void TerminalScreen::CursorDown(int n) {
    EndPendingWrap();
    // Counts of 0 or less move by one, as in the other cursor movements.
    int row = m_row + std::max(n, 1);
    if (row >= m_rows && m_growLimit > 0) GrowTo(std::min(row, RowLimit() - 1) + 1);
    m_row = std::min(m_rows - 1, row);
}

void TerminalScreen::CursorRight(int n) {
    EndPendingWrap();
    m_column = std::min(m_columns - 1, m_column + std::max(n, 1));
}

void TerminalScreen::CursorLeft(int n) {
    EndPendingWrap();
    m_column = std::max(0, m_column - std::max(n, 1));
}

void TerminalScreen::MoveRows(int to, int from, int count) {
    if (count <= 0 || to == from) return;
    // Source and target rows overlap in most scrolls, which memmove allows and memcpy does not.
    std::memmove(&m_cells[Index(0, to)], &m_cells[Index(0, from)],
                 static_cast<size_t>(count) * m_columns * sizeof(Cell));
    std::memmove(&m_text[Index(0, to)], &m_text[Index(0, from)],
                 static_cast<size_t>(count) * m_columns);
}

// For rows 0..24 and n = 1, rows 1..24 move to 0..23 and row 24 is blanked. An n of the full
// height or more moves nothing and blanks the whole range.
void TerminalScreen::ScrollUp(int top, int bottom, int n) {
    int height = bottom - top + 1;
    n = std::min(n, height);
    MoveRows(top, top + n, height - n);
    Fill(Index(0, bottom - n + 1), Index(0, bottom + 1));
}

void TerminalScreen::ScrollDown(int top, int bottom, int n) {
    int height = bottom - top + 1;
    n = std::min(n, height);
    MoveRows(top + n, top, height - n);
    Fill(Index(0, top), Index(0, top + n));
}

void TerminalScreen::InsertLines(int n) {
    if (m_row < m_top || m_row > m_bottom) return;
    // Only the rows from the cursor to the region's bottom shift, and those pushed past the bottom
    // are lost.
    ScrollDown(m_row, m_bottom, std::max(n, 1));
    m_column = 0;
}

void TerminalScreen::DeleteLines(int n) {
    if (m_row < m_top || m_row > m_bottom) return;
    ScrollUp(m_row, m_bottom, std::max(n, 1));
    m_column = 0;
}

void TerminalScreen::InsertChars(int n) {
    if (m_column >= m_columns) return;
    int room = m_columns - m_column;
    // With 80 columns, the cursor at 70 and n = 3, cells 70..76 move to 73..79, the old 77..79 are
    // lost and 70..72 become blank.
    n = std::min(std::max(n, 1), room);
    size_t at = Index(m_column, m_row);
    std::memmove(&m_cells[at + n], &m_cells[at], (room - n) * sizeof(Cell));
    std::memmove(&m_text[at + n], &m_text[at], room - n);
    Fill(at, at + n);
}

void TerminalScreen::DeleteChars(int n) {
    if (m_column >= m_columns) return;
    int room = m_columns - m_column;
    n = std::min(std::max(n, 1), room);
    size_t at = Index(m_column, m_row);
    std::memmove(&m_cells[at], &m_cells[at + n], (room - n) * sizeof(Cell));
    std::memmove(&m_text[at], &m_text[at + n], room - n);
    // The gap opens at the row's right end: deleting 3 at column 70 of 80 moves 73..79 to 70..76
    // and blanks 77..79.
    Fill(at + room - n, at + room);
}

void TerminalScreen::SetScrollRegion(int top, int bottom) {
    // The bottom is clamped before the test, so on 25 rows a range of 24..30 shrinks to one row
    // and is ignored. A region has at least two rows, and an ignored call leaves the cursor alone.
    bottom = std::min(bottom, m_rows - 1);
    if (top < 0 || top >= bottom) return;
    m_top = top;
    m_bottom = bottom;
    m_column = 0;
    m_row = 0;
}

}  // namespace ov::terminal
