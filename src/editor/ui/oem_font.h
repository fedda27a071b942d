#pragma once
// The fixed "OEM" face of the editor: the PC's 8 x 16 VGA font when it is installed
// (it has every code page 437 glyph, box drawing included), else the system's
// fixed-pitch font.

#include <QFont>

namespace ov::editor::ui {

QFont OemFixedFont();

}  // namespace ov::editor::ui
