// The emulator and display model, case by case: each row is fed through
// DisplayBlock whole and in pieces of every small size, and must leave the same
// screen, cursor and reply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/ansi_emulator.h"
#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"

namespace ov::terminal {
namespace {

namespace at = attribute;

// One cell to verify. Column and row count from 0, while positions in the escape sequences count
// from 1, so {79, 23} is the bottom right cell of an 80 x 24 screen, the one that \x1b[24;80H
// addresses.
struct CellCheck {
    int column, row;
    char ch;
    uint8_t attr;
};

// One test case: the bytes to feed, the screen size and what must be left behind. The table uses
// designated initialisers, so the members must stay in this order; cells and reply have defaults
// and may be left out.
struct Case {
    const char* name;
    // A std::string, because NulDoesNotHideRest feeds a zero byte and gives the length itself. A
    // literal is cut in two where a hex escape is followed by a hex digit: "\x0cd" would be read
    // as a single escape, so the form feed and the d stand in separate literals.
    std::string input;
    int columns, rows;
    // Counted from 0, and the column may equal columns: after a character is drawn in the last
    // column the cursor waits there for the wrap. RightThenDrawStaysOnRow ends at column 80 of an
    // 80 column screen, still on row 0.
    int cursorColumn, cursorRow;
    // Rows after the last one listed are not compared, so a row that must be blank needs an empty
    // string here.
    std::vector<std::string> text;  // the first rows, trailing spaces removed
    std::vector<CellCheck> cells = {};
    // What the display sends back. Left empty, it requires that nothing was sent, which
    // NoReportForOtherStatus relies on.
    std::string reply = {};
};

// Names the row in test listings (the default prints its raw bytes, pointers included).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Cuts one row out of the screen text, which holds the rows one after another without separators,
// so a row starts at row * ColumnCount(). The row must be inside the screen.
std::string RowText(const TerminalScreen& s, int row) {
    std::string t(reinterpret_cast<const char*>(s.ScreenText()) + row * s.ColumnCount(),
                  s.ColumnCount());
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps round to 0, so the whole
    // string is erased and the row reads as "". Spaces drawn at the end of a row are lost in the
    // same way.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

// Text for an 80 x 24 screen short of its last cell: 1919 characters leave the cursor at column 79
// of row 23 with no wrap pending. It has to stand above kCases, whose initialiser uses it, since
// dynamic initialisation within a file runs from top to bottom.
const std::string kFull80x24 = [] {
    std::string s;
    for (int i = 0; i < 80 * 24 - 1; ++i) s += 'X';
    return s;
}();

// at::Make takes foreground, background, bold and blink: 1;31;44 gives Make(1, 4, true, false),
// and a following 7 swaps the colours to Make(4, 1, true, false). Sixteen parameters are kept. In
// SeventeenParameters the 2 cancels the bold of the 1, the 5 sets blink, 34 is the sixteenth and
// sets blue, and 35 is dropped, so X has Make(4, 0, false, true). A new case needs a unique name
// of letters and digits, because it becomes part of the test name.
const Case kCases[] = {
    // Cases that catch real faults in the display and the emulator.
    {.name = "ClearScreenHomesAndTakesBackground",
     .input = kFull80x24 + "\x1b[44m\x1b[2J",
     .columns = 80,
     .rows = 24,
     .cursorColumn = 0,
     .cursorRow = 0,
     .text = {""},
     .cells = {{0, 0, ' ', at::Make(7, 4, false, false)},
               {79, 23, ' ', at::Make(7, 4, false, false)}}},
    {.name = "BrightYellowOnBlue",
     .input = "\x1b[0;1;33;44mA",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"A"},
     .cells = {{0, 0, 'A', at::Make(3, 4, true, false)}}},
    {.name = "BoldBlackIsBlack",
     .input = "\x1b[1;30mA",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"A"},
     .cells = {{0, 0, 'A', at::Make(0, 0, true, false)}}},
    {.name = "UpStopsAtTop",
     .input = "\n\n\x1b[5A",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 0,
     .cursorRow = 0,
     .text = {""}},
    {.name = "PositionClampedToScreen",
     .input = "\x1b[99;99H",
     .columns = 80,
     .rows = 24,
     .cursorColumn = 79,
     .cursorRow = 23,
     .text = {""}},
    {.name = "CursorReport",
     .input = "\x1b[12;40H\x1b[6n",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 39,
     .cursorRow = 11,
     .text = {""},
     .cells = {},
     .reply = "\x1b[12;40R"},
    {.name = "CursorReportAtHome",
     .input = "\x1b[5n",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 0,
     .cursorRow = 0,
     .text = {""},
     .cells = {},
     .reply = "\x1b[1;1R"},
    {.name = "NoReportForOtherStatus",
     .input = "\x1b[n\x1b[0n",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 0,
     .cursorRow = 0,
     .text = {""}},
    {.name = "SaveAndRestore",
     .input = "\x1b[3;7H\x1b[s\x1b[20;70HZ\x1b[uY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 7,
     .cursorRow = 2,
     .text = {"", "", "      Y"}},
    {.name = "LoneBracketIsDrawn",
     .input = "a[b",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 3,
     .cursorRow = 0,
     .text = {"a[b"}},
    {.name = "BracketOptionalAfterEscape",
     .input = "abc\x1b"
              "D",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 2,
     .cursorRow = 0,
     .text = {"abc"}},
    {.name = "UnknownFinalIsDrawn",
     .input = "\x1b[5x",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"x"}},
    {.name = "CarriageReturnOverwrites",
     .input = "AB\rC",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"CB"}},
    {.name = "BackspaceStopsAtZero",
     .input = "\b\bA\a",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"A"}},
    {.name = "BackspaceDoesNotErase",
     .input = "AB\bC",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 2,
     .cursorRow = 0,
     .text = {"AC"}},
    {.name = "WrapAtColumnCount",
     .input = std::string(81, 'w'),
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 1,
     .text = {std::string(80, 'w'), "w"}},
    {.name = "DeferredWrapThenCrLf",
     .input = std::string(80, 'w') + "\r\nx",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 1,
     .text = {std::string(80, 'w'), "x"}},
    {.name = "ScrollBlankLineTakesBackground",
     .input = "1\r\n2\r\n3\x1b[41m\r\n",
     .columns = 10,
     .rows = 3,
     .cursorColumn = 0,
     .cursorRow = 2,
     .text = {"2", "3", ""},
     .cells = {{0, 2, ' ', at::Make(7, 1, false, false)},
               {9, 2, ' ', at::Make(7, 1, false, false)},
               {0, 1, '3', at::Make(7, 0, false, false)}}},
    {.name = "LineFeedKeepsColumn",
     .input = "ab\ncd",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 4,
     .cursorRow = 1,
     .text = {"ab", "  cd"}},
    {.name = "FormFeedClearsAndHomes",
     .input = "abc\x0c"
              "d",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"d"}},
    {.name = "NulDoesNotHideRest",
     .input = std::string("A\0B", 3),
     .columns = 80,
     .rows = 25,
     .cursorColumn = 2,
     .cursorRow = 0,
     .text = {"AB"}},
    {.name = "SequenceSurvivesCarriageReturn",
     .input = "ab\x1b[1\rmX",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"Xb"},
     .cells = {{0, 0, 'X', at::Make(7, 0, true, false)}}},
    {.name = "EscapeRestartsSequence",
     .input = "\x1b[3\x1b[1mX",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"X"},
     .cells = {{0, 0, 'X', at::Make(7, 0, true, false)}}},
    {.name = "ControlGlyphsAreDrawn",
     .input = "\x01\x1a\x7f",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 3,
     .cursorRow = 0,
     .text = {"\x01\x1a\x7f"}},

    // Parameters of any length, and many of them.
    {.name = "LongParameterLeft",
     .input = std::string(79, '.') + "\x1b[255D",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 0,
     .cursorRow = 0,
     .text = {std::string(79, '.')}},
    {.name = "LongParameterRight",
     .input = "\x1b[100C",
     .columns = 200,
     .rows = 25,
     .cursorColumn = 100,
     .cursorRow = 0,
     .text = {""}},
    {.name = "RightClampedToScreen",
     .input = "\x1b[100C",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 79,
     .cursorRow = 0,
     .text = {""}},
    {.name = "HugeParameterClamped",
     .input = "\x1b[99999999999999999999C\x1b[99999999999;1H",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 0,
     .cursorRow = 24,
     .text = {""}},
    {.name = "RightThenDrawStaysOnRow",
     .input = "\x1b[200CZ",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 0,
     .text = {std::string(79, ' ') + "Z"}},
    {.name = "SeventeenParameters",
     .input = "\x1b[1;2;3;4;5;6;8;9;10;11;12;13;14;15;16;34;35mX",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"X"},
     .cells = {{0, 0, 'X', at::Make(4, 0, false, true)}}},
    {.name = "ParametersPastSixteenDropped",
     .input = "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31;32mX",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"X"},
     .cells = {{0, 0, 'X', at::Make(1, 0, false, false)}}},
    {.name = "MoveTakesLastParameter",
     .input = "\x1b[10;3C",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 3,
     .cursorRow = 0,
     .text = {""}},
    {.name = "EmptyFirstParameter",
     .input = "\x1b[;5H",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 4,
     .cursorRow = 0,
     .text = {""}},

    // Private markers and intermediates are swallowed whole.
    {.name = "PrivateModeSwallowed",
     .input = "\x1b[?25h\x1b[?7lA",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"A"}},
    {.name = "EqualsModeSwallowed",
     .input = "\x1b[=255hA\x1b[>c",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"A"}},
    {.name = "CharsetDesignationSwallowed",
     .input = "\x1b(BA\x1b)0BC",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 3,
     .cursorRow = 0,
     .text = {"ABC"}},
    {.name = "ColonSubparametersSwallowed",
     .input = "\x1b[38:5:196mA",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"A"},
     .cells = {{0, 0, 'A', at::kDefault}}},

    // Tab stops every 8 columns.
    {.name = "TabFromZero",
     .input = "\t",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 8,
     .cursorRow = 0,
     .text = {""}},
    {.name = "TabFromThree",
     .input = "abc\tX",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 9,
     .cursorRow = 0,
     .text = {"abc     X"}},
    {.name = "TabDoesNotErase",
     .input = "abcdefghij\r\tX",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 9,
     .cursorRow = 0,
     .text = {"abcdefghXj"}},
    {.name = "TabStopsAtLastColumn",
     .input = std::string(77, '.') + "\t\tX",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 0,
     .text = {std::string(77, '.') + "  X"}},

    // Erasing.
    {.name = "EraseToEndOfLine",
     .input = "abcdef\x1b[1;3H\x1b[K",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 2,
     .cursorRow = 0,
     .text = {"ab"}},
    {.name = "EraseToStartOfLine",
     .input = "abcdef\x1b[1;3H\x1b[1K",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 2,
     .cursorRow = 0,
     .text = {"   def"}},
    {.name = "EraseWholeLine",
     .input = "abcdef\x1b[1;3H\x1b[2K",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 2,
     .cursorRow = 0,
     .text = {""}},
    {.name = "EraseAbove",
     .input = "abc\r\ndef\r\nghi\x1b[2;2H\x1b[1J",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 1,
     .text = {"", "  f", "ghi"}},
    {.name = "EraseBelow",
     .input = "abc\r\ndef\r\nghi\x1b[2;2H\x1b[J",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 1,
     .text = {"abc", "d", ""}},
    {.name = "EraseBelowZero",
     .input = "abc\r\ndef\r\nghi\x1b[2;2H\x1b[0J",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 1,
     .text = {"abc", "d", ""}},
    {.name = "EraseAfterFullRowStaysInRow",
     .input = "\x1b[2;1H!\x1b[1;1H" + std::string(10, 'a') + "\x1b[K",
     .columns = 10,
     .rows = 3,
     .cursorColumn = 10,
     .cursorRow = 0,
     .text = {std::string(10, 'a'), "!"}},

    // Renditions.
    {.name = "ReverseVideo",
     .input = "\x1b[1;31;44m\x1b[7mR\x1b[27mN",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 2,
     .cursorRow = 0,
     .text = {"RN"},
     .cells = {{0, 0, 'R', at::Make(4, 1, true, false)}, {1, 0, 'N', at::Make(1, 4, true, false)}}},
    {.name = "ResetForms",
     .input = "\x1b[1;5;33;42m\x1b[22;25;39;49mA",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"A"},
     .cells = {{0, 0, 'A', at::kDefault}}},
    {.name = "BoldOffWithTwo",
     .input = "\x1b[1m\x1b[2mA",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"A"},
     .cells = {{0, 0, 'A', at::kDefault}}},
    {.name = "BlinkKept",
     .input = "\x1b[5mA\x1b[0mB",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 2,
     .cursorRow = 0,
     .text = {"AB"},
     .cells = {{0, 0, 'A', at::Make(7, 0, false, true)}, {1, 0, 'B', at::kDefault}}},

    // Lines and characters inserted and deleted.
    {.name = "InsertLine",
     .input = "a\r\nb\r\nc\x1b[2;5H\x1b[L",
     .columns = 80,
     .rows = 3,
     .cursorColumn = 0,
     .cursorRow = 1,
     .text = {"a", "", "b"}},
    {.name = "DeleteLines",
     .input = "a\r\nb\r\nc\x1b[1;1H\x1b[2M",
     .columns = 80,
     .rows = 3,
     .cursorColumn = 0,
     .cursorRow = 0,
     .text = {"c", "", ""}},
    {.name = "InsertChars",
     .input = "abcdef\x1b[1;2H\x1b[2@",
     .columns = 8,
     .rows = 2,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"a  bcdef"}},
    {.name = "InsertCharsPushOut",
     .input = "abcdefgh\x1b[1;2H\x1b[2@",
     .columns = 8,
     .rows = 2,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"a  bcdef"}},
    {.name = "DeleteChars",
     .input = "abcdef\x1b[1;2H\x1b[2P",
     .columns = 8,
     .rows = 2,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"adef"}},
    {.name = "DeleteTooMany",
     .input = "abcdef\x1b[1;2H\x1b[99P",
     .columns = 8,
     .rows = 2,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"a"}},

    // The scrolling region.
    {.name = "RegionScrollsOnlyItself",
     .input = "top\x1b[2;3r\x1b[3;1Hx\r\ny\r\nz\x1b[4;1Hbottom",
     .columns = 80,
     .rows = 4,
     .cursorColumn = 6,
     .cursorRow = 3,
     .text = {"top", "y", "z", "bottom"}},
    {.name = "RegionHomesCursor",
     .input = "\x1b[5;5H\x1b[2;3r",
     .columns = 80,
     .rows = 4,
     .cursorColumn = 0,
     .cursorRow = 0,
     .text = {""}},
    {.name = "InvalidRegionIgnored",
     .input = "\x1b[2;5H\x1b[3;3r\x1b[9;2r",
     .columns = 80,
     .rows = 4,
     .cursorColumn = 4,
     .cursorRow = 1,
     .text = {""}},
    {.name = "ResetRegion",
     .input = "x\x1b[2;3r\x1b[r\x1b[4;1H\nA",
     .columns = 80,
     .rows = 4,
     .cursorColumn = 1,
     .cursorRow = 3,
     .text = {"", "", "", "A"}},
    {.name = "InsertLineInsideRegion",
     .input = "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[2;1H\x1b[L",
     .columns = 80,
     .rows = 4,
     .cursorColumn = 0,
     .cursorRow = 1,
     .text = {"1", "", "2", "4"}},
    {.name = "InsertLineOutsideRegionIgnored",
     .input = "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[4;1H\x1b[L",
     .columns = 80,
     .rows = 4,
     .cursorColumn = 0,
     .cursorRow = 3,
     .text = {"1", "2", "3", "4"}},

    // A character in the last column leaves the cursor waiting to wrap; any cursor
    // movement ends the wait and moves from the last column, so the next character
    // lands where the cursor was moved.
    {.name = "UpEndsPendingWrap",
     .input = "\r\n\x1b[79CX\x1b[AY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 0,
     .text = {std::string(79, ' ') + "Y", std::string(79, ' ') + "X", ""}},
    {.name = "DownEndsPendingWrap",
     .input = "\x1b[79CX\x1b[BY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 1,
     .text = {std::string(79, ' ') + "X", std::string(79, ' ') + "Y", ""}},
    {.name = "DownOnLastRowEndsPendingWrapWithoutScrolling",
     .input = "\x1b[25;79HXY\x1b[BZ",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 24,
     .text = {""},
     .cells = {{78, 24, 'X', at::kDefault}, {79, 24, 'Z', at::kDefault}}},
    {.name = "RightEndsPendingWrap",
     .input = "\x1b[79CX\x1b[CY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 0,
     .text = {std::string(79, ' ') + "Y", ""}},
    {.name = "LeftEndsPendingWrap",
     .input = "\x1b[79CX\x1b[DY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 79,
     .cursorRow = 0,
     .text = {std::string(78, ' ') + "YX", ""}},
    {.name = "PositionEndsPendingWrap",
     .input = "\x1b[79CX\x1b[2;5HY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 5,
     .cursorRow = 1,
     .text = {std::string(79, ' ') + "X", "    Y", ""}},
    {.name = "SamePositionWithFEndsPendingWrap",
     .input = "\x1b[1;80HX\x1b[1;80fY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 0,
     .text = {std::string(79, ' ') + "Y", ""}},
    {.name = "CarriageReturnEndsPendingWrap",
     .input = "\x1b[79CX\rY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 0,
     .text = {"Y" + std::string(78, ' ') + "X", ""}},
    {.name = "BackspaceEndsPendingWrap",
     .input = "\x1b[79CX\bY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 79,
     .cursorRow = 0,
     .text = {std::string(78, ' ') + "YX", ""}},
    {.name = "TabEndsPendingWrap",
     .input = "\x1b[79CX\tY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 0,
     .text = {std::string(79, ' ') + "Y", ""}},
    {.name = "RestoreEndsPendingWrap",
     .input = "\x1b[3;5H\x1b[s\x1b[1;80HX\x1b[uY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 5,
     .cursorRow = 2,
     .text = {std::string(79, ' ') + "X", "", "    Y"}},
    {.name = "SaveWhilePendingKeepsTheLastColumn",
     .input = "\x1b[1;80HX\x1b[s\r\n\x1b[uY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 0,
     .text = {std::string(79, ' ') + "Y", ""}},
    {.name = "ReportWhilePendingNamesTheLastColumn",
     .input = "\x1b[1;80HX\x1b[6nY",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 1,
     .cursorRow = 1,
     .text = {std::string(79, ' ') + "X", "Y"},
     .reply = "\x1b[1;80R"},
    {.name = "LongLineContinuedAfterCrLfUp",
     .input = std::string(80, 'a') + "\r\n\x1b[A\x1b[3Cb\x1b[79Cc\x1b[A\x1b[Bd",
     .columns = 80,
     .rows = 25,
     .cursorColumn = 80,
     .cursorRow = 1,
     .text = {"aaab" + std::string(75, 'a') + "c", std::string(79, ' ') + "d"}},

    // The smallest screen.
    {.name = "OneByOne",
     .input = "abc\r\n\x1b[5;5H\x1b[6n\t\x1b[2@\x1b[3M",
     .columns = 1,
     .rows = 1,
     .cursorColumn = 0,
     .cursorRow = 0,
     .text = {""},
     .cells = {},
     .reply = "\x1b[1;1R"},
};

class EmulatorCases : public testing::TestWithParam<Case> {};

// Compares a finished display with its case. The checks before the last loop are EXPECT, so one
// run reports every difference. The function must return void, since ASSERT_EQ leaves it by a
// plain return; that ends this check but not the test, which goes on to the next chunk size.
void CheckScreen(const Case& c, const TerminalDisplay& d, const std::string& reply, size_t chunk) {
    const TerminalScreen& s = d.Screen();
    // Lives until the function returns, so each failure below carries the case name and chunk
    // size. A failure at 1 byte but not with the whole input points at state lost between blocks.
    SCOPED_TRACE(testing::Message() << c.name << " fed " << chunk << " bytes at a time");
    EXPECT_EQ(s.CursorColumn(), c.cursorColumn);
    EXPECT_EQ(s.CursorRow(), c.cursorRow);
    for (size_t r = 0; r < c.text.size(); ++r)
        EXPECT_EQ(RowText(s, static_cast<int>(r)), c.text[r]) << "row " << r;
    for (const CellCheck& k : c.cells) {
        // Plain char may be signed. Without the cast a character above 0x7f would be sign-extended
        // and differ from the same byte stored in the cell. At takes the column first.
        EXPECT_EQ(s.At(k.column, k.row).ch, static_cast<uint8_t>(k.ch)) << k.column << "," << k.row;
        EXPECT_EQ(s.At(k.column, k.row).attr, k.attr) << k.column << "," << k.row;
    }
    EXPECT_EQ(reply, c.reply);
    // Rows are compared through ScreenText and cells through At, so this ties the two forms
    // together over the whole grid, including rows that no case lists. ASSERT stops at the first
    // mismatch, where EXPECT could print 2000 of them for an 80 x 25 screen.
    for (int i = 0; i < s.ColumnCount() * s.RowCount(); ++i)
        ASSERT_EQ(s.ScreenText()[i], s.Cells()[i].ch)
            << "screen text differs from the cells at " << i;
}

// Shows that the emulator keeps its state between blocks. CursorReport is 12 bytes long; in pieces
// of 7 the first block ends after \x1b[12;40 and the second starts with H, so both numbers have to
// survive until the final byte arrives. The cursor then stands at column 39, row 11, and the reply
// counts from 1 again: \x1b[12;40R.
TEST_P(EmulatorCases, SameScreenAtEveryChunkSize) {
    const Case& c = GetParam();
    for (size_t chunk : {c.input.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
        // An empty input would make the step of the loop below 0. With 1 that loop still feeds
        // nothing, and the untouched screen is what gets checked.
        if (chunk == 0) chunk = 1;
        // A new display for each pass, so that colours, scrolling region and saved cursor do not
        // carry over from the pass before.
        TerminalDisplay d(c.columns, c.rows);
        std::string reply;
        // The sink takes the reply one byte at a time. The reply is compared straight after the
        // last block, so the display has to answer while it handles the block that completes the
        // request.
        d.SetReplySink([&](uint8_t b) { reply.push_back(static_cast<char>(b)); });
        for (size_t i = 0; i < c.input.size(); i += chunk)
            d.DisplayBlock(reinterpret_cast<const uint8_t*>(c.input.data()) + i,
                           static_cast<int>(std::min(chunk, c.input.size() - i)));
        CheckScreen(c, d, reply, chunk);
    }
}

// Makes one test per case, so a single one can be run by name, such as
// Terminal/EmulatorCases.SameScreenAtEveryChunkSize/TabFromZero.
INSTANTIATE_TEST_SUITE_P(Terminal, EmulatorCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.name);
                         });

// Follows renditions through to RGB values. Each sequence starts with 0, so the bold and the blue
// background of A do not reach B or C, and each letter tests the tables by itself.
TEST(TerminalColours, TablesAndRendition) {
    TerminalDisplay d;
    d.DisplayText("\x1b[0;1;33;44mA\x1b[0;1;30mB\x1b[0;32;47mC");
    const TerminalScreen& s = d.Screen();
    // The extra parentheses round Rgb{...} are needed: the macro would take the commas inside the
    // braces as separators between its arguments. Bold picks the bright form of colour 3, full
    // yellow.
    EXPECT_EQ(ForegroundColour(s.At(0, 0).attr), (Rgb{255, 255, 0}));
    EXPECT_EQ(BackgroundColour(s.At(0, 0).attr), (Rgb{0, 0, 143}));
    // Bold does not brighten colour 0: it stays plain black, although the attribute keeps its bold
    // bit, as BoldBlackIsBlack shows.
    EXPECT_EQ(ForegroundColour(s.At(1, 0).attr), (Rgb{0, 0, 0}));
    EXPECT_EQ(ForegroundColour(s.At(2, 0).attr), (Rgb{0, 168, 0}));
    EXPECT_EQ(BackgroundColour(s.At(2, 0).attr), (Rgb{170, 170, 170}));
}

// With bold, reverse and two colours set, SetTerminalColours(0, 7) has to give background 0 and
// foreground 7 and also drop bold and reverse. A leftover of either would show in the attribute of
// A.
TEST(TerminalColours, SetTerminalColoursResetsToNormalTable) {
    TerminalDisplay d;
    d.DisplayText("\x1b[1;7;31;42m");
    d.SetTerminalColours(0, 7);
    d.DisplayText("A");
    EXPECT_EQ(d.Screen().At(0, 0).attr, attribute::kDefault);
    // Each index setter changes one colour and leaves the other, so B has foreground 3 on
    // background 4, with bold and blink still off.
    d.SetBackgroundIndex(4);
    d.SetForegroundIndex(3);
    d.DisplayText("B");
    EXPECT_EQ(d.Screen().At(1, 0).attr, attribute::Make(3, 4, false, false));
}

// Renders the ring as one string, with | for each zero byte, the mark of a line end. A | drawn by
// the input would look the same, so the text used with it should contain none.
std::string ScrollBackText(const ScrollBack& sb) {
    // The bytes from the base to the write position are all that was stored only while the ring
    // has not wrapped, so this suits short inputs on a new ring.
    std::string t(reinterpret_cast<const char*>(sb.Base()), sb.WritePosition());
    for (char& c : t)
        if (c == 0) c = '|';
    return t;
}

// On 10 columns the tab goes from column 2 to 8 and leaves 6 spaces between cd and x. The ten
// digits fill a row, so A wraps and a line end comes before it. The form feed adds no line end, so
// z follows AB directly.
TEST(TerminalScrollBack, GetsDrawnCharactersAndLineEnds) {
    // Declared before the display, which is given its address, so that the ring is destroyed after
    // the display.
    ScrollBack sb;
    TerminalDisplay d(10, 2, &sb);
    // Escape sequences, CR and BEL leave nothing; a tab leaves the columns it passed;
    // a wrap and a form feed's cleared text stay as they were drawn.
    d.DisplayText(
        "\x1b[1;31mab\r\ncd\a\tx\r\n0123456789AB\x0c"
        "z");
    EXPECT_EQ(ScrollBackText(sb),
              "ab|cd      x|0123456789|AB"
              "z");
}

// Shrinks 10 x 5 to 2 x 3, columns first, with the cursor in the old bottom right corner and so
// outside the new size. "abc" is cut to "ab" and "def" to "de".
TEST(TerminalResize, KeepsTopLeftCellsAndCursorInside) {
    TerminalDisplay d(10, 5);
    d.DisplayText("abc\r\ndef\x1b[5;10H");
    d.ResizeTerminal(2, 3);
    // Column 2 is one past the last column, the position that waits for a wrap, so the Z below has
    // to wrap first. Row 2 is the last row, so the wrap scrolls: "ab" leaves the screen, "de"
    // moves to row 0, the blank row 2 becomes row 1, and Z starts the new row 2.
    EXPECT_EQ(d.Screen().CursorColumn(), 2);
    EXPECT_EQ(d.Screen().CursorRow(), 2);
    EXPECT_EQ(RowText(d.Screen(), 0), "ab");
    EXPECT_EQ(RowText(d.Screen(), 1), "de");
    d.DisplayText("Z");  // wraps and scrolls inside the new size
    EXPECT_EQ(RowText(d.Screen(), 1), "");
    EXPECT_EQ(RowText(d.Screen(), 2), "Z");
    // Sizes out of range are clamped, not refused: 0 columns becomes 1, and 100000 rows becomes
    // kMaxRows.
    d.ResizeTerminal(0, 100000);
    EXPECT_EQ(d.Screen().ColumnCount(), 1);
    EXPECT_EQ(d.Screen().RowCount(), TerminalScreen::kMaxRows);
}

// A resize may come in the middle of a sequence. The 3 already read has to be kept across it, so
// that the next 3 makes 33 and A is drawn in bold colour 3.
TEST(TerminalResize, PendingSequenceAndColoursSurvive) {
    TerminalDisplay d(80, 25);
    d.DisplayText("\x1b[1;34m\x1b[3");
    d.ResizeTerminal(40, 10);
    d.DisplayText("3mA");
    // Were the sequence lost, "3mA" would be drawn as text, and this cell would have the bold blue
    // set earlier, Make(4, 0, true, false).
    EXPECT_EQ(d.Screen().At(0, 0).attr, attribute::Make(3, 0, true, false));
}

}  // namespace
}  // namespace ov::terminal
