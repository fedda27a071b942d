#pragma once
// The program's 3-D look as pixel geometry: bevelled buttons, sunken and raised
// frames, drop shadows, etched group frames and corner studs. Each routine gives the
// solid rectangles (and caption texts) to paint, so the look is the same on any
// painter and can be checked pixel by pixel. Rectangles are half-open: a rectangle
// {left, top, right, bottom} covers the pixels left <= x < right, top <= y < bottom.
// Lines follow the usual raster rule of a polyline: every pixel from one corner to the
// next, the very last point excluded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_record.h"

namespace ov::ui {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGrey127{127, 127, 127};
inline constexpr Rgb kLightGrey{192, 192, 192};
inline constexpr Rgb kDarkGrey{128, 128, 128};  // the shadow brush the dialogs pass
inline constexpr Rgb kCaptionBlue{0, 0, 127};
inline constexpr Rgb kEditText{0, 255, 255};  // edit fields: cyan whatever the colours

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(Rect, Rect) = default;
};

struct Point {
    int x = 0, y = 0;
    friend bool operator==(Point, Point) = default;
};

// One thing to paint: a solid rectangle, or a text at an origin (top-left of its line).
struct PaintOp {
    Rect rect;
    Rgb colour;
    std::string text;  // empty: a rectangle
    Point origin;
    bool opaque = false;  // the text's background filled with background
    Rgb background;
};
using PaintList = std::vector<PaintOp>;

// The colours and depth of a button style.
struct ButtonStyle {
    Rgb face;
    Rgb text;
    int depth = 2;
    Rgb light;
    Rgb dark;
};
inline constexpr int kButtonStyleCount = 4;
// Style 0..3 (others as 0); style 0's face is the record's buttons colour.
ButtonStyle StyleOf(int style, Rgb buttonsColour);
// The installer's buttons: the style-0 colours and depth 2 on a light grey face.
ButtonStyle InstallerButtonStyle();

// Frames width pixels wide just outside the control rectangle: sunken has grey 127 on
// the top and left and white on the bottom and right, raised the other way round.
PaintList SunkenFrame(Rect control, int width);
PaintList RaisedFrame(Rect control, int width);
// A shadow 6 pixels deep below and right of the control, 5 pixels in from its corner.
PaintList DropShadow(Rect control, Rgb brush);
// The four studs, 6 pixels in from the corners of the client rectangle.
PaintList CornerStuds(Rect client);
// A group box as a 3-D frame: style 0 etched, 1 raised; caption at most 35 characters
// (the box's own text), written three times (blue on light grey, white, black).
PaintList GroupFrame(Rect control, int style, std::string_view caption);

// A push button's face and bevel on the item rectangle: a black outline round the
// face, then depth bevel lines (pressed swaps them to dark above and light below).
PaintList ButtonBevel(Rect item, const ButtonStyle& style, bool pressed);
// The rectangle its text is centred in: the item, moved 2 pixels right and down when
// pressed.
Rect ButtonTextRect(Rect item, bool pressed);

// Tool-button pieces: the 32 x 32 icon at (right / 2 - 16, row) and the caption at
// x = right / 2 - charWidth * (length / 2), one less when that is positive (9 stands
// for length / 2 when the text is shorter than three), y = row. The installer puts the
// icon at (right / 2 - 16, bottom / 2 - 24) and the caption at y = bottom / 2 + 24.
Point ButtonIconOrigin(Rect item, int row);
Point ButtonCaptionOrigin(Rect item, int charWidth, size_t length, int row);
Point InstallerIconOrigin(Rect item);
Point InstallerCaptionOrigin(Rect item, int charWidth, size_t length);

// Where a window goes to have its client area of size (width, height) centred on
// centre; none for a mode other than 0 (screen) or 1 (parent), which leave it alone.
std::optional<Point> CentredPosition(int mode, Point centre, int width, int height);

// Answers to the control-colour question, by kind of control.
enum class ControlKind { Edit, Button, Dialog, Static, List, MessageBox, ScrollBar, Other };
struct ControlColourAnswer {
    Rgb brush;                      // the control's background
    std::optional<Rgb> text;        // none: unchanged
    std::optional<Rgb> background;  // text background; none: unchanged or transparent
    bool transparent = false;
};

// The colour table and button style as the record holds them.
struct LookColours {
    int buttonStyle = 0;
    Rgb buttons = kLightGrey;
    Rgb menus = kLightGrey;
    Rgb edit = kBlack;
    Rgb listText = kCaptionBlue;
    Rgb listBackground = kLightGrey;
    Rgb highlightText = kCaptionBlue;
};
LookColours ColoursFromRecord(const config::ParameterRecord& record);
ControlColourAnswer ControlColours(const LookColours& colours, ControlKind kind);

// Appends the pixels of a polyline (see above) in colour.
void AddPolyline(PaintList& out, Rgb colour, std::initializer_list<Point> points);

}  // namespace ov::ui
