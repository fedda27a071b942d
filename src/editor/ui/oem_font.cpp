#include "editor/ui/oem_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace ov::editor::ui {

QFont OemFixedFont() {
    if (QFontDatabase::families().contains("Px IBM VGA8")) {
        QFont f("Px IBM VGA8");
        f.setPixelSize(16);  // the face's own cell height: crisp, unscaled glyphs
        f.setStyleStrategy(QFont::NoAntialias);
        f.setStyleHint(QFont::TypeWriter);
        return f;
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

}  // namespace ov::editor::ui
