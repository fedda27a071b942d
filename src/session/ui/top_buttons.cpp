/*
 * Draws a set of pictures and the buttons that show them. TopButton keeps a picture, an overlay, a
 * caption and two colours; paintEvent lays down the face and bevel, then calls PaintTopIcon for
 * picture and overlay, and adds the caption last. PaintTopIcon scales a 32-unit grid into the
 * given box and picks one drawing function, which builds its picture from back to front. An Ink
 * goes along with each picture and turns its colours grey when the button is disabled.
 */
#include "session/ui/top_buttons.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace ov::session {

namespace {

// Every picture is drawn on a 32 x 32 grid with the same pen: a dark outline two units
// wide, flat fills, no gradients, so the set reads as one at any size.
struct Ink {
    bool greyed;
    QColor Fill(QColor c) const {
        if (!greyed) return c;
        // Maps any brightness into 150 to 235: black gives 150 and white 150 + 255 / 3 = 235. The
        // greyed outline at 120 stays darker than every fill.
        int g = 150 + qGray(c.rgb()) / 3;
        return QColor(g, g, g);
    }
    QPen Outline() const {
        return QPen(greyed ? QColor(120, 120, 120) : QColor(20, 20, 20), 2.0, Qt::SolidLine,
                    Qt::RoundCap, Qt::RoundJoin);
    }
};

void Shape(QPainter& p, const Ink& ink, const QPainterPath& path, QColor fill) {
    p.setPen(ink.Outline());
    p.setBrush(ink.Fill(fill));
    p.drawPath(path);
}

QPainterPath Rect(qreal x, qreal y, qreal w, qreal h, qreal r = 0) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath Poly(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

void Line(QPainter& p, const Ink& ink, QPointF a, QPointF b, qreal width = 2.0) {
    QPen pen = ink.Outline();
    pen.setWidthF(width);
    p.setPen(pen);
    p.drawLine(a, b);
}

void PhoneBook(QPainter& p, const Ink& ink) {
    Shape(p, ink, Rect(7, 3, 20, 26, 2), QColor(170, 40, 40));
    Shape(p, ink, Rect(10, 6, 14, 8), QColor(250, 245, 220));
    for (qreal y : {8.5, 11.5}) Line(p, ink, {12, y}, {22, y}, 1.2);
    for (qreal y : {17.0, 21.0, 25.0}) Line(p, ink, {5, y}, {9, y});
    // A handset on the cover.
    QPainterPath handset;
    handset.moveTo(12, 22);
    handset.cubicTo(14, 18, 20, 18, 22, 22);
    // The curve is left open: the fill closes it with a straight edge, but the outline follows
    // only the curve.
    Shape(p, ink, handset, QColor(250, 245, 220));
}

void Disk(QPainter& p, const Ink& ink) {
    Shape(p, ink, Poly({{4, 6}, {25, 6}, {29, 10}, {29, 29}, {4, 29}}), QColor(60, 60, 140));
    Shape(p, ink, Rect(9, 6, 14, 8), QColor(200, 200, 210));
    Shape(p, ink, Rect(8, 19, 17, 10), QColor(250, 250, 250));
}

// The two arrows mirror each other between y = 1 and 19, leaving the lower part of the grid free,
// so a picture underneath still shows there.
void Arrow(QPainter& p, const Ink& ink, bool down) {
    QColor green(40, 170, 60);
    if (down)
        Shape(p, ink, Poly({{12, 1}, {20, 1}, {20, 10}, {25, 10}, {16, 19}, {7, 10}, {12, 10}}),
              green);
    else
        Shape(p, ink, Poly({{16, 1}, {25, 10}, {20, 10}, {20, 19}, {12, 19}, {12, 10}, {7, 10}}),
              QColor(220, 120, 30));
}

void Mail(QPainter& p, const Ink& ink) {
    Shape(p, ink, Rect(3, 8, 26, 18, 1), QColor(250, 245, 220));
    QPainterPath flap;
    flap.moveTo(3, 8);
    flap.lineTo(16, 19);
    flap.lineTo(29, 8);
    // drawPath would otherwise fill the open flap with the brush that Shape left behind; only its
    // two lines are wanted.
    p.setBrush(Qt::NoBrush);
    p.setPen(ink.Outline());
    p.drawPath(flap);
    Shape(p, ink, Rect(22, 10, 5, 5), QColor(200, 40, 40));
}

void Utility(QPainter& p, const Ink& ink) {
    // A spanner across the box.
    p.save();
    // From here the coordinates are relative to the grid's centre and turned by 45 degrees, until
    // restore.
    p.translate(16, 16);
    p.rotate(45);
    QPainterPath spanner;
    spanner.addRoundedRect(QRectF(-3, -6, 6, 20), 2, 2);
    spanner.addEllipse(QPointF(0, -9), 7, 7);
    // simplified merges handle and head into one outline; without it their edges would cross
    // inside the spanner.
    Shape(p, ink, spanner.simplified(), QColor(170, 175, 185));
    Shape(p, ink, Rect(-2.5, -17, 5, 8), QColor(192, 192, 192));
    p.restore();
}

void Script(QPainter& p, const Ink& ink) {
    Shape(p, ink, Poly({{7, 3}, {21, 3}, {27, 9}, {27, 29}, {7, 29}}), QColor(250, 250, 250));
    Shape(p, ink, Poly({{21, 3}, {21, 9}, {27, 9}}), QColor(210, 210, 210));
    for (qreal y : {13.0, 17.0, 21.0, 25.0}) Line(p, ink, {11, y}, {y == 25.0 ? 18 : 23.0, y}, 1.4);
    Shape(p, ink, Poly({{2, 18}, {7, 14}, {7, 22}}), QColor(40, 110, 200));
}

void Help(QPainter& p, const Ink& ink) {
    QPainterPath circle;
    circle.addEllipse(QPointF(16, 16), 13, 13);
    Shape(p, ink, circle, QColor(250, 220, 40));
    QFont f("DejaVu Sans");
    // In grid units: the painter's scale applies to the text too.
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink.Fill(QColor(20, 20, 120)));
    p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, "?");
}

void HangUp(QPainter& p, const Ink& ink) {
    Shape(p, ink, Rect(4, 19, 24, 10, 2), QColor(60, 60, 60));
    QPainterPath handset;
    handset.moveTo(3, 13);
    handset.cubicTo(8, 4, 24, 4, 29, 13);
    handset.lineTo(24, 16);
    handset.cubicTo(20, 11, 12, 11, 8, 16);
    handset.closeSubpath();
    Shape(p, ink, handset, QColor(200, 40, 40));
    Shape(p, ink, Rect(13, 22, 6, 4), QColor(220, 220, 220));
}

void Exit(QPainter& p, const Ink& ink) {
    Shape(p, ink, Rect(6, 3, 16, 26), QColor(150, 100, 50));
    Shape(p, ink, Poly({{6, 3}, {17, 7}, {17, 31}, {6, 29}}), QColor(110, 70, 35));
    Shape(p, ink, Poly({{19, 13}, {25, 13}, {25, 10}, {31, 16}, {25, 22}, {25, 19}, {19, 19}}),
          QColor(40, 170, 60));
}

void Close(QPainter& p, const Ink& ink) {
    QPainterPath circle;
    circle.addEllipse(QPointF(16, 16), 13, 13);
    Shape(p, ink, circle, QColor(200, 40, 40));
    Line(p, ink, {11, 11}, {21, 21}, 3.5);
    Line(p, ink, {21, 11}, {11, 21}, 3.5);
    // White strokes 2 wide over the dark ones 3.5 wide leave a dark rim of 0.75 on each side;
    // drawn the other way round, the white would vanish.
    QPen white(ink.Fill(Qt::white), 2.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(white);
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
}

}  // namespace

void PaintTopIcon(QPainter& painter, TopIcon icon, const QRectF& box, bool greyed) {
    if (icon == TopIcon::kNone) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture stays square and centred: a box of 60 x 40 gives a side of 40, a scale of 1.25
    // and 10 units free on the left and right.
    qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 32.0, side / 32.0);
    Ink ink{greyed};
    switch (icon) {
        case TopIcon::kPhoneBook:
            PhoneBook(painter, ink);
            break;
        case TopIcon::kDisk:
            Disk(painter, ink);
            break;
        case TopIcon::kReceiveArrow:
            Arrow(painter, ink, true);
            break;
        case TopIcon::kSendArrow:
            Arrow(painter, ink, false);
            break;
        case TopIcon::kMail:
            Mail(painter, ink);
            break;
        case TopIcon::kUtility:
            Utility(painter, ink);
            break;
        case TopIcon::kScript:
            Script(painter, ink);
            break;
        case TopIcon::kHelp:
            Help(painter, ink);
            break;
        case TopIcon::kHangUp:
            HangUp(painter, ink);
            break;
        case TopIcon::kExit:
            Exit(painter, ink);
            break;
        case TopIcon::kClose:
            Close(painter, ink);
            break;
        case TopIcon::kNone:
            break;
    }
    // Brings back the caller's font, pen and transform; TopButton draws its caption with the font
    // set before the pictures, and Help changes it.
    painter.restore();
}

QColor ButtonFaceColour(int style, QColor custom) {
    switch (style) {
        case 1:
            return {0, 0, 80};
        case 2:
            return {190, 0, 0};
        case 3:
            return {190, 190, 10};
        default:
            return custom;
    }
}

// Only style 1, the dark blue face, gets light text; a custom face gets black.
QColor ButtonTextColour(int style) { return style == 1 ? QColor(192, 192, 192) : Qt::black; }

TopButton::TopButton(QWidget* parent) : QAbstractButton(parent) {
    // A click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumWidth(1);  // the panel never holds the window wider than the screen
}

void TopButton::SetLook(TopIcon icon, TopIcon overlay, const QString& caption) {
    m_icon = icon;
    m_overlay = overlay;
    setText(caption);
    update();
}

void TopButton::SetFace(QColor face, QColor text) {
    m_face = face;
    m_textColour = text;
    update();
}

void TopButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect().adjusted(1, 1, -1, -1);
    bool down = isDown();
    p.fillRect(rect(), QColor(192, 192, 192));
    p.fillRect(r, m_face);
    // A bevel two pixels deep: light above and left, dark below and right; pressed
    // swaps them and moves the face's contents by a pixel.
    QColor light = m_face.lighter(160), dark = m_face.darker(220);
    // lighter scales the brightness, so a black face would stay black and lose its bevel; very
    // dark faces get a fixed light edge.
    if (m_face.value() < 60) light = QColor(120, 120, 170);
    for (int i = 0; i < 2; ++i) {
        QRect b = r.adjusted(i, i, -i, -i);
        p.setPen(down ? dark : light);
        p.drawLine(b.topLeft(), b.topRight());
        p.drawLine(b.topLeft(), b.bottomLeft());
        p.setPen(down ? light : dark);
        p.drawLine(b.bottomLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomRight());
    }
    p.setPen(Qt::black);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence the -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Four pixels in from the widget's edge: one for the black border, two for the bevel and one
    // spare.
    QRect inner = r.adjusted(3, 3, -3, -3).translated(down ? 1 : 0, down ? 1 : 0);
    bool greyed = !isEnabled();
    QFont font("DejaVu Sans");
    // A fifth of the height, within limits: 60 gives 12, 30 gives 9 and 100 gives 13.
    font.setPixelSize(std::clamp(inner.height() / 5, 9, 13));
    font.setBold(true);
    p.setFont(font);
    QColor text = greyed ? (m_face.value() < 120 ? QColor(110, 110, 140) : QColor(128, 128, 128))
                         : m_textColour;
    p.setPen(text);
    if (m_icon == TopIcon::kNone) {
        // Without a picture the caption takes the whole face, and the overlay is not drawn.
        p.drawText(inner, Qt::AlignCenter, this->text());
        return;
    }
    int captionHeight = this->text().isEmpty() ? 0 : QFontMetrics(font).height();
    QRectF iconBox(inner.left(), inner.top(), inner.width(), inner.height() - captionHeight);
    PaintTopIcon(p, m_icon, iconBox, greyed);
    PaintTopIcon(p, m_overlay, iconBox, greyed);
    if (captionHeight > 0) {
        p.setPen(text);
        // bottom() is top + height - 1, so the + 1 puts the caption right below the icon box: with
        // a height of 60 and a caption of 15 it starts at 59 - 15 + 1 = 45.
        p.drawText(
            QRect(inner.left(), inner.bottom() - captionHeight + 1, inner.width(), captionHeight),
            Qt::AlignCenter, this->text());
    }
}

}  // namespace ov::session
