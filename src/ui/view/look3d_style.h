#pragma once
// The program's 3-D look on Qt: a proxy style that paints push buttons with the
// record's button style (bevel, text, pressed shift), gives every kind of control the
// colours of the record's colour table, and a decorator that paints a dialog's group
// frames, sunken and raised frames, drop shadows and corner studs.

#include <QPointer>
#include <QProxyStyle>
#include <functional>
#include <vector>

#include "ui/look3d.h"

class QIcon;
class QPainter;
class QWidget;

namespace ov::ui {

// Paints what the geometry routines produced.
void Paint(QPainter& painter, const PaintList& ops);

QColor ToQColor(Rgb c);
Rect ToRect(const QRect& r);

class Look3dStyle : public QProxyStyle {
    Q_OBJECT
public:
    // colours is asked whenever something is painted or polished (the record's table
    // by default); installer: the installer's buttons (style 0, depth 2, light grey).
    explicit Look3dStyle(std::function<LookColours()> colours = {}, bool installer = false);

    // Polishes every widget again after the colour table or the button style changed.
    void Refresh();

    ButtonStyle CurrentButtonStyle() const;

    void polish(QWidget* widget) override;
    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

private:
    void DrawButton(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;

    std::function<LookColours()> m_colours;
    bool m_installer;
};

// The kind of control a widget is, for the control colours.
ControlKind KindOf(const QWidget* widget);

// What a dialog paints around its controls.
struct DialogDecoration {
    std::vector<QPointer<QWidget>> raised;   // raised frames, frameWidth wide
    std::vector<QPointer<QWidget>> sunken;   // sunken frames
    std::vector<QPointer<QWidget>> shadows;  // dark grey drop shadows (OK, Cancel)
    int frameWidth = 4;
    bool studs = true;
    int groupStyle = 0;  // the group boxes' frames: 0 etched, 1 raised
};

// Paints the decoration on the dialog behind its controls; the dialog's group boxes
// get 3-D frames (their own frame is no longer drawn). The decoration stays with the
// dialog.
void DecorateDialog(QWidget* dialog, DialogDecoration decoration);

// The usual settings-dialog look: a raised frame round the fields' group, a sunken
// one round the buttons' group, shadows under the OK and Cancel buttons, the studs.
void DecorateSettingsDialog(QWidget* dialog, QWidget* fieldsGroup, QWidget* buttonsGroup,
                            std::vector<QPointer<QWidget>> shadowed);

// Moves the window so its size is centred on the screen (mode 0) or on its parent
// window (mode 1); other modes leave it where it is.
void CentreWindow(QWidget* window, int mode);

// The tool buttons' pieces (see ButtonIconOrigin and ButtonCaptionOrigin): the 32 x 32
// icon at the given row, and the caption in the painter's font at the given row; the
// installer's buttons place both by the button's height instead.
void DrawButtonIcon(QPainter& painter, const QRect& item, const QIcon& icon, int row);
void DrawButtonCaption(QPainter& painter, const QRect& item, int charWidth, const QString& text,
                       int row);
void DrawInstallerButtonPieces(QPainter& painter, const QRect& item, const QIcon& icon,
                               int charWidth, const QString& text);

// Writes text at (x, y) (the top of its line) in "Helv" bold, its character cell the
// given height in pixels; "Helv" is DejaVu Sans here.
void DrawLargeText(QPainter& painter, int x, int y, const QString& text, int height);

}  // namespace ov::ui
