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
