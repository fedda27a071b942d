/*
 * Gives the widgets their colours and paints the raised, sunken and shadowed look. Look3dStyle
 * sits on top of Fusion, sets palettes from the current colours and draws push buttons itself.
 * DecorateDialog marks a dialog with a property and installs a Decorator, which paints frames,
 * shadows and studs on the dialog's own surface; the style reads the same property and leaves the
 * group boxes' frames to it. Shapes are computed elsewhere as PaintLists, and Paint turns them
 * into QPainter calls.
 */
#include "ui/view/look3d_style.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <algorithm>

#include "config/parameter_record.h"

namespace ov::ui {

namespace {

constexpr const char* kDecoratedProperty = "ov3dDecorated";
constexpr const char* kLargeTextFace = "Helv";

// The right and bottom edges are one past the last pixel: a 100 by 30 child at (10, 20) gives {10,
// 20, 110, 50}. The dialog must be an ancestor of the child, as mapTo requires.
Rect Mapped(const QWidget* child, const QWidget* dialog) {
    const QPoint at = child->mapTo(dialog, QPoint(0, 0));
    return {at.x(), at.y(), at.x() + child->width(), at.y() + child->height()};
}

// A window without the property gives an invalid value, which reads as false.
bool InDecoratedWindow(const QWidget* widget) {
    return widget && widget->window() && widget->window()->property(kDecoratedProperty).toBool();
}

// An event filter that paints a dialog's decoration. It is a child of the dialog and is deleted
// with it. The widgets to frame are held as QPointers, so one deleted earlier is skipped.
class Decorator : public QObject {
public:
    Decorator(QWidget* dialog, DialogDecoration decoration)
        : QObject(dialog), m_dialog(dialog), m_decoration(std::move(decoration)) {}

    // Painting is allowed here because the dialog is handling its own Paint event. Returning false
    // lets that event go on to the dialog, and child widgets are drawn afterwards on top of the
    // decoration.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog && event->type() == QEvent::Paint) PaintDecoration();
        return false;
    }

private:
    void PaintDecoration() {
        QPainter painter(m_dialog);
        const DialogDecoration& d = m_decoration;
        for (const QPointer<QWidget>& w : d.raised)
            if (w && w->isVisible()) Paint(painter, RaisedFrame(Mapped(w, m_dialog), d.frameWidth));
        for (const QPointer<QWidget>& w : d.sunken)
            if (w && w->isVisible()) Paint(painter, SunkenFrame(Mapped(w, m_dialog), d.frameWidth));
        for (const QPointer<QWidget>& w : d.shadows)
            if (w && w->isVisible()) Paint(painter, DropShadow(Mapped(w, m_dialog), kDarkGrey));
        // The search goes through nested children too. The box's font is set first because Paint
        // measures and draws the caption in the painter's current font.
        for (QGroupBox* box : m_dialog->findChildren<QGroupBox*>()) {
            if (!box->isVisible()) continue;
            painter.setFont(box->font());
            // The "&" only marks the shortcut letter, so "&Port" is painted as "Port". title()
            // returns a copy, and the box keeps its own text.
            Paint(painter, GroupFrame(Mapped(box, m_dialog), d.groupStyle,
                                      box->title().remove(QLatin1Char('&')).toStdString()));
        }
        if (d.studs) Paint(painter, CornerStuds(ToRect(m_dialog->rect())));
    }

    QWidget* m_dialog;
    DialogDecoration m_decoration;
};

// These roles pair with the background roles set in polish(QWidget*): Text goes with Base and
// ButtonText with Button.
QPalette::ColorRole TextRoleOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
        case ControlKind::List:
        case ControlKind::MessageBox:
            return QPalette::Text;
        case ControlKind::Button:
            return QPalette::ButtonText;
        default:
            return QPalette::WindowText;
    }
}

}  // namespace

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// QRect::right() is the last pixel inside, while Rect's right edge lies one past it. A width of 80
// from 0 therefore gives 80 here, where right() would give 79.
Rect ToRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// An operation without text fills its rectangle; one with text draws it from its origin, in the
// painter's current font. Antialiasing is off so that one-pixel edges stay sharp. The painter's
// state is restored at the end.
void Paint(QPainter& painter, const PaintList& ops) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const PaintOp& op : ops) {
        if (op.text.empty()) {
            painter.fillRect(QRect(op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height()),
                             ToQColor(op.colour));
            continue;
        }
        const QString text = QString::fromStdString(op.text);
        const QFontMetrics fm = painter.fontMetrics();
        const QRect box(op.origin.x, op.origin.y, fm.horizontalAdvance(text), fm.height());
        if (op.opaque) painter.fillRect(box, ToQColor(op.background));
        painter.setPen(ToQColor(op.colour));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    painter.restore();
}

// The control classes are tested before the window flag, so a label shown as its own window still
// counts as Static. MessageBox is not among the results: a message box is a window and gives
// Dialog. A null widget fails each cast and ends as Other.
ControlKind KindOf(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return ControlKind::Edit;
    if (qobject_cast<const QPushButton*>(w)) return ControlKind::Button;
    if (qobject_cast<const QScrollBar*>(w)) return ControlKind::ScrollBar;
    if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w))
        return ControlKind::List;
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) ||
        qobject_cast<const QRadioButton*>(w) || qobject_cast<const QGroupBox*>(w))
        return ControlKind::Static;
    if (w && w->isWindow()) return ControlKind::Dialog;
    return ControlKind::Other;
}

// Without a colour function the record is read anew at each call, so changed colours are picked up
// by the next Refresh.
Look3dStyle::Look3dStyle(std::function<LookColours()> colours, bool installer)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
      m_colours(colours ? std::move(colours) : [] { return ColoursFromRecord(config::Prm()); }),
      m_installer(installer) {}

ButtonStyle Look3dStyle::CurrentButtonStyle() const {
    if (m_installer) return InstallerButtonStyle();
    const LookColours c = m_colours();
    return StyleOf(c.buttonStyle, c.buttons);
}

// The application palette alone is not enough: polish gives widgets palettes of their own, and
// roles set there no longer follow the application's. Each widget using this style is therefore
// polished again and repainted.
void Look3dStyle::Refresh() {
    QPalette palette = QApplication::palette();
    polish(palette);
    QApplication::setPalette(palette);
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->style() != this) continue;
        polish(w);
        w->update();
    }
}

// The base style goes first, so that the roles set here are the ones that last.
void Look3dStyle::polish(QPalette& palette) {
    QProxyStyle::polish(palette);
    const LookColours c = m_colours();
    const ControlColourAnswer dialog = ControlColours(c, ControlKind::Dialog);
    palette.setColor(QPalette::Window, ToQColor(dialog.brush));
    const ButtonStyle button = CurrentButtonStyle();
    palette.setColor(QPalette::Button, ToQColor(button.face));
    palette.setColor(QPalette::ButtonText, ToQColor(button.text));
}

void Look3dStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    const ControlKind kind = KindOf(widget);
    if (kind == ControlKind::Other) return;
    const LookColours c = m_colours();
    ControlColourAnswer answer = ControlColours(c, kind);
    // The installer's buttons have fixed colours that replace those from the colour function.
    if (m_installer && kind == ControlKind::Button) {
        const ButtonStyle s = InstallerButtonStyle();
        answer.brush = s.face;
        answer.text = s.text;
    }
    // Starting from the widget's present palette keeps the roles that are not set below.
    QPalette p = widget->palette();
    const QColor brush = ToQColor(answer.brush);
    switch (kind) {
        case ControlKind::Edit:
        case ControlKind::List:
        case ControlKind::MessageBox:
        case ControlKind::ScrollBar:
            p.setColor(QPalette::Base, brush);
            break;
        case ControlKind::Button:
            p.setColor(QPalette::Button, brush);
            break;
        default:
            p.setColor(QPalette::Window, brush);
            break;
    }
    // The text colour is optional; without one the palette keeps the colour it had.
    if (answer.text) p.setColor(TextRoleOf(kind), ToQColor(*answer.text));
    widget->setPalette(p);
}

void Look3dStyle::DrawButton(const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // State_On makes a checked toggle button look pressed as well.
    const bool pressed = (option->state & (State_Sunken | State_On)) != 0;
    const Rect item = ToRect(option->rect);
    Paint(*painter, ButtonBevel(item, CurrentButtonStyle(), pressed));
    // The bevel needs only the rectangle and the state; the text needs the button option, so any
    // other option ends here.
    if (!button) return;
    const Rect t = ButtonTextRect(item, pressed);
    const QRect textRect(t.left, t.top, t.Width(), t.Height());
    painter->save();
    if (widget) painter->setFont(widget->font());
    // A button that cannot be pressed shows its text grey, the face unchanged.
    const bool enabled = (option->state & State_Enabled) != 0;
    painter->setPen(enabled ? ToQColor(CurrentButtonStyle().text) : ToQColor(kGrey127));
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    painter->drawText(textRect, flags, button->text);
    if (option->state & State_HasFocus) {
        // Round the text, or the middle half of the button when it has none.
        QRect focus = painter->fontMetrics().boundingRect(textRect, flags, button->text);
        // A button of 80 by 24 at (0, 0) without text gets the focus rectangle (20, 6) with size
        // 40 by 12, before it is widened by one pixel on each side.
        if (button->text.isEmpty())
            focus = QRect(textRect.left() + textRect.width() / 4,
                          textRect.top() + textRect.height() / 4, textRect.width() / 2,
                          textRect.height() / 2);
        QStyleOptionFocusRect f;
        // The assignment takes over the common part, such as state and palette, and the rectangle
        // with it, so f.rect must be set afterwards.
        f.QStyleOption::operator=(*option);
        f.rect = focus.adjusted(-1, 0, 1, 0);
        QProxyStyle::drawPrimitive(PE_FrameFocusRect, &f, painter, widget);
    }
    painter->restore();
}

// The base style would split a push button into bevel, label and focus frame; DrawButton does all
// three at once.
void Look3dStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == CE_PushButton) return DrawButton(option, painter, widget);
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Leaving out the base call drops the group box's title too, which is why PaintDecoration passes
// the title to GroupFrame.
void Look3dStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    // A decorated dialog paints its group boxes' frames itself, round the box's edges.
    if (control == CC_GroupBox && InDecoratedWindow(widget)) return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// The dialog owns the new Decorator. Call this once for each dialog: a second call adds another
// filter, and both would paint.
void DecorateDialog(QWidget* dialog, DialogDecoration decoration) {
    dialog->setProperty(kDecoratedProperty, true);
    dialog->installEventFilter(new Decorator(dialog, std::move(decoration)));
    dialog->update();
}

// Either group may be null and then gets no frame. Frame width, studs and group style stay at the
// defaults of DialogDecoration.
void DecorateSettingsDialog(QWidget* dialog, QWidget* fieldsGroup, QWidget* buttonsGroup,
                            std::vector<QPointer<QWidget>> shadowed) {
    DialogDecoration d;
    if (fieldsGroup) d.raised.emplace_back(fieldsGroup);
    if (buttonsGroup) d.sunken.emplace_back(buttonsGroup);
    d.shadows = std::move(shadowed);
    DecorateDialog(dialog, std::move(d));
}

// Mode 0 centres on the screen and mode 1 on the parent's window. The window's current size is
// used, so it should have its final size before the call. Without a screen, a parent or a
// resulting position the window stays where it is.
void CentreWindow(QWidget* window, int mode) {
    QPoint centre;
    if (mode == 0) {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect s = screen->geometry();
        centre = QPoint(s.width() / 2, s.height() / 2);
    } else if (mode == 1) {
        // The parent may be a control inside a window, so its top-level window is taken.
        QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (!parent) return;
        centre = parent->frameGeometry().center();
    }
    const std::optional<Point> at =
        CentredPosition(mode, {centre.x(), centre.y()}, window->width(), window->height());
    if (at) window->move(at->x, at->y);
}

namespace {
// drawText places the baseline at the given point, so the ascent is added to make at the top left
// corner: y 10 with an ascent of 12 draws at 22.
void CaptionAt(QPainter& painter, Point at, const QString& text) {
    painter.drawText(QPoint(at.x, at.y + painter.fontMetrics().ascent()), text);
}
}  // namespace

void DrawButtonIcon(QPainter& painter, const QRect& item, const QIcon& icon, int row) {
    const Point at = ButtonIconOrigin(ToRect(item), row);
    icon.paint(&painter, QRect(at.x, at.y, 32, 32));
}

// The position is worked out from charWidth and the number of characters, not from the measured
// text, so charWidth should suit the painter's font.
void DrawButtonCaption(QPainter& painter, const QRect& item, int charWidth, const QString& text,
                       int row) {
    CaptionAt(painter,
              ButtonCaptionOrigin(ToRect(item), charWidth, static_cast<size_t>(text.size()), row),
              text);
}

void DrawInstallerButtonPieces(QPainter& painter, const QRect& item, const QIcon& icon,
                               int charWidth, const QString& text) {
    const Point at = InstallerIconOrigin(ToRect(item));
    icon.paint(&painter, QRect(at.x, at.y, 32, 32));
    CaptionAt(painter,
              InstallerCaptionOrigin(ToRect(item), charWidth, static_cast<size_t>(text.size())),
              text);
}

void DrawLargeText(QPainter& painter, int x, int y, const QString& text, int height) {
    // Qt uses the substitute when the named face is not installed.
    QFont::insertSubstitution(QString::fromLatin1(kLargeTextFace), QStringLiteral("DejaVu Sans"));
    QFont font(QString::fromLatin1(kLargeTextFace));
    font.setBold(true);
    font.setPixelSize(height);
    font.setStyleStrategy(QFont::PreferQuality);
    // The height is the whole character cell, descenders included, as a font height
    // is for the platform's fonts; the face's em is smaller than its cell.
    const int cell = QFontMetrics(font).height();
    // The size is scaled down by the ratio of the two: a height of 20 with a cell of 24 gives 400
    // / 24 = 16. The lower bound of 1 matters because a pixel size of 0 is not valid.
    if (cell > height) font.setPixelSize(std::max(1, height * height / cell));
    painter.save();
    painter.setFont(font);
    // The metrics are taken again because the size may have changed above; y is the top of the
    // character cell.
    painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), text);
    painter.restore();
}

}  // namespace ov::ui
