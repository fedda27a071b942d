/*
 * Exercises the TypingGrid class without a window: text goes in through Char, the cursor moves
 * through Key, and rows, cursor position and message text are read back. Resize has to succeed
 * first; without a grid, keys change nothing and no message file is written. Typed characters wrap
 * from a row's end to the next row and from the last row to the top, while movement keys stop at
 * the edges.
 */
#include "terminal/history/typing_editor.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <ostream>

#include <filesystem>
#include <fstream>

#include "platform/message_box.h"

namespace ov::terminal {
namespace {

namespace fs = std::filesystem;

// Uses EXPECT_TRUE because the fatal ASSERT macros return without a value and do not compile in a
// function that returns one.
TypingGrid Grid(int columns, int rows) {
    TypingGrid g;
    EXPECT_TRUE(g.Resize(columns, rows));
    return g;
}

void Type(TypingGrid& g, std::string_view text) {
    for (char c : text) g.Char(static_cast<uint8_t>(c));
}

TEST(HistoryTypingGrid, HiInTopLeftWritesGridThenTwoLineEnds) {
    // A 5 by 3 grid has 15 cells, so "Hi" is followed by 13 spaces. Rows are not separated in the
    // file; the two line ends come only after the last cell.
    fs::path path = fs::temp_directory_path() / ("ov_msg_" + std::to_string(::getpid()) + ".TMP");
    TypingGrid g = Grid(5, 3);
    Type(g, "Hi");
    ASSERT_TRUE(g.WriteMessageFile(path.string()));
    std::ifstream in(path, std::ios::binary);
    std::string data(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(data, "Hi" + std::string(13, ' ') + "\r\n\r\n");
    fs::remove(path);
}

TEST(HistoryTypingGrid, NoGridLeavesTheMessageFileAlone) {
    fs::path path = fs::temp_directory_path() / ("ov_msg2_" + std::to_string(::getpid()) + ".TMP");
    {
        // The inner scope closes the stream, so "earlier" is on disk before the grid is asked to
        // write.
        std::ofstream out(path, std::ios::binary);
        out << "earlier";
    }
    // A default-constructed grid has no cells until Resize is called, so the write returns false
    // and must not even truncate the file.
    TypingGrid g;
    EXPECT_FALSE(g.WriteMessageFile(path.string()));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    fs::remove(path);
}

// Text typed into a blank 4 by 3 grid, with the rows and cursor expected afterwards. The name
// becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
struct CharCase {
    const char* name;
    std::string typed;
    std::vector<std::string> rows;  // 4 x 3 grid
    int column, row;
};
// Makes GoogleTest print the case name in place of the struct's raw bytes. It is found by
// argument-dependent lookup, so it has to stay in the namespace of CharCase.
void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

class HistoryTypingGridChars : public testing::TestWithParam<CharCase> {};

TEST_P(HistoryTypingGridChars, Typing) {
    TypingGrid g = Grid(4, 3);
    Type(g, GetParam().typed);
    std::vector<std::string> rows;
    for (int r = 0; r < 3; ++r) rows.push_back(g.RowText(r));
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(g.CursorColumn(), GetParam().column);
    EXPECT_EQ(g.CursorRow(), GetParam().row);
}

// The grid has 12 cells, so the 13th letter, "m", overwrites "a" at the top and nothing scrolls.
// In "a\tb" the stop at column 8 is out of reach, so the tab ends at column 0 of row 1 and "b"
// lands there. In "\r\r\rx" the rows go 1, 2, then back to 0. A carriage return moves down as well
// as to column 0, while a line feed keeps the column. The literal with \x7F is split because "b"
// would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryTypingGridChars,
                         testing::Values(CharCase{.name = "WrapsAtRowEnd",
                                                  .typed = "abcde",
                                                  .rows = {"abcd", "e   ", "    "},
                                                  .column = 1,
                                                  .row = 1},
                                         CharCase{.name = "PastLastRowBackToTop",
                                                  .typed = "abcdefghijklm",
                                                  .rows = {"mbcd", "efgh", "ijkl"},
                                                  .column = 1,
                                                  .row = 0},
                                         CharCase{.name = "CarriageReturn",
                                                  .typed = "ab\rc",
                                                  .rows = {"ab  ", "c   ", "    "},
                                                  .column = 1,
                                                  .row = 1},
                                         CharCase{.name = "LineFeedKeepsColumn",
                                                  .typed = "ab\nc",
                                                  .rows = {"ab  ", "  c ", "    "},
                                                  .column = 3,
                                                  .row = 1},
                                         CharCase{.name = "CrAtLastRowReturnsToRowZero",
                                                  .typed = "\r\r\rx",
                                                  .rows = {"x   ", "    ", "    "},
                                                  .column = 1,
                                                  .row = 0},
                                         CharCase{.name = "BackspaceDeletesLeft",
                                                  .typed = "abc\b",
                                                  .rows = {"ab  ", "    ", "    "},
                                                  .column = 2,
                                                  .row = 0},
                                         CharCase{.name = "BackspaceAtColumnZeroDoesNothing",
                                                  .typed = "\b",
                                                  .rows = {"    ", "    ", "    "},
                                                  .column = 0,
                                                  .row = 0},
                                         CharCase{.name = "TabToNextMultipleOfEightWrapsRow",
                                                  .typed = "a\tb",
                                                  .rows = {"a   ", "b   ", "    "},
                                                  .column = 1,
                                                  .row = 1},
                                         CharCase{.name = "EscapeClears",
                                                  .typed = "abcdef\x1B",
                                                  .rows = {"    ", "    ", "    "},
                                                  .column = 0,
                                                  .row = 0},
                                         CharCase{.name = "ControlCharactersIgnored",
                                                  .typed = "a\x01\x07\x7F"
                                                           "b",
                                                  .rows = {"ab  ", "    ", "    "},
                                                  .column = 2,
                                                  .row = 0},
                                         CharCase{.name = "PcCharactersStored",
                                                  .typed = "\xB0\xDB",
                                                  .rows = {"\xB0\xDB  ", "    ", "    "},
                                                  .column = 2,
                                                  .row = 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryTypingGrid, TabOnWideGrid) {
    TypingGrid g = Grid(20, 2);
    // Tab stops are multiples of 8: from column 0 to 8, then after "abc" from 11 to 16.
    g.Char('\t');
    EXPECT_EQ(g.CursorColumn(), 8);
    Type(g, "abc\t");
    EXPECT_EQ(g.CursorColumn(), 16);
    g.Char('\t');  // 4 spaces to the end of the row wrap to column 0 of the next row
    EXPECT_EQ(g.CursorColumn(), 0);
    EXPECT_EQ(g.CursorRow(), 1);
}

TEST(HistoryTypingGrid, BackspaceInMiddleShiftsRest) {
    TypingGrid g = Grid(6, 1);
    Type(g, "abcdef");  // wraps to (0, 0)
    // End goes from column 0 to the last column, 5, and the two Lefts bring the cursor to 3.
    // Backspace then removes the cell to its left, moves "def" one place left and fills the end
    // with a space.
    g.Key(EditorKey::End);
    g.Key(EditorKey::Left);
    g.Key(EditorKey::Left);  // column 3, on 'd'
    g.Char('\b');            // deletes 'c'
    EXPECT_EQ(g.RowText(0), "abdef ");
    EXPECT_EQ(g.CursorColumn(), 2);
}

TEST(HistoryTypingGrid, RepeatCount) {
    TypingGrid g = Grid(4, 2);
    // A repeat count acts like that many separate keystrokes, wrapping included: four fill row 0
    // and the fifth starts row 1.
    g.Char('z', 5);
    EXPECT_EQ(g.RowText(0), "zzzz");
    EXPECT_EQ(g.RowText(1), "z   ");
}

TEST(HistoryTypingGrid, MovementKeysStayInsideTheGrid) {
    TypingGrid g = Grid(5, 4);
    // Both keys are pressed at the top left corner, where they must neither wrap nor make a
    // coordinate negative.
    g.Key(EditorKey::Left);
    g.Key(EditorKey::Up);
    EXPECT_EQ(g.CursorColumn(), 0);
    EXPECT_EQ(g.CursorRow(), 0);
    // PageDown goes to the last row and End to the last column, so the Right and Down that follow
    // are pressed at the opposite corner.
    g.Key(EditorKey::PageDown);
    g.Key(EditorKey::End);
    EXPECT_EQ(g.CursorRow(), 3);
    EXPECT_EQ(g.CursorColumn(), 4);
    g.Key(EditorKey::Right);
    g.Key(EditorKey::Down);
    EXPECT_EQ(g.CursorRow(), 3);
    EXPECT_EQ(g.CursorColumn(), 4);
    g.Key(EditorKey::Home);
    g.Key(EditorKey::PageUp);
    EXPECT_EQ(g.CursorRow(), 0);
    EXPECT_EQ(g.CursorColumn(), 0);
}

TEST(HistoryTypingGrid, DeleteShiftsRowLeftAndPadsWithSpace) {
    TypingGrid g = Grid(5, 2);
    // Seven letters fill row 0 and put "fg" in row 1. PageUp, Home and Right then bring the cursor
    // from there to column 1 of row 0, on "b", which Delete removes.
    Type(g, "abcdefg");
    g.Key(EditorKey::PageUp);
    g.Key(EditorKey::Home);
    g.Key(EditorKey::Right);
    g.Key(EditorKey::Delete);
    EXPECT_EQ(g.RowText(0), "acde ");
    EXPECT_EQ(g.RowText(1), "fg   ");  // the next row is untouched
    // In the last column there is nothing to the right to pull in, so Delete only blanks that
    // cell, which is already a space here.
    g.Key(EditorKey::End);
    g.Key(EditorKey::Delete);
    EXPECT_EQ(g.RowText(0), "acde ");
}

TEST(HistoryTypingGrid, TooLargeGridShowsBoxAndHasNoGrid) {
    ov::platform::ScriptedMessageBoxes boxes;
    ov::platform::InstallMessageBoxes(&boxes);
    // Starts with a working grid to show that a refused Resize drops the old grid instead of
    // keeping it.
    TypingGrid g = Grid(10, 10);
    // The limit is on the number of cells, not on either side: 256 x 256 = 65536 is refused, while
    // 255 x 257 = 65535 is accepted below although 257 is the longer side.
    EXPECT_FALSE(g.Resize(256, 256));
    EXPECT_FALSE(g.HasGrid());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Type");
    EXPECT_EQ(boxes.shown[0].text, "Window too large.  Cannot allocate enough memory.");
    EXPECT_EQ(boxes.shown[0].icon, ov::platform::BoxIcon::Warning);
    // Keys without a grid do nothing.
    g.Char('x');
    g.Key(EditorKey::Delete);
    EXPECT_EQ(g.MessageText(), "");
    // Just below the limit works.
    EXPECT_TRUE(g.Resize(255, 257));
    // The count is still 1, so neither the ignored keys nor the successful Resize showed another
    // box.
    EXPECT_EQ(boxes.shown.size(), 1u);
    ov::platform::InstallMessageBoxes(nullptr);
}

TEST(HistoryTypingGrid, ResizeGivesBlankGridAndHomeCursor) {
    TypingGrid g = Grid(4, 4);
    Type(g, "abcdef");
    // None of the old text is carried over, even where it would fit: the message is 3 x 2 = 6
    // spaces and the two line ends.
    ASSERT_TRUE(g.Resize(3, 2));
    EXPECT_EQ(g.MessageText(), "      \r\n\r\n");
    EXPECT_EQ(g.CursorColumn(), 0);
    EXPECT_EQ(g.CursorRow(), 0);
    // 5 pixels at 8 per cell hold no whole cell, yet the result is never below 1; 640 / 8 gives
    // 80.
    EXPECT_EQ(TypingGrid::CellsFor(5, 8), 1);
    EXPECT_EQ(TypingGrid::CellsFor(640, 8), 80);
    // Zero and negative sizes are raised to 1 rather than refused, so the call succeeds with a
    // single cell.
    EXPECT_TRUE(g.Resize(0, -3));
    EXPECT_EQ(g.Columns(), 1);
    EXPECT_EQ(g.Rows(), 1);
}

}  // namespace
}  // namespace ov::terminal
