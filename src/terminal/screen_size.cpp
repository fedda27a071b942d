/*
 * Maps screen-size choices to a pixel layout for the terminal area. A name is normalised and
 * looked up in kScreenSizes, and the resulting enum value leads PlaceScreen either to PlaceGrid,
 * for a fixed grid, or to its own division of the area into whole cells. The functions keep no
 * state, and sizes used as divisors are raised to at least 1 first, so an area or font not yet
 * measured cannot cause a division by zero.
 */
#include "terminal/screen_size.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ov::terminal {

namespace {

// Lower case, with the spaces around an "x" between digits and at both ends dropped:
// "132X25", "132 x 25" and " 132 x 25 " read alike.
std::string Normalised(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            out.push_back(' ');
            continue;
        }
        // The cast matters because std::tolower is undefined for a negative char, which bytes
        // above 127 can be.
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    std::string compact;
    for (size_t i = 0; i < out.size(); ++i) {
        bool aroundX = out[i] == ' ' &&
                       ((i + 1 < out.size() && out[i + 1] == 'x') || (i > 0 && out[i - 1] == 'x'));
        if (!aroundX) compact.push_back(out[i]);
    }
    return compact;
}

}  // namespace

const ScreenSizeChoice& ScreenSizeInfo(ScreenSize size) {
    // An enum value absent from the table falls back to the first entry, 80 x 25, so the returned
    // reference is valid for any input.
    for (const ScreenSizeChoice& c : kScreenSizes)
        if (c.size == size) return c;
    return kScreenSizes[0];
}

std::optional<ScreenSize> ScreenSizeNamed(std::string_view name) {
    // Table names go through the same normalisation, so "80X43" and the table's "80 x 43" both
    // become "80x43" and match. Blank text becomes empty and matches no entry.
    std::string wanted = Normalised(name);
    for (const ScreenSizeChoice& c : kScreenSizes)
        if (Normalised(c.name) == wanted) return c.size;
    return std::nullopt;
}

GridPlacement PlaceGrid(int columns, int rows, int areaWidth, int areaHeight, int cellWidth,
                        int cellHeight) {
    cellWidth = std::max(1, cellWidth);
    cellHeight = std::max(1, cellHeight);
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    int width = columns * cellWidth;
    int height = rows * cellHeight;
    // Integer division gives whole zooms, and the tighter side decides. With 8 x 16 cells, 80 x 25
    // is 640 x 400 pixels; an area of 1300 x 900 gives zoom 2, x = 10 and y = 50. An area too
    // small gives 0, raised to 1, and the negative margin then becomes 0.
    int zoom = std::max(1, std::min(areaWidth / width, areaHeight / height));
    return GridPlacement{.columns = columns,
                         .rows = rows,
                         .zoom = zoom,
                         .x = std::max(0, (areaWidth - width * zoom) / 2),
                         .y = std::max(0, (areaHeight - height * zoom) / 2)};
}

GridPlacement PlaceScreen(ScreenSize size, int areaWidth, int areaHeight, int cellWidth,
                          int cellHeight) {
    const ScreenSizeChoice& c = ScreenSizeInfo(size);
    // Zero columns marks the choice that follows the window, which has no grid of its own to
    // place.
    if (c.columns > 0)
        return PlaceGrid(c.columns, c.rows, areaWidth, areaHeight, cellWidth, cellHeight);
    return GridPlacement{.columns = std::max(1, areaWidth / std::max(1, cellWidth)),
                         .rows = std::max(1, areaHeight / std::max(1, cellHeight)),
                         .zoom = 1,
                         .x = 0,
                         .y = 0};
}

// Rounds up by adding cellHeight - 1 before dividing: a minimum of 50 with cells of 16 gives 65 /
// 16 = 4 rows, so 64 pixels. A minimum of 0 or less gives 0.
int PanelHeight(int minimum, int cellHeight) {
    cellHeight = std::max(1, cellHeight);
    return (std::max(0, minimum) + cellHeight - 1) / cellHeight * cellHeight;
}

}  // namespace ov::terminal
