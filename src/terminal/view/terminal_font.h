#pragma once
// The terminal's fonts: the default PC face and the font dialog.

#include <QFont>
#include <QString>

#include "config/font_description.h"

class QWidget;

namespace ov::terminal {

inline constexpr char kDefaultFontFile[] = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";
inline constexpr char kDefaultFontFamily[] = "Px IBM VGA8";

// The IBM VGA 8 x 16 face at a pixel size of 16 without antialiasing (exact 8 x 16
// cells with the PC glyphs); the system's fixed font when that face is missing.
QFont DefaultTerminalFont();

// True when the default face could be loaded.
bool DefaultFontAvailable();

// The font a stored description stands for, drawn without antialiasing; false when
// its face is not installed (font is left as it was).
bool FontFromDescription(const config::FontDescription& description, QFont* font);
// The description to store for font: its face, pixel height, average width, weight
// and style.
config::FontDescription DescribeFont(const QFont& font);

// The font dialog on current, limited to fixed-pitch fonts. Returns true and sets
// chosen when the user picked a font.
bool ChooseFixedPitchFont(QWidget* parent, const QFont& current, QFont* chosen);

}  // namespace ov::terminal
