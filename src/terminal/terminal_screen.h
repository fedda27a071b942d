#pragma once
// The terminal's screen model: a grid of character cells with their colours, the
// plain character copy of the screen, the cursor and the scrolling region. Every
// operation keeps the cursor and every write inside the grid, whatever its size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov::terminal {

class ScrollBack;

// A cell's attribute byte, laid out like the PC's text-mode attribute:
// bits 0-2 foreground index, bit 3 bold (bright foreground), bits 4-6 background
// index, bit 7 blink.
namespace attribute {
constexpr uint8_t kBold = 0x08;
constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kDefault = 0x07;  // light grey on black
constexpr uint8_t Make(int foreground, int background, bool bold, bool blink) {
    return static_cast<uint8_t>((foreground & 7) | ((background & 7) << 4) | (bold ? kBold : 0) |
                                (blink ? kBlink : 0));
}
constexpr int Foreground(uint8_t a) { return a & 7; }
constexpr int Background(uint8_t a) { return (a >> 4) & 7; }
constexpr bool Bold(uint8_t a) { return (a & kBold) != 0; }
constexpr bool Blink(uint8_t a) { return (a & kBlink) != 0; }
}  // namespace attribute

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = attribute::kDefault;
    friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "a cell is a character byte and an attribute byte");

class TerminalScreen {
public:
    static constexpr int kMaxColumns = 1024;
    static constexpr int kMaxRows = 8192;

    // A screen of columns x rows (each clamped to 1..the maximum), all spaces in
    // light grey on black, the cursor at the top-left corner.
    explicit TerminalScreen(int columns = 80, int rows = 25);

    int ColumnCount() const { return m_columns; }
    int RowCount() const { return m_rows; }
    // 0-based. The column equals ColumnCount() after a character was drawn in the
    // last column: the next character wraps to the next line first. Any cursor
    // movement ends that waiting state and moves from the last column.
    int CursorColumn() const { return m_column; }
    int CursorRow() const { return m_row; }
    // Rows 0..UsedRows()-1 hold every character drawn since the last resize.
    int UsedRows() const { return m_usedRows; }

    const Cell* Cells() const { return m_cells.data(); }
    const Cell& At(int column, int row) const {
        return m_cells[static_cast<size_t>(row) * m_columns + column];
    }
    // The characters alone, the cell at (column, row) at row x ColumnCount() + column.
    const uint8_t* ScreenText() const { return m_text.data(); }

    // The attribute given to drawn characters and to erased cells.
    uint8_t Attribute() const { return m_attr; }
    void SetAttribute(uint8_t a) { m_attr = a; }

    // Every drawn character and every line end is appended to it (may be null).
    void SetScrollBack(ScrollBack* scrollBack) { m_scrollBack = scrollBack; }
    ScrollBack* GetScrollBack() const { return m_scrollBack; }

    // Growing (off until set): the screen gains rows as the text needs them instead
    // of scrolling, up to maxRows rows (at most kMaxGrownCells cells in all): a line
    // feed on the last row, or a cursor placed or moved below it, adds rows. At the
    // limit the screen stops growing, GrowLimitReached() turns true and a line feed
    // on the last row no longer moves the cursor. 0 turns growing off.
    static constexpr size_t kMaxGrownCells = size_t{1} << 27;
    void SetGrowLimit(int maxRows);
    int GrowLimit() const { return m_growLimit; }
    bool GrowLimitReached() const { return m_growLimitReached; }
    // Drops the rows below UsedRows() (keeping at least one).
    void TrimToUsedRows();

    // Changes the grid size, keeping the cells of the top-left part that both sizes
    // share (nothing is reflowed). The cursor is kept inside, the scrolling region
    // becomes the whole screen.
    void Resize(int columns, int rows);

    // Draws ch at the cursor (wrapping to a new line first when the cursor is past
    // the last column) and advances the cursor by one.
    void DrawChar(uint8_t ch);
    // Draws count characters in order, as DrawChar does for each.
    void DrawRun(const uint8_t* chars, size_t count);

    // Line feed: the cursor goes down a row; at the bottom of the scrolling region
    // the region scrolls up one line and its last line becomes blank.
    void NewLine();
    void CarriageReturn() { m_column = 0; }
    // One column left (from the last column when the cursor waits to wrap), never
    // past column 0; nothing is erased.
    void Backspace();
    // To the next tab stop (every 8 columns), at most the last column. The columns
    // passed over are recorded in the scroll-back as spaces.
    void Tab();

    // Blank every cell in the current background and home the cursor.
    void ClearScreen();
    // mode 0: cursor to end of line, 1: line start to cursor, 2: whole line.
    void EraseInLine(int mode);
    // mode 0: cursor to end of screen, 1: screen start to cursor, 2: whole screen.
    // The cursor does not move.
    void EraseInDisplay(int mode);
    void EraseToEndOfLine() { EraseInLine(0); }
    void EraseToEndOfScreen() { EraseInDisplay(0); }

    // Places the cursor, clamped to the screen.
    void SetCursor(int column, int row);
    void CursorUp(int n);
    void CursorDown(int n);
    void CursorRight(int n);
    void CursorLeft(int n);

    // Insert or delete n lines at the cursor's row inside the scrolling region (no
    // effect when the cursor is outside it); the cursor goes to column 0.
    void InsertLines(int n);
    void DeleteLines(int n);
    // Insert or delete n cells at the cursor, shifting the rest of the row.
    void InsertChars(int n);
    void DeleteChars(int n);

    // Rows top..bottom (0-based, inclusive) scroll on line feeds; an empty or
    // inverted range is ignored. The cursor goes home.
    void SetScrollRegion(int top, int bottom);
    int ScrollTop() const { return m_top; }
    int ScrollBottom() const { return m_bottom; }

private:
    Cell Blank() const { return Cell{' ', m_attr}; }
    // A cursor waiting past the last column comes back onto it.
    void EndPendingWrap() { m_column = std::min(m_column, m_columns - 1); }
    size_t Index(int column, int row) const {
        return static_cast<size_t>(row) * m_columns + column;
    }
    void Fill(size_t from, size_t to);
    void MoveRows(int to, int from, int count);
    void ScrollUp(int top, int bottom, int n);
    void ScrollDown(int top, int bottom, int n);
    // Makes the screen at least rows rows tall when growing; false when it cannot
    // (growing is off or the limit is reached).
    bool GrowTo(int rows);
    int RowLimit() const { return m_growLimit > m_rows ? m_growLimit : m_rows; }

    int m_columns = 0;
    int m_rows = 0;
    int m_column = 0;
    int m_row = 0;
    int m_top = 0;
    int m_bottom = 0;
    int m_usedRows = 0;
    uint8_t m_attr = attribute::kDefault;
    int m_growLimit = 0;
    bool m_growLimitReached = false;
    // The blank that rows not yet grown hold: the last erase that reached the
    // bottom of the screen went on below it.
    uint8_t m_growAttr = attribute::kDefault;
    std::vector<Cell> m_cells;
    std::vector<uint8_t> m_text;
    ScrollBack* m_scrollBack = nullptr;
};

}  // namespace ov::terminal
