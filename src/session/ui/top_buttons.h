#pragma once
// The main window's top buttons: owner-drawn, a bevelled face in the record's button
// colour with a picture above a caption, or two caption lines and no picture (the
// scroll-back list's buttons). The pictures are the program's own, drawn to scale.

#include <QAbstractButton>
#include <QColor>

namespace ov::session {

// The pictures, by the numbers the buttons name them with.
enum class TopIcon : int {
    kNone = 0,
    kReceiveArrow = 4,
    kSendArrow = 5,
    kMail = 11,
    kDisk = 12,
    kPhoneBook = 13,
    kExit = 15,
    kHelp = 20,
    kUtility = 23,
    kHangUp = 26,
    kClose = 27,
    kScript = 28,
};

// Draws icon into box (a square is best); greyed draws it in greys.
void PaintTopIcon(QPainter& painter, TopIcon icon, const QRectF& box, bool greyed = false);

// The face and text colours of button style 0..3 (custom colour, dark blue, dark red,
// olive yellow); custom is style 0's colour.
QColor ButtonFaceColour(int style, QColor custom);
QColor ButtonTextColour(int style);

class TopButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TopButton(QWidget* parent = nullptr);

    // The look: up to two pictures (the second drawn over the first) and a caption;
    // with no picture the caption's lines fill the button.
    void SetLook(TopIcon icon, TopIcon overlay, const QString& caption);
    void SetFace(QColor face, QColor text);
    TopIcon Icon() const { return m_icon; }
    TopIcon Overlay() const { return m_overlay; }

    QSize sizeHint() const override { return {64, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TopIcon m_icon = TopIcon::kNone;
    TopIcon m_overlay = TopIcon::kNone;
    QColor m_face{192, 192, 192};
    QColor m_textColour{Qt::black};
};

}  // namespace ov::session
