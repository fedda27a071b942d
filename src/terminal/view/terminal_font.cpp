/*
 * Finds the default face and converts between QFont, the stored description and the dialog's
 * choice. The default face is reached through DefaultFamily, whose empty result means it is
 * missing. The fonts built here are set to fixed pitch without antialiasing or kerning, so glyphs
 * line up in whole-pixel cells.
 */
#include "terminal/view/terminal_font.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>

namespace ov::terminal {

namespace {

// The face is registered with the application once, so it works whether or not
// fontconfig lists the package's fonts.
QString DefaultFamily() {
    // The static runs the lookup once per process, so a failed load is remembered too and a face
    // installed later is not noticed until a restart.
    static const QString family = [] {
        if (QFontDatabase::families().contains(QLatin1String(kDefaultFontFamily)))
            return QString::fromLatin1(kDefaultFontFamily);
        int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kDefaultFontFile));
        // A file that yields no family also ends as an empty string, since value(0) on an empty
        // list gives a default QString.
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

}  // namespace

bool DefaultFontAvailable() { return !DefaultFamily().isEmpty(); }

QFont DefaultTerminalFont() {
    QFont font;
    if (DefaultFontAvailable()) {
        font = QFont(DefaultFamily());
        font.setPixelSize(16);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setKerning(false);
    return font;
}

// Writes through font only on success; font must not be null.
bool FontFromDescription(const config::FontDescription& d, QFont* font) {
    QString face = QString::fromLatin1(d.face.data(), static_cast<qsizetype>(d.face.size()));
    QFont made;
    if (face == QLatin1String(kDefaultFontFamily) && DefaultFontAvailable()) {
        made = DefaultTerminalFont();
    } else if (!face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive)) {
        made = QFont(face);
        made.setStyleHint(QFont::TypeWriter);
        made.setFixedPitch(true);
        made.setStyleStrategy(QFont::NoAntialias);
        made.setKerning(false);
    } else {
        return false;
    }
    // The sign of the height is dropped and 0 means 16: -20 gives 20, 2 gives 4, 1000 gives 256.
    made.setPixelSize(d.height == 0 ? 16 : std::clamp(std::abs(d.height), 4, 256));
    // Weight 0 becomes 400, and 50 is raised to 100.
    made.setWeight(
        static_cast<QFont::Weight>(std::clamp(d.weight == 0 ? 400 : d.weight, 100, 900)));
    made.setItalic(d.italic);
    made.setUnderline(d.underline);
    made.setStrikeOut(d.strikeOut);
    *font = made;
    return true;
}

config::FontDescription DescribeFont(const QFont& font) {
    config::FontDescription d;
    // QFontInfo reports the pixels in use, where QFont::pixelSize() is -1 for a font sized in
    // points.
    d.height = QFontInfo(font).pixelSize();
    d.width = QFontMetrics(font).horizontalAdvance(QLatin1Char('M'));
    d.weight = font.weight();
    d.italic = font.italic();
    d.underline = font.underline();
    d.strikeOut = font.strikeOut();
    // The cut leaves one place of kFaceSize free. FontFromDescription reads these bytes back as
    // Latin-1.
    d.face = font.family()
                 .left(static_cast<qsizetype>(config::FontDescription::kFaceSize) - 1)
                 .toLatin1()
                 .toStdString();
    return d;
}

// Cancelling returns false and leaves chosen alone; chosen may be null.
bool ChooseFixedPitchFont(QWidget* parent, const QFont& current, QFont* chosen) {
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, current, parent, QObject::tr("Font"),
                                      QFontDialog::MonospacedFonts);
    if (!ok) return false;
    // The dialog speaks in points; cells are whole pixels, drawn as the default face
    // is, so the size is fixed in pixels here and the font drawn without smoothing.
    int pixels = QFontInfo(font).pixelSize();
    font.setPixelSize(std::max(1, pixels));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setKerning(false);
    if (chosen) *chosen = font;
    return true;
}

}  // namespace ov::terminal
