#include "editor/ui/status_bar.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include "editor/editor_strings.h"
#include "editor/ui/oem_font.h"

namespace ov::editor::ui {

namespace {

constexpr const char* kIndicatorTexts[kToggleKeyCount] = {"EXT", "CAPS", "NUM", "SCRL", "OVR"};

const QColor kScrollBarColour(192, 192, 192);
const QColor kFaceColour(192, 192, 192);
const QColor kShadowColour(128, 128, 128);
const QColor kHighlightColour(255, 255, 255);

}  // namespace

StatusBar::StatusBar(KeyStates* keys, QWidget* parent)
    : QWidget(parent), m_keys(keys), m_font(OemFixedFont()) {
    setObjectName("StatBarClass");
    QFontMetrics fm(m_font);
    m_h = fm.height() + fm.leading();
    m_w = fm.maxWidth();
    setFixedHeight(BarHeight());
    m_message = QString::fromStdString(LoadString(kStrReady));
    RefreshIndicators();
}

void StatusBar::ShowString(int id) { ShowMessage(QString::fromStdString(LoadString(id))); }

void StatusBar::ShowMessage(const QString& text) {
    if (text == m_message) return;
    m_message = text;
    // Only the message pane: the indicators are read again on a full repaint.
    update(MessageTextRect().adjusted(-1, -1, 1, 1));
}

void StatusBar::RefreshIndicators() {
    for (int k = 0; k < kToggleKeyCount; ++k)
        m_shown[k] = m_keys && m_keys->IsOn(static_cast<ToggleKey>(k));
    update();
}

QString StatusBar::IndicatorText(int k) const {
    return k >= 0 && k < kToggleKeyCount && m_shown[k] ? kIndicatorTexts[k] : "";
}

QRect StatusBar::MessageTextRect() const {
    const int b = kBorder;
    return QRect(QPoint(9 * b, 4 * b), QPoint(9 * b + 25 * m_w - b - 1, height() - 3 * b - 1));
}

QRect StatusBar::IndicatorTextRect(int k) const {
    const int b = kBorder;
    const int messageStep = 9 * b + 25 * m_w, indicatorStep = 9 * b + 3 * m_w;
    int x = 9 * b + messageStep + k * indicatorStep;
    return QRect(QPoint(x, 4 * b), QPoint(x + 3 * m_w - b - 1, height() - 3 * b - 1));
}

void StatusBar::paintEvent(QPaintEvent* event) {
    // A repaint of more than the message pane (exposure, resize) reads the keys again.
    if (!MessageTextRect().adjusted(-1, -1, 1, 1).contains(event->rect())) {
        for (int k = 0; k < kToggleKeyCount; ++k)
            m_shown[k] = m_keys && m_keys->IsOn(static_cast<ToggleKey>(k));
    }
    QPainter p(this);
    p.fillRect(rect(), kScrollBarColour);
    auto sunken = [&](const QRect& text) {
        QRect r = text.adjusted(-1, -1, 1, 1);
        p.setPen(kShadowColour);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(kHighlightColour);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    p.setPen(palette().color(QPalette::WindowText));
    p.drawLine(0, 0, width() - 1, 0);
    p.setFont(m_font);
    auto text = [&](const QRect& r, const QString& s) {
        sunken(r);
        p.fillRect(r, kFaceColour);
        p.setPen(Qt::black);
        p.setClipRect(r);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, s);
        p.setClipping(false);
    };
    text(MessageTextRect(), m_message);
    for (int k = 0; k < kToggleKeyCount; ++k) text(IndicatorTextRect(k), IndicatorText(k));
}

}  // namespace ov::editor::ui
