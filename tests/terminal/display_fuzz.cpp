// Any byte stream at any screen size from 1 x 1 to 255 x 255 (the first two bytes),
// through the display model, with a resize half way, and on a growing screen:
// nothing may leave the grid. The
// scroll-back ring lives across inputs, so it wraps, and is walked as the list walks it.

#include <cstdint>
#include <cstdlib>

#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"

namespace {

void Check(const ov::terminal::TerminalScreen& s) {
    if (s.CursorColumn() < 0 || s.CursorColumn() > s.ColumnCount() || s.CursorRow() < 0 ||
        s.CursorRow() >= s.RowCount() || s.ScrollTop() < 0 || s.ScrollBottom() >= s.RowCount())
        std::abort();
    for (int i = 0; i < s.ColumnCount() * s.RowCount(); ++i)
        if (s.ScreenText()[i] != s.Cells()[i].ch) std::abort();
}

void CheckRing(const ov::terminal::ScrollBack& ring) {
    using ov::terminal::ScrollBack;
    size_t held = 0;
    for (const ov::terminal::ScrollLine& line : ring.Lines()) {
        if (line.start >= ScrollBack::kSize || line.length > ScrollBack::kSize) std::abort();
        if (ring.LineText(line).size() != line.length) std::abort();
        held += line.length;
    }
    // Line ends are not part of any line, so the lines hold at most what was stored.
    if (held > ring.StoredCount()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int columns = data[0] ? data[0] : 1;
    int rows = data[1] ? data[1] : 1;
    data += 2;
    size -= 2;
    static ov::terminal::ScrollBack scrollBack;
    ov::terminal::TerminalDisplay display(columns, rows, &scrollBack);
    size_t replies = 0;
    display.SetReplySink([&](uint8_t) { ++replies; });
    size_t half = size / 2;
    for (size_t at = 0; at < half; at += 1024)
        display.DisplayBlock(data + at, static_cast<int>(std::min<size_t>(1024, half - at)));
    Check(display.Screen());
    display.ResizeTerminal(rows, columns);
    for (size_t at = half; at < size; at += 1024)
        display.DisplayBlock(data + at, static_cast<int>(std::min<size_t>(1024, size - at)));
    Check(display.Screen());
    // The same bytes on a screen that grows with them (at most 600 rows), as ovansi
    // --rows 0 draws them, then cut to the rows used.
    ov::terminal::TerminalDisplay growing(columns, 1);
    growing.Screen().SetGrowLimit(600);
    for (size_t at = 0; at < size; at += 1024)
        growing.DisplayBlock(data + at, static_cast<int>(std::min<size_t>(1024, size - at)));
    Check(growing.Screen());
    if (growing.Screen().RowCount() > 600) std::abort();
    growing.Screen().TrimToUsedRows();
    Check(growing.Screen());
    // A walk costs as much as many inputs, and the ring changes little between two.
    static unsigned runs = 0;
    if (++runs % 32 == 1) CheckRing(scrollBack);
    return 0;
}
