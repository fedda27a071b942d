#pragma once
// The typing editor's text: a grid of columns x rows characters (spaces at first) with a
// cursor, edited by keys, and written to MSG.TMP for the message editors that read it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::terminal {

inline constexpr const char* kMessageFileName = "MSG.TMP";
// Grids of this many cells or more are refused.
inline constexpr size_t kMaxGridCells = 65536;

enum class EditorKey { PageUp, PageDown, Home, End, Left, Right, Up, Down, Delete };

class TypingGrid {
public:
    // Columns and rows from the window's size and the font's cell: each quotient at
    // least 1.
    static int CellsFor(int pixels, int cellPixels);

    // Replaces the grid by a blank one of columns x rows (each at least 1) with the
    // cursor at (0, 0). When columns x rows reaches kMaxGridCells there is no grid
    // afterwards and the message box "Window too large.  Cannot allocate enough
    // memory." (caption "Type", warning icon) is shown; returns false then.
    bool Resize(int columns, int rows);
    void Free();

    bool HasGrid() const { return !m_cells.empty(); }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int CursorColumn() const { return m_column; }
    int CursorRow() const { return m_row; }
    uint8_t At(int column, int row) const;
    std::string RowText(int row) const;

    // Page Up row 0, Page Down the last row, Home column 0, End the last column, the
    // arrows one cell within the grid, Delete removes the character at the cursor and
    // shifts the rest of the row left (a space comes in at its end).
    void Key(EditorKey key);

    // A typed character, repeat times. A printable one (0x20 and above, not 0x7F) is
    // stored at the cursor, which advances and wraps to the next row; CR: column 0 and
    // the next row; LF: the next row; past the last row the cursor returns to row 0.
    // Backspace: when the column is above 0, move left and delete there. Tab: spaces
    // until the column is a multiple of 8 (at least one). Escape: the grid becomes
    // spaces and the cursor goes to (0, 0). Other control characters are ignored.
    void Char(uint8_t ch, int repeat = 1);

    // The grid's characters, rows one after another without line breaks, then
    // "\r\n\r\n". Empty when there is no grid.
    std::string MessageText() const;

    // Writes MessageText() to path (replacing it atomically). Without a grid nothing is
    // written and the previous file stays; returns false then and on a write failure.
    bool WriteMessageFile(const std::string& path = kMessageFileName) const;

private:
    uint8_t& Cell(int column, int row) { return m_cells[size_t(row) * m_columns + column]; }
    void NextRow();
    void Put(uint8_t ch);
    void DeleteAtCursor();

    std::vector<uint8_t> m_cells;
    int m_columns = 0;
    int m_rows = 0;
    int m_column = 0;
    int m_row = 0;
};

}  // namespace ov::terminal
