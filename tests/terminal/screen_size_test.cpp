// The screen's size, row by row: which grid each choice gives in a terminal area of
// a given size, where it is drawn and at what zoom, and that the cursor report,
// scrolling and the scroll-back follow the screen's own size, not the area's.

#include <gtest/gtest.h>

#include <string>

#include "terminal/screen_size.h"
#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"

namespace ov::terminal {
namespace {

struct SizeRow {
    ScreenSize size;
    int areaWidth, areaHeight;  // pixels, cells of 8 x 16
    GridPlacement placed;
};

const SizeRow kRows[] = {
    // The default: the window that opens for it, and larger and smaller ones.
    {.size = ScreenSize::k80x25,
     .areaWidth = 640,
     .areaHeight = 400,
     .placed = {.columns = 80, .rows = 25, .zoom = 1, .x = 0, .y = 0}},
    {.size = ScreenSize::k80x25,
     .areaWidth = 1280,
     .areaHeight = 800,
     .placed = {.columns = 80, .rows = 25, .zoom = 2, .x = 0, .y = 0}},
    {.size = ScreenSize::k80x25,
     .areaWidth = 1280,
     .areaHeight = 1000,
     .placed = {.columns = 80, .rows = 25, .zoom = 2, .x = 0, .y = 100}},
    {.size = ScreenSize::k80x25,
     .areaWidth = 2000,
     .areaHeight = 1000,
     .placed = {.columns = 80, .rows = 25, .zoom = 2, .x = 360, .y = 100}},
    {.size = ScreenSize::k80x25,
     .areaWidth = 1279,
     .areaHeight = 1600,
     .placed = {.columns = 80, .rows = 25, .zoom = 1, .x = 319, .y = 600}},
    {.size = ScreenSize::k80x25,
     .areaWidth = 300,
     .areaHeight = 200,
     .placed = {.columns = 80, .rows = 25, .zoom = 1, .x = 0, .y = 0}},
    {.size = ScreenSize::k80x25,
     .areaWidth = 300,
     .areaHeight = 600,
     .placed = {.columns = 80, .rows = 25, .zoom = 1, .x = 0, .y = 100}},
    {.size = ScreenSize::k80x43,
     .areaWidth = 1280,
     .areaHeight = 1024,
     .placed = {.columns = 80, .rows = 43, .zoom = 1, .x = 320, .y = 168}},
    {.size = ScreenSize::k80x50,
     .areaWidth = 1920,
     .areaHeight = 1600,
     .placed = {.columns = 80, .rows = 50, .zoom = 2, .x = 320, .y = 0}},
    {.size = ScreenSize::k132x25,
     .areaWidth = 1056,
     .areaHeight = 400,
     .placed = {.columns = 132, .rows = 25, .zoom = 1, .x = 0, .y = 0}},
    {.size = ScreenSize::k132x25,
     .areaWidth = 640,
     .areaHeight = 400,
     .placed = {.columns = 132, .rows = 25, .zoom = 1, .x = 0, .y = 0}},
    // Following the window: as many whole cells as fit, never zoomed.
    {.size = ScreenSize::kFollowWindow,
     .areaWidth = 1280,
     .areaHeight = 800,
     .placed = {.columns = 160, .rows = 50, .zoom = 1, .x = 0, .y = 0}},
    {.size = ScreenSize::kFollowWindow,
     .areaWidth = 645,
     .areaHeight = 415,
     .placed = {.columns = 80, .rows = 25, .zoom = 1, .x = 0, .y = 0}},
    {.size = ScreenSize::kFollowWindow,
     .areaWidth = 3,
     .areaHeight = 3,
     .placed = {.columns = 1, .rows = 1, .zoom = 1, .x = 0, .y = 0}},
};

class ScreenSizes : public testing::TestWithParam<SizeRow> {};

TEST_P(ScreenSizes, GridPlacementAndTheScreenFollowingIt) {
    const SizeRow& r = GetParam();
    GridPlacement placed = PlaceScreen(r.size, r.areaWidth, r.areaHeight, 8, 16);
    EXPECT_EQ(placed, r.placed) << placed.columns << "x" << placed.rows << " zoom " << placed.zoom
                                << " at " << placed.x << "," << placed.y;

    // A screen of that size: the far corner is where the cursor report says, the
    // screen scrolls at its own last row, and the scroll-back gets every line.
    ScrollBack sb;
    TerminalDisplay d(placed.columns, placed.rows, &sb);
    std::string reply;
    d.SetReplySink([&](uint8_t b) { reply.push_back(static_cast<char>(b)); });
    d.DisplayText("\x1b[999;999H\x1b[6n");
    EXPECT_EQ(reply,
              "\x1b[" + std::to_string(placed.rows) + ";" + std::to_string(placed.columns) + "R");
    d.DisplayText("\x1b[H");
    for (int i = 0; i <= placed.rows; ++i) d.DisplayText("L" + std::to_string(i) + "\r\n");
    const TerminalScreen& s = d.Screen();
    EXPECT_EQ(s.CursorRow(), placed.rows - 1);
    // Line 0 scrolled off the top; line 1 is on top unless a single row holds all.
    if (placed.rows > 1 && placed.columns >= 2) {
        EXPECT_EQ(s.At(0, 0).ch, 'L');
        EXPECT_EQ(s.At(1, 0).ch, '2');
    }
    EXPECT_GE(sb.StoredCount(), static_cast<uint32_t>(placed.rows + 1));
}

INSTANTIATE_TEST_SUITE_P(Terminal, ScreenSizes, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<SizeRow>& i) {
                             std::string n(ScreenSizeInfo(i.param.size).name);
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n + "_in_" + std::to_string(i.param.areaWidth) + "x" +
                                    std::to_string(i.param.areaHeight);
                         });

TEST(TerminalScreenSizeNames, EveryNameReadsBackAndOthersDoNot) {
    for (const ScreenSizeChoice& c : kScreenSizes) EXPECT_EQ(ScreenSizeNamed(c.name), c.size);
    EXPECT_EQ(ScreenSizeNamed(" 132X25 "), ScreenSize::k132x25);
    EXPECT_EQ(ScreenSizeNamed("Follow The Window"), ScreenSize::kFollowWindow);
    EXPECT_EQ(ScreenSizeNamed("80 x 24"), std::nullopt);
    EXPECT_EQ(ScreenSizeNamed(""), std::nullopt);
    EXPECT_EQ(ScreenSizeNamed("80 x 2500"), std::nullopt);
}

TEST(TerminalPanelHeight, SmallestWholeNumberOfCells) {
    EXPECT_EQ(PanelHeight(56, 16), 64);
    EXPECT_EQ(PanelHeight(60, 16), 64);
    EXPECT_EQ(PanelHeight(56, 14), 56);
    EXPECT_EQ(PanelHeight(60, 14), 70);
    EXPECT_EQ(PanelHeight(56, 0), 56);
}

}  // namespace
}  // namespace ov::terminal

namespace ov::terminal {
namespace {

std::string Row(const TerminalScreen& s, int row) {
    std::string t(
        reinterpret_cast<const char*>(s.ScreenText()) + static_cast<size_t>(row) * s.ColumnCount(),
        static_cast<size_t>(s.ColumnCount()));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

// A growing screen (ovansi's --rows 0) gains rows as the text reaches them instead of
// scrolling, so a long stream keeps every line and costs linear time.
TEST(TerminalGrowingScreen, KeepsEveryLineAndGrowsForPositions) {
    TerminalDisplay d(20, 1);
    d.Screen().SetGrowLimit(1 << 20);
    for (int i = 0; i < 10000; ++i) d.DisplayText("line " + std::to_string(i) + "\r\n");
    const TerminalScreen& s = d.Screen();
    EXPECT_EQ(s.RowCount(), 10001);
    EXPECT_EQ(s.CursorRow(), 10000);
    EXPECT_EQ(Row(s, 0), "line 0");
    EXPECT_EQ(Row(s, 9999), "line 9999");
    // Positions are at most 9,999; moves go further.
    d.DisplayText("\x1b[9999;5HX\r\x1b[5BZ\r\x1b[3BY");
    ASSERT_EQ(s.RowCount(), 10007);
    EXPECT_EQ(Row(s, 9998), "lineX9998");
    EXPECT_EQ(Row(s, 10003), "Z");
    EXPECT_EQ(Row(s, 10006), "Y");
    EXPECT_FALSE(s.GrowLimitReached());
    d.Screen().TrimToUsedRows();
    EXPECT_EQ(s.RowCount(), 10007);
}

TEST(TerminalGrowingScreen, RowsBelowTakeTheLastEraseThatReachedTheBottom) {
    TerminalDisplay d(10, 1);
    d.Screen().SetGrowLimit(100);
    d.DisplayText("\x1b[44m\x1b[2J\x1b[0mA\r\n\r\nB");
    const TerminalScreen& s = d.Screen();
    EXPECT_EQ(s.At(5, 1).attr, attribute::Make(7, 4, false, false));
    EXPECT_EQ(s.At(0, 2).ch, 'B');
    EXPECT_EQ(s.At(0, 2).attr, attribute::kDefault);
}

TEST(TerminalGrowingScreen, StopsAtItsLimitAndSaysSo) {
    TerminalDisplay d(10, 1);
    d.Screen().SetGrowLimit(5);
    for (int i = 0; i < 10; ++i) d.DisplayText(std::to_string(i) + "\r\n");
    const TerminalScreen& s = d.Screen();
    EXPECT_EQ(s.RowCount(), 5);
    EXPECT_TRUE(s.GrowLimitReached());
    EXPECT_EQ(Row(s, 0), "0");
    EXPECT_EQ(s.CursorRow(), 4);
    // Cell limit: a wide screen grows to fewer rows.
    TerminalScreen wide(1024, 1);
    wide.SetGrowLimit(1 << 30);
    EXPECT_EQ(static_cast<size_t>(wide.GrowLimit()), TerminalScreen::kMaxGrownCells / 1024);
}

TEST(TerminalGrowingScreen, ScrollRegionStillScrollsAndTrimDropsUnusedRows) {
    TerminalDisplay d(10, 1);
    d.Screen().SetGrowLimit(100);
    d.DisplayText("1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;1H\nX\x1b[30;1H");
    const TerminalScreen& s = d.Screen();
    EXPECT_EQ(s.RowCount(), 30);
    EXPECT_EQ(Row(s, 0), "1");
    EXPECT_EQ(Row(s, 1), "3");
    EXPECT_EQ(Row(s, 2), "X");
    EXPECT_EQ(Row(s, 3), "4");
    d.Screen().TrimToUsedRows();
    EXPECT_EQ(s.RowCount(), 4);
    EXPECT_EQ(s.CursorRow(), 3);
}

}  // namespace
}  // namespace ov::terminal
