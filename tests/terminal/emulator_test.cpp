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

struct CellCheck {
    int column, row;
    char ch;
    uint8_t attr;
};

struct Case {
    const char* name;
    std::string input;
    int columns, rows;
    int cursorColumn, cursorRow;
    std::vector<std::string> text;  // the first rows, trailing spaces removed
    std::vector<CellCheck> cells = {};
    std::string reply = {};
};

// Names the row in test listings (the default prints its raw bytes, pointers included).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string RowText(const TerminalScreen& s, int row) {
    std::string t(reinterpret_cast<const char*>(s.ScreenText()) + row * s.ColumnCount(),
                  s.ColumnCount());
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

const std::string kFull80x24 = [] {
    std::string s;
    for (int i = 0; i < 80 * 24 - 1; ++i) s += 'X';
    return s;
}();

const Case kCases[] = {
    // Cases that catch real faults in the display and the emulator.
    {"ClearScreenHomesAndTakesBackground",
     kFull80x24 + "\x1b[44m\x1b[2J",
     80,
     24,
     0,
     0,
     {""},
     {{0, 0, ' ', at::Make(7, 4, false, false)}, {79, 23, ' ', at::Make(7, 4, false, false)}}},
    {"BrightYellowOnBlue",
     "\x1b[0;1;33;44mA",
     80,
     25,
     1,
     0,
     {"A"},
     {{0, 0, 'A', at::Make(3, 4, true, false)}}},
    {"BoldBlackIsBlack",
     "\x1b[1;30mA",
     80,
     25,
     1,
     0,
     {"A"},
     {{0, 0, 'A', at::Make(0, 0, true, false)}}},
    {"UpStopsAtTop", "\n\n\x1b[5A", 80, 25, 0, 0, {""}},
    {"PositionClampedToScreen", "\x1b[99;99H", 80, 24, 79, 23, {""}},
    {"CursorReport", "\x1b[12;40H\x1b[6n", 80, 25, 39, 11, {""}, {}, "\x1b[12;40R"},
    {"CursorReportAtHome", "\x1b[5n", 80, 25, 0, 0, {""}, {}, "\x1b[1;1R"},
    {"NoReportForOtherStatus", "\x1b[n\x1b[0n", 80, 25, 0, 0, {""}},
    {"SaveAndRestore", "\x1b[3;7H\x1b[s\x1b[20;70HZ\x1b[uY", 80, 25, 7, 2, {"", "", "      Y"}},
    {"LoneBracketIsDrawn", "a[b", 80, 25, 3, 0, {"a[b"}},
    {"BracketOptionalAfterEscape",
     "abc\x1b"
     "D",
     80,
     25,
     2,
     0,
     {"abc"}},
    {"UnknownFinalIsDrawn", "\x1b[5x", 80, 25, 1, 0, {"x"}},
    {"CarriageReturnOverwrites", "AB\rC", 80, 25, 1, 0, {"CB"}},
    {"BackspaceStopsAtZero", "\b\bA\a", 80, 25, 1, 0, {"A"}},
    {"BackspaceDoesNotErase", "AB\bC", 80, 25, 2, 0, {"AC"}},
    {"WrapAtColumnCount", std::string(81, 'w'), 80, 25, 1, 1, {std::string(80, 'w'), "w"}},
    {"DeferredWrapThenCrLf",
     std::string(80, 'w') + "\r\nx",
     80,
     25,
     1,
     1,
     {std::string(80, 'w'), "x"}},
    {"ScrollBlankLineTakesBackground",
     "1\r\n2\r\n3\x1b[41m\r\n",
     10,
     3,
     0,
     2,
     {"2", "3", ""},
     {{0, 2, ' ', at::Make(7, 1, false, false)},
      {9, 2, ' ', at::Make(7, 1, false, false)},
      {0, 1, '3', at::Make(7, 0, false, false)}}},
    {"LineFeedKeepsColumn", "ab\ncd", 80, 25, 4, 1, {"ab", "  cd"}},
    {"FormFeedClearsAndHomes",
     "abc\x0c"
     "d",
     80,
     25,
     1,
     0,
     {"d"}},
    {"NulDoesNotHideRest", std::string("A\0B", 3), 80, 25, 2, 0, {"AB"}},
    {"SequenceSurvivesCarriageReturn",
     "ab\x1b[1\rmX",
     80,
     25,
     1,
     0,
     {"Xb"},
     {{0, 0, 'X', at::Make(7, 0, true, false)}}},
    {"EscapeRestartsSequence",
     "\x1b[3\x1b[1mX",
     80,
     25,
     1,
     0,
     {"X"},
     {{0, 0, 'X', at::Make(7, 0, true, false)}}},
    {"ControlGlyphsAreDrawn", "\x01\x1a\x7f", 80, 25, 3, 0, {"\x01\x1a\x7f"}},

    // Parameters of any length, and many of them.
    {"LongParameterLeft", std::string(79, '.') + "\x1b[255D", 80, 25, 0, 0, {std::string(79, '.')}},
    {"LongParameterRight", "\x1b[100C", 200, 25, 100, 0, {""}},
    {"RightClampedToScreen", "\x1b[100C", 80, 25, 79, 0, {""}},
    {"HugeParameterClamped", "\x1b[99999999999999999999C\x1b[99999999999;1H", 80, 25, 0, 24, {""}},
    {"RightThenDrawStaysOnRow", "\x1b[200CZ", 80, 25, 80, 0, {std::string(79, ' ') + "Z"}},
    {"SeventeenParameters",
     "\x1b[1;2;3;4;5;6;8;9;10;11;12;13;14;15;16;34;35mX",
     80,
     25,
     1,
     0,
     {"X"},
     {{0, 0, 'X', at::Make(4, 0, false, true)}}},
    {"ParametersPastSixteenDropped",
     "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31;32mX",
     80,
     25,
     1,
     0,
     {"X"},
     {{0, 0, 'X', at::Make(1, 0, false, false)}}},
    {"MoveTakesLastParameter", "\x1b[10;3C", 80, 25, 3, 0, {""}},
    {"EmptyFirstParameter", "\x1b[;5H", 80, 25, 4, 0, {""}},

    // Private markers and intermediates are swallowed whole.
    {"PrivateModeSwallowed", "\x1b[?25h\x1b[?7lA", 80, 25, 1, 0, {"A"}},
    {"EqualsModeSwallowed", "\x1b[=255hA\x1b[>c", 80, 25, 1, 0, {"A"}},
    {"CharsetDesignationSwallowed", "\x1b(BA\x1b)0BC", 80, 25, 3, 0, {"ABC"}},
    {"ColonSubparametersSwallowed",
     "\x1b[38:5:196mA",
     80,
     25,
     1,
     0,
     {"A"},
     {{0, 0, 'A', at::kDefault}}},

    // Tab stops every 8 columns.
    {"TabFromZero", "\t", 80, 25, 8, 0, {""}},
    {"TabFromThree", "abc\tX", 80, 25, 9, 0, {"abc     X"}},
    {"TabDoesNotErase", "abcdefghij\r\tX", 80, 25, 9, 0, {"abcdefghXj"}},
    {"TabStopsAtLastColumn",
     std::string(77, '.') + "\t\tX",
     80,
     25,
     80,
     0,
     {std::string(77, '.') + "  X"}},

    // Erasing.
    {"EraseToEndOfLine", "abcdef\x1b[1;3H\x1b[K", 80, 25, 2, 0, {"ab"}},
    {"EraseToStartOfLine", "abcdef\x1b[1;3H\x1b[1K", 80, 25, 2, 0, {"   def"}},
    {"EraseWholeLine", "abcdef\x1b[1;3H\x1b[2K", 80, 25, 2, 0, {""}},
    {"EraseAbove", "abc\r\ndef\r\nghi\x1b[2;2H\x1b[1J", 80, 25, 1, 1, {"", "  f", "ghi"}},
    {"EraseBelow", "abc\r\ndef\r\nghi\x1b[2;2H\x1b[J", 80, 25, 1, 1, {"abc", "d", ""}},
    {"EraseBelowZero", "abc\r\ndef\r\nghi\x1b[2;2H\x1b[0J", 80, 25, 1, 1, {"abc", "d", ""}},
    {"EraseAfterFullRowStaysInRow",
     "\x1b[2;1H!\x1b[1;1H" + std::string(10, 'a') + "\x1b[K",
     10,
     3,
     10,
     0,
     {std::string(10, 'a'), "!"}},

    // Renditions.
    {"ReverseVideo",
     "\x1b[1;31;44m\x1b[7mR\x1b[27mN",
     80,
     25,
     2,
     0,
     {"RN"},
     {{0, 0, 'R', at::Make(4, 1, true, false)}, {1, 0, 'N', at::Make(1, 4, true, false)}}},
    {"ResetForms",
     "\x1b[1;5;33;42m\x1b[22;25;39;49mA",
     80,
     25,
     1,
     0,
     {"A"},
     {{0, 0, 'A', at::kDefault}}},
    {"BoldOffWithTwo", "\x1b[1m\x1b[2mA", 80, 25, 1, 0, {"A"}, {{0, 0, 'A', at::kDefault}}},
    {"BlinkKept",
     "\x1b[5mA\x1b[0mB",
     80,
     25,
     2,
     0,
     {"AB"},
     {{0, 0, 'A', at::Make(7, 0, false, true)}, {1, 0, 'B', at::kDefault}}},

    // Lines and characters inserted and deleted.
    {"InsertLine", "a\r\nb\r\nc\x1b[2;5H\x1b[L", 80, 3, 0, 1, {"a", "", "b"}},
    {"DeleteLines", "a\r\nb\r\nc\x1b[1;1H\x1b[2M", 80, 3, 0, 0, {"c", "", ""}},
    {"InsertChars", "abcdef\x1b[1;2H\x1b[2@", 8, 2, 1, 0, {"a  bcdef"}},
    {"InsertCharsPushOut", "abcdefgh\x1b[1;2H\x1b[2@", 8, 2, 1, 0, {"a  bcdef"}},
    {"DeleteChars", "abcdef\x1b[1;2H\x1b[2P", 8, 2, 1, 0, {"adef"}},
    {"DeleteTooMany", "abcdef\x1b[1;2H\x1b[99P", 8, 2, 1, 0, {"a"}},

    // The scrolling region.
    {"RegionScrollsOnlyItself",
     "top\x1b[2;3r\x1b[3;1Hx\r\ny\r\nz\x1b[4;1Hbottom",
     80,
     4,
     6,
     3,
     {"top", "y", "z", "bottom"}},
    {"RegionHomesCursor", "\x1b[5;5H\x1b[2;3r", 80, 4, 0, 0, {""}},
    {"InvalidRegionIgnored", "\x1b[2;5H\x1b[3;3r\x1b[9;2r", 80, 4, 4, 1, {""}},
    {"ResetRegion", "x\x1b[2;3r\x1b[r\x1b[4;1H\nA", 80, 4, 1, 3, {"", "", "", "A"}},
    {"InsertLineInsideRegion",
     "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[2;1H\x1b[L",
     80,
     4,
     0,
     1,
     {"1", "", "2", "4"}},
    {"InsertLineOutsideRegionIgnored",
     "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[4;1H\x1b[L",
     80,
     4,
     0,
     3,
     {"1", "2", "3", "4"}},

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
    {"OneByOne", "abc\r\n\x1b[5;5H\x1b[6n\t\x1b[2@\x1b[3M", 1, 1, 0, 0, {""}, {}, "\x1b[1;1R"},
};

class EmulatorCases : public testing::TestWithParam<Case> {};

void CheckScreen(const Case& c, const TerminalDisplay& d, const std::string& reply, size_t chunk) {
    const TerminalScreen& s = d.Screen();
    SCOPED_TRACE(testing::Message() << c.name << " fed " << chunk << " bytes at a time");
    EXPECT_EQ(s.CursorColumn(), c.cursorColumn);
    EXPECT_EQ(s.CursorRow(), c.cursorRow);
    for (size_t r = 0; r < c.text.size(); ++r)
        EXPECT_EQ(RowText(s, static_cast<int>(r)), c.text[r]) << "row " << r;
    for (const CellCheck& k : c.cells) {
        EXPECT_EQ(s.At(k.column, k.row).ch, static_cast<uint8_t>(k.ch)) << k.column << "," << k.row;
        EXPECT_EQ(s.At(k.column, k.row).attr, k.attr) << k.column << "," << k.row;
    }
    EXPECT_EQ(reply, c.reply);
    for (int i = 0; i < s.ColumnCount() * s.RowCount(); ++i)
        ASSERT_EQ(s.ScreenText()[i], s.Cells()[i].ch)
            << "screen text differs from the cells at " << i;
}

TEST_P(EmulatorCases, SameScreenAtEveryChunkSize) {
    const Case& c = GetParam();
    for (size_t chunk : {c.input.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
        if (chunk == 0) chunk = 1;
        TerminalDisplay d(c.columns, c.rows);
        std::string reply;
        d.SetReplySink([&](uint8_t b) { reply.push_back(static_cast<char>(b)); });
        for (size_t i = 0; i < c.input.size(); i += chunk)
            d.DisplayBlock(reinterpret_cast<const uint8_t*>(c.input.data()) + i,
                           static_cast<int>(std::min(chunk, c.input.size() - i)));
        CheckScreen(c, d, reply, chunk);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, EmulatorCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.name);
                         });

TEST(TerminalColours, TablesAndRendition) {
    TerminalDisplay d;
    d.DisplayText("\x1b[0;1;33;44mA\x1b[0;1;30mB\x1b[0;32;47mC");
    const TerminalScreen& s = d.Screen();
    EXPECT_EQ(ForegroundColour(s.At(0, 0).attr), (Rgb{255, 255, 0}));
    EXPECT_EQ(BackgroundColour(s.At(0, 0).attr), (Rgb{0, 0, 143}));
    EXPECT_EQ(ForegroundColour(s.At(1, 0).attr), (Rgb{0, 0, 0}));
    EXPECT_EQ(ForegroundColour(s.At(2, 0).attr), (Rgb{0, 168, 0}));
    EXPECT_EQ(BackgroundColour(s.At(2, 0).attr), (Rgb{170, 170, 170}));
}

TEST(TerminalColours, SetTerminalColoursResetsToNormalTable) {
    TerminalDisplay d;
    d.DisplayText("\x1b[1;7;31;42m");
    d.SetTerminalColours(0, 7);
    d.DisplayText("A");
    EXPECT_EQ(d.Screen().At(0, 0).attr, attribute::kDefault);
    d.SetBackgroundIndex(4);
    d.SetForegroundIndex(3);
    d.DisplayText("B");
    EXPECT_EQ(d.Screen().At(1, 0).attr, attribute::Make(3, 4, false, false));
}

std::string ScrollBackText(const ScrollBack& sb) {
    std::string t(reinterpret_cast<const char*>(sb.Base()), sb.WritePosition());
    for (char& c : t)
        if (c == 0) c = '|';
    return t;
}

TEST(TerminalScrollBack, GetsDrawnCharactersAndLineEnds) {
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

TEST(TerminalResize, KeepsTopLeftCellsAndCursorInside) {
    TerminalDisplay d(10, 5);
    d.DisplayText("abc\r\ndef\x1b[5;10H");
    d.ResizeTerminal(2, 3);
    EXPECT_EQ(d.Screen().CursorColumn(), 2);
    EXPECT_EQ(d.Screen().CursorRow(), 2);
    EXPECT_EQ(RowText(d.Screen(), 0), "ab");
    EXPECT_EQ(RowText(d.Screen(), 1), "de");
    d.DisplayText("Z");  // wraps and scrolls inside the new size
    EXPECT_EQ(RowText(d.Screen(), 1), "");
    EXPECT_EQ(RowText(d.Screen(), 2), "Z");
    d.ResizeTerminal(0, 100000);
    EXPECT_EQ(d.Screen().ColumnCount(), 1);
    EXPECT_EQ(d.Screen().RowCount(), TerminalScreen::kMaxRows);
}

TEST(TerminalResize, PendingSequenceAndColoursSurvive) {
    TerminalDisplay d(80, 25);
    d.DisplayText("\x1b[1;34m\x1b[3");
    d.ResizeTerminal(40, 10);
    d.DisplayText("3mA");
    EXPECT_EQ(d.Screen().At(0, 0).attr, attribute::Make(3, 0, true, false));
}

}  // namespace
}  // namespace ov::terminal
