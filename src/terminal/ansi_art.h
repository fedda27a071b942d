#pragma once
// ANSI art files and the screen written out as text or as cells.

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/terminal_screen.h"

namespace ov::terminal {

// Bytes of an ANSI file up to its first Ctrl-Z (what follows is a SAUCE record).
// A line feed without a carriage return before it gets one: files written with
// bare line feeds mean a new line at the left edge, which a line would have sent
// as CR LF.
std::vector<uint8_t> ArtBytes(const std::vector<uint8_t>& file);

// The characters as UTF-8, one line per row.
std::string ScreenAsText(const TerminalScreen& screen);

// One line per row, each cell as four hexadecimal digits: the character byte, the
// foreground index with 8 added when bold, the background index.
std::string ScreenAsCells(const TerminalScreen& screen);

}  // namespace ov::terminal
