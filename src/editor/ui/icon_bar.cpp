#include "editor/ui/icon_bar.h"

#include <QPainter>

#include "editor/editor_strings.h"
#include "editor/ui/tool_bitmaps.h"

namespace ov::editor::ui {

namespace {

constexpr int kBorder = 1;          // cxB, cyB
constexpr int kSizeBoxHeight = 18;  // the classic size box
constexpr int kFrameHeight = 4;

struct ButtonRow {
    int id, x, command;
    const char* glyph;
};

constexpr ButtonRow kButtonRows[] = {
    {100, 5, kCmdNew, "New"},       {101, 29, kCmdOpen, "Open"},   {102, 53, kCmdSave, "Save"},
    {103, 77, kCmdPrint, "Print"},  {104, 125, kCmdCut, "Cut"},    {105, 149, kCmdCopy, "Copy"},
    {106, 173, kCmdPaste, "Paste"}, {107, 221, kCmdAbout, "Help"},
};

}  // namespace

IconButton::IconButton(IconBar* bar, int id, int command, const QString& glyph)
    : QAbstractButton(bar),
      m_bar(bar),
      m_command(command),
      m_up(ToolBitmap(glyph, ButtonForm::Up)),
      m_down(ToolBitmap(glyph, ButtonForm::Down)),
      m_inactive(ToolBitmap(glyph, ButtonForm::Inactive)) {
    setObjectName(glyph);
    setProperty("controlId", id);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(24, 24);
    setToolTip(QString::fromStdString(LoadString(command)));
    connect(this, &QAbstractButton::clicked, this, [this] {
        emit m_bar->commandRequested(m_command);
        update();
    });
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!isEnabled()) {
        p.drawPixmap(0, 0, m_inactive);
        m_drawn = "In";
        return;
    }
    // Pressed exactly while the button is held down; the click is handled on release,
    // so no state outlives it (a shared "pressed" flag would leave every button drawn
    // pressed after a press that was dragged off and released elsewhere).
    const bool pressed = isDown();
    p.drawPixmap(0, 0, pressed ? m_down : m_up);
    m_drawn = pressed ? "Dn" : "Up";
}

IconBar::IconBar(QWidget* parent) : QWidget(parent) {
    setObjectName("IconBarClass");
    setFixedHeight(BarHeight());
    setAutoFillBackground(false);
    for (const auto& row : kButtonRows) {
        auto* b = new IconButton(this, row.id, row.command, row.glyph);
        b->move(row.x, kBorder);
        m_buttons.push_back(b);
    }
}

int IconBar::BarHeight() { return kSizeBoxHeight + 3 * kFrameHeight - kBorder; }

IconButton* IconBar::ButtonFor(int command) const {
    for (auto* b : m_buttons)
        if (b->Command() == command) return b;
    return nullptr;
}

void IconBar::SetCommandEnabled(int command, bool enabled) {
    if (auto* b = ButtonFor(command); b && b->isEnabled() != enabled) b->setEnabled(enabled);
}

void IconBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor face(192, 192, 192);
    p.fillRect(rect(), face);
    // Button-face strips on the left and top, a frame-coloured line along the bottom.
    p.setPen(Qt::black);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

}  // namespace ov::editor::ui
