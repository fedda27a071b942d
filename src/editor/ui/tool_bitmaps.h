#pragma once
// The tool bar's bitmaps, drawn by the program: 24 x 24 buttons in three forms.

#include <QPixmap>
#include <QString>

namespace ov::editor::ui {

enum class ButtonForm { Up, Down, Inactive };

// The bitmap named like "NewUp", "OpenDn", "HelpIn": the glyph for New, Open, Save,
// Print, Cut, Copy, Paste or Help on a raised (Up), pressed (Dn) or greyed (In)
// button. An unknown glyph name gives a plain button face.
QPixmap ToolBitmap(const QString& glyph, ButtonForm form);

// The programs' own icons: "IDI_SCRIVEL" (the frame) and "IDI_DOC" (a document).
QPixmap ProgramIcon(const QString& name, int size);

}  // namespace ov::editor::ui
