#include "terminal/view/terminal_font.h"

#include <QFontDatabase>
#include <QFontDialog>

namespace ov::terminal {

namespace {

// The face is registered with the application once, so it works whether or not
// fontconfig lists the package's fonts.
QString DefaultFamily() {
    static const QString family = [] {
        if (QFontDatabase::families().contains(QLatin1String(kDefaultFontFamily)))
            return QString::fromLatin1(kDefaultFontFamily);
        int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kDefaultFontFile));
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

bool ChooseFixedPitchFont(QWidget* parent, const QFont& current, QFont* chosen) {
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, current, parent, QObject::tr("Font"),
                                      QFontDialog::MonospacedFonts);
    if (ok && chosen) *chosen = font;
    return ok;
}

}  // namespace ov::terminal
