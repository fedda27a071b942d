#pragma once
// The terminal screen's size: a fixed grid of cells (80 x 25 unless the user chose
// otherwise) or as many cells as the terminal area holds, and where a fixed grid
// sits in a terminal area of any size.

#include <array>
#include <optional>
#include <string_view>

namespace ov::terminal {

enum class ScreenSize { k80x25, k80x43, k80x50, k132x25, kFollowWindow };

struct ScreenSizeChoice {
    ScreenSize size;
    std::string_view name;  // as the menu and the settings file say it
    int columns;            // 0 for the window's own size
    int rows;
};

inline constexpr std::array<ScreenSizeChoice, 5> kScreenSizes{{
    {ScreenSize::k80x25, "80 x 25", 80, 25},
    {ScreenSize::k80x43, "80 x 43", 80, 43},
    {ScreenSize::k80x50, "80 x 50", 80, 50},
    {ScreenSize::k132x25, "132 x 25", 132, 25},
    {ScreenSize::kFollowWindow, "follow the window", 0, 0},
}};

inline constexpr ScreenSize kDefaultScreenSize = ScreenSize::k80x25;

const ScreenSizeChoice& ScreenSizeInfo(ScreenSize size);
// The size a name stands for (as kScreenSizes spells it, case and spaces around
// the "x" not minded); nothing for any other text.
std::optional<ScreenSize> ScreenSizeNamed(std::string_view name);

// Where a grid of columns x rows cells of cellWidth x cellHeight pixels is drawn in
// an area: at the largest whole zoom that fits (at least 1), centred along each side
// where it fits, from the area's top-left edge where it does not.
struct GridPlacement {
    int columns, rows;
    int zoom;
    int x, y;  // the grid's top-left corner in the area
    friend bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

// The grid a terminal area of areaWidth x areaHeight pixels shows for size: the
// chosen grid placed as above, or, following the window, as many whole cells as fit
// (at least one of each) from the top-left corner at a zoom of 1.
GridPlacement PlaceScreen(ScreenSize size, int areaWidth, int areaHeight, int cellWidth,
                          int cellHeight);
// A grid of a given size placed in the area.
GridPlacement PlaceGrid(int columns, int rows, int areaWidth, int areaHeight, int cellWidth,
                        int cellHeight);

// A panel beside the terminal area: the smallest multiple of the cell height that is
// at least minimum pixels.
int PanelHeight(int minimum, int cellHeight);

}  // namespace ov::terminal
