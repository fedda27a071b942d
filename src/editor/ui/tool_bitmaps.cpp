#include "editor/ui/tool_bitmaps.h"

#include <QPainter>
#include <QPainterPath>

namespace ov::editor::ui {

namespace {

constexpr int kSize = 24;
const QColor kFace(192, 192, 192);
const QColor kShadow(128, 128, 128);
const QColor kHighlight(255, 255, 255);
const QColor kFrame(0, 0, 0);

// Glyphs are drawn on a 16 x 16 grid centred on the button.
void DrawPage(QPainter& p, QRect r, const QColor& ink) {
    QPolygon page;
    page << r.topLeft() << QPoint(r.right() - 3, r.top()) << QPoint(r.right(), r.top() + 3)
         << r.bottomRight() << r.bottomLeft();
    p.setBrush(Qt::white);
    p.setPen(ink);
    p.drawPolygon(page);
    p.drawLine(r.right() - 3, r.top(), r.right() - 3, r.top() + 3);
    p.drawLine(r.right() - 3, r.top() + 3, r.right(), r.top() + 3);
}

void DrawGlyph(QPainter& p, const QString& glyph, const QColor& ink, const QColor& accent) {
    p.setPen(ink);
    if (glyph == "New") {
        DrawPage(p, QRect(3, 1, 10, 14), ink);
    } else if (glyph == "Open") {
        p.setBrush(accent);
        QPolygon folder;
        folder << QPoint(1, 4) << QPoint(5, 4) << QPoint(6, 5) << QPoint(13, 5) << QPoint(13, 14)
               << QPoint(1, 14);
        p.drawPolygon(folder);
        p.setBrush(accent.lighter(130));
        QPolygon flap;
        flap << QPoint(3, 8) << QPoint(15, 8) << QPoint(13, 14) << QPoint(1, 14);
        p.drawPolygon(flap);
    } else if (glyph == "Save") {
        p.setBrush(accent);
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(ink);
        p.drawRect(4, 9, 7, 5);
    } else if (glyph == "Print") {
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(kFace.darker(115));
        p.drawRect(1, 6, 13, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 7, 5);
        p.setPen(accent);
        p.drawPoint(12, 8);
    } else if (glyph == "Cut") {
        p.setBrush(Qt::NoBrush);
        p.drawLine(5, 1, 9, 9);
        p.drawLine(10, 1, 6, 9);
        p.setPen(QPen(accent, 1.5));
        p.drawEllipse(2, 9, 5, 5);
        p.drawEllipse(8, 9, 5, 5);
    } else if (glyph == "Copy") {
        DrawPage(p, QRect(1, 1, 8, 10), ink);
        DrawPage(p, QRect(6, 5, 8, 10), ink);
    } else if (glyph == "Paste") {
        p.setBrush(accent);
        p.drawRect(2, 2, 10, 12);
        p.setBrush(kFace);
        p.drawRect(5, 1, 4, 2);
        DrawPage(p, QRect(7, 6, 7, 9), ink);
    } else if (glyph == "Help") {
        QFont f("DejaVu Sans");
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(accent);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "?");
    }
}

void DrawFace(QPainter& p, ButtonForm form) {
    p.fillRect(0, 0, kSize, kSize, kFace);
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, kSize - 1, kSize - 1);
    const bool down = form == ButtonForm::Down;
    p.setPen(down ? kShadow : kHighlight);
    p.drawLine(1, 1, kSize - 3, 1);
    p.drawLine(1, 1, 1, kSize - 3);
    p.setPen(down ? kFace : kShadow);
    p.drawLine(1, kSize - 2, kSize - 2, kSize - 2);
    p.drawLine(kSize - 2, 1, kSize - 2, kSize - 2);
    if (!down)
        p.drawLine(2, kSize - 3, kSize - 3, kSize - 3),
            p.drawLine(kSize - 3, 2, kSize - 3, kSize - 3);
}

}  // namespace

QPixmap ToolBitmap(const QString& glyph, ButtonForm form) {
    QPixmap pm(kSize, kSize);
    QPainter p(&pm);
    DrawFace(p, form);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int shift = form == ButtonForm::Down ? 1 : 0;
    p.translate(4 + shift, 4 + shift);
    if (form == ButtonForm::Inactive) {
        // The greyed form: an embossed glyph, highlight under shadow.
        p.save();
        p.translate(1, 1);
        DrawGlyph(p, glyph, kHighlight, kHighlight);
        p.restore();
        DrawGlyph(p, glyph, kShadow, kShadow);
    } else {
        DrawGlyph(p, glyph, kFrame,
                  glyph == "Help"  ? QColor(0, 0, 128)
                  : glyph == "Cut" ? QColor(128, 0, 0)
                                   : QColor(0, 128, 128));
    }
    return pm;
}

QPixmap ProgramIcon(const QString& name, int size) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (name == "IDI_SCRIVEL") {
        p.fillRect(2, 2, 28, 28, Qt::black);
        p.setPen(QColor(0, 255, 255));
        for (int y = 7; y < 28; y += 4) p.drawLine(6, y, y % 8 ? 25 : 20, y);
        p.setPen(QPen(QColor(255, 255, 0), 2));
        p.drawLine(18, 26, 28, 10);
    } else {
        DrawPage(p, QRect(5, 2, 21, 27), Qt::black);
        p.setPen(QColor(0, 128, 128));
        for (int y = 10; y < 27; y += 4) p.drawLine(9, y, 22, y);
    }
    p.end();
    return pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace ov::editor::ui
