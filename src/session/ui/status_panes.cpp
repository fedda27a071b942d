/*
 * Paints a row of four framed text panes, or one black script pane laid over the whole row. The
 * setters only store text and ask for a repaint; paintEvent reads the stored strings and the
 * script flag and draws everything. Pane texts set while the script pane shows are kept, and
 * appear once it is hidden.
 */
#include "session/ui/status_panes.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace ov::session {

namespace {

const QColor kPanel(192, 192, 192);
const QColor kShadow(127, 127, 127);
const QColor kScriptText(0, 255, 255);
constexpr int kFrameInset = 3;
constexpr int kTextTop = 6;
constexpr int kMinTextX = 9;

// Two grey lines on the top and left, two white ones on the bottom and right.
void DrawSunkenFrame(QPainter& p, QRect r) {
    r.adjust(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
    for (int i = 0; i < 2; ++i) {
        QRect f = r.adjusted(i, i, -i, -i);
        p.setPen(kShadow);
        p.drawLine(f.topLeft(), f.topRight());
        p.drawLine(f.topLeft(), f.bottomLeft());
        p.setPen(Qt::white);
        p.drawLine(f.bottomLeft(), f.bottomRight());
        p.drawLine(f.topRight(), f.bottomRight());
    }
}

}  // namespace

StatusPaneRow::StatusPaneRow(QWidget* parent) : QWidget(parent) {
    setObjectName("statusPanes");
    // paintEvent fills the whole widget in both of its branches, so Qt need not erase the
    // background first; a branch that left pixels unpainted would show garbage.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StatusPaneRow::sizeHint() const { return {640, fontMetrics().height() + 2 * kTextTop}; }

void StatusPaneRow::Set(Pane pane, const std::string& text) {
    QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (m_texts[pane] == t) return;
    m_texts[pane] = t;
    // No repaint under the script pane: HideScriptPane repaints the whole row and picks up the new
    // text.
    if (!m_scriptShown) update(PaneRect(pane));
}

void StatusPaneRow::ShowScriptPane(const std::string& text) {
    QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (m_scriptShown && m_script == t) return;
    m_scriptShown = true;
    m_script = t;
    update();
}

void StatusPaneRow::HideScriptPane() {
    m_scriptShown = false;
    update();
}

void StatusPaneRow::InvalidateIcon() {
    if (QWidget* top = window()) top->update();
}

QRect StatusPaneRow::PaneRect(Pane pane) const {
    const int w = width();
    // Neighbours share an edge, so rounding leaves no gap: a width of 640 gives 0, 160, 320, 400
    // and 640.
    const int edges[kPaneCount + 1] = {0, w / 4, w / 2, w / 2 + w / 8, w};
    return QRect(edges[pane], 0, edges[pane + 1] - edges[pane], height());
}

void StatusPaneRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int charWidth = std::max(1, fontMetrics().averageCharWidth());
    const int baseline = kTextTop + fontMetrics().ascent();
    if (m_scriptShown) {
        p.fillRect(rect(), Qt::black);
        DrawSunkenFrame(p, rect());
        p.setPen(kScriptText);
        p.drawText(1 + kFrameInset + 2, 4 + fontMetrics().ascent(), m_script);
        return;
    }
    p.fillRect(rect(), kPanel);
    for (int i = 0; i < kPaneCount; ++i) {
        QRect r = PaneRect(static_cast<Pane>(i));
        DrawSunkenFrame(p, r);
        const QString& text = m_texts[static_cast<size_t>(i)];
        // Centres by average character width: ten characters of 8 pixels in a 160-pixel pane start
        // at 80 - 40 = 40. Texts under three characters count as 18 wide, and kMinTextX keeps long
        // ones off the frame.
        const int half = text.size() < 3 ? 9 : static_cast<int>(text.size() / 2);
        const int x = std::max(kMinTextX, r.width() / 2 - half * charWidth);
        p.setClipRect(r.adjusted(kFrameInset + 2, 0, -kFrameInset - 2, 0));
        p.setPen(Qt::black);
        p.drawText(r.left() + x, baseline, text);
        p.setClipping(false);
    }
}

}  // namespace ov::session
