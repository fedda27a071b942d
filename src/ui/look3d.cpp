/*
 * Turns the program's 3-D look into lists of paint operations and colour answers without drawing
 * anything itself. Frames, bevels and outlines are walked as polylines, which Segment and Fill
 * reduce to solid rectangles one pixel thick. The painter must keep the order of a list, since
 * later entries cover earlier ones. Button and control colours come from the record's table
 * through StyleOf and ControlColours, and the remaining functions only compute positions.
 */
#include "ui/look3d.h"

#include <algorithm>

#include "config/parameter_fields.h"

namespace ov::ui {

namespace {

constexpr int kShadowOffset = 5;
constexpr int kShadowDepth = 6;
constexpr int kStudInset = 6;
constexpr int kGroupFrameDrop = 7;
constexpr size_t kGroupCaptionLimit = 35;

void Fill(PaintList& out, Rect r, Rgb colour) {
    // An empty or inverted rectangle adds nothing, so callers need not test for tiny controls.
    if (r.right > r.left && r.bottom > r.top) out.push_back({r, colour, {}, {}, false, {}});
}

void Pixel(PaintList& out, int x, int y, Rgb colour) { Fill(out, {x, y, x + 1, y + 1}, colour); }

// A one-pixel frame on the rectangle's own edge pixels.
void Outline(PaintList& out, Rect r, Rgb colour) {
    // Right and bottom are exclusive, so the last pixels lie at right - 1 and bottom - 1. The walk
    // returns to its start, which makes up for the excluded last point: a 3 x 3 rectangle gets its
    // 8 edge pixels once each.
    AddPolyline(out, colour,
                {{r.left, r.top},
                 {r.right - 1, r.top},
                 {r.right - 1, r.bottom - 1},
                 {r.left, r.bottom - 1},
                 {r.left, r.top}});
}

// The segment from a to b without b, as a rectangle (axis-aligned segments only; a
// slanted one is drawn by its bounding corners, which the look never uses).
void Segment(PaintList& out, Rgb colour, Point a, Point b) {
    if (a == b) return;
    if (a.y == b.y) {
        // Going left, the start pixel is painted and the end pixel is not, which shifts the
        // rectangle by one: from x = 5 to x = 2 it covers 3, 4 and 5. The upward case below works
        // the same way.
        if (b.x > a.x)
            Fill(out, {a.x, a.y, b.x, a.y + 1}, colour);
        else
            Fill(out, {b.x + 1, a.y, a.x + 1, a.y + 1}, colour);
    } else {
        if (b.y > a.y)
            Fill(out, {a.x, a.y, a.x + 1, b.y}, colour);
        else
            Fill(out, {a.x, b.y + 1, a.x + 1, a.y + 1}, colour);
    }
}

Rect Grow(Rect r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Sunken and raised frames share the walk: the first pen up the left and along the
// top, the second down the right and back along the bottom.
PaintList EdgeFrame(Rect control, int width, Rgb first, Rgb second) {
    PaintList out;
    // The walk's corners are those of the enlarged rectangle itself, so on the right
    // and bottom the frame starts one pixel away from the control.
    const Rect r = Grow(control, width);
    // Each round moves one pixel inwards. For the control {10, 10, 20, 20} and width 2 the left
    // lines are at x = 8 and 9 and the right ones at 22 and 21. The control's last column is 19,
    // so column 20 stays bare.
    for (int i = 0; i < width; ++i) {
        AddPolyline(
            out, first,
            {{r.left + i, r.bottom - i}, {r.left + i, r.top + i}, {r.right - i, r.top + i}});
        AddPolyline(
            out, second,
            {{r.right - i, r.top + i}, {r.right - i, r.bottom - i}, {r.left + i, r.bottom - i}});
    }
    return out;
}

Rgb ColourAt(const config::ParameterRecord& record, config::Field f) {
    const uint8_t* p = record.At(f.offset);
    // The record holds a colour as three bytes in the order red, green, blue.
    return {p[0], p[1], p[2]};
}

}  // namespace

void AddPolyline(PaintList& out, Rgb colour, std::initializer_list<Point> points) {
    const Point* p = points.begin();
    // Each segment leaves out its end, and the next one starts there, so corners are painted once.
    // A single point paints nothing.
    for (size_t i = 1; i < points.size(); ++i) Segment(out, colour, p[i - 1], p[i]);
}

ButtonStyle StyleOf(int style, Rgb buttonsColour) {
    // Styles 1 to 3 have fixed faces and ignore buttonsColour; an unknown number falls back to
    // style 0, so a bad value in the record still gives a usable button.
    switch (style) {
        case 1:
            return {{0, 0, 80}, kLightGrey, 5, {0, 0, 180}, {0, 0, 80}};
        case 2:
            return {{190, 0, 0}, kBlack, 2, {255, 0, 0}, {190, 0, 0}};
        case 3:
            return {{190, 190, 10}, kBlack, 2, {190, 215, 10}, {190, 190, 10}};
        default:
            return {buttonsColour, kBlack, 2, {228, 128, 128}, {128, 128, 128}};
    }
}

ButtonStyle InstallerButtonStyle() { return StyleOf(0, kLightGrey); }

PaintList SunkenFrame(Rect control, int width) {
    return EdgeFrame(control, width, kGrey127, kWhite);
}

PaintList RaisedFrame(Rect control, int width) {
    return EdgeFrame(control, width, kWhite, kGrey127);
}

PaintList DropShadow(Rect control, Rgb brush) {
    PaintList out;
    // For the control {0, 0, 100, 20} this strip is {5, 20, 106, 26} and the next one {100, 5,
    // 106, 26}. They overlap in the lower right corner, which does not show with a solid brush.
    Fill(out,
         {control.left + kShadowOffset, control.bottom, control.right + kShadowDepth,
          control.bottom + kShadowDepth},
         brush);
    Fill(out,
         {control.right, control.top + kShadowOffset, control.right + kShadowDepth,
          control.bottom + kShadowDepth},
         brush);
    return out;
}

PaintList CornerStuds(Rect client) {
    PaintList out;
    // Growing by a negative amount shrinks the rectangle; the resulting corners are the studs'
    // centre pixels.
    const Rect r = Grow(client, -kStudInset);
    for (Point c : {Point{r.left, r.top}, Point{r.right, r.top}, Point{r.left, r.bottom},
                    Point{r.right, r.bottom}}) {
        // Three white pixels above and to the left and three grey ones below and to the right make
        // the stud look raised. The upper right and lower left pixels of the 3 x 3 square are not
        // painted.
        Pixel(out, c.x - 1, c.y, kWhite);
        Pixel(out, c.x - 1, c.y - 1, kWhite);
        Pixel(out, c.x, c.y - 1, kWhite);
        Pixel(out, c.x + 1, c.y, kGrey127);
        Pixel(out, c.x + 1, c.y + 1, kGrey127);
        Pixel(out, c.x, c.y + 1, kGrey127);
        Pixel(out, c.x, c.y, kLightGrey);
    }
    return out;
}

PaintList GroupFrame(Rect control, int style, std::string_view caption) {
    PaintList out;
    // The cut comes before the blanks are added, so the text painted can be 37 characters long. An
    // empty caption gets no blanks and is not painted at all.
    std::string text(caption.substr(0, kGroupCaptionLimit));
    if (!text.empty()) text = " " + text + " ";
    const int captionY = control.top + 1;
    // The frame's top edge is lowered so that the caption, which starts near the top of the
    // control, lies across it.
    const Rect r = {control.left, control.top + kGroupFrameDrop, control.right, control.bottom};
    // Cover the platform's own drawing of the box.
    for (int i = -2; i <= 3; ++i) Outline(out, Grow(r, i), kLightGrey);
    const int left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    if (style == 1) {
        Outline(out, r, kWhite);
        AddPolyline(out, kGrey127, {{left - 1, bottom - 1}, {left - 1, top - 1}, {right, top - 1}});
        AddPolyline(out, kGrey127,
                    {{left + 1, bottom - 2}, {right - 2, bottom - 2}, {right - 2, top + 1}});
    } else {
        AddPolyline(out, kWhite,
                    {{left - 1, bottom + 1}, {left - 1, top - 1}, {right + 2, top - 1}});
        AddPolyline(out, kWhite,
                    {{right - 1, top + 1}, {right - 1, bottom - 1}, {left + 1, bottom - 1}});
        AddPolyline(out, kGrey127,
                    {{right + 1, top}, {right + 1, bottom + 1}, {left - 1, bottom + 1}});
        AddPolyline(out, kGrey127,
                    {{left + 1, bottom - 1}, {left + 1, top + 1}, {right - 1, top + 1}});
        Outline(out, r, kLightGrey);
    }
    if (!text.empty()) {
        // The caption comes after the frame, and this copy first because its opaque background
        // clears the line behind the text. The white copy is then offset up and left, and the
        // black one lies between the two, on top. Another order would bury the black text.
        out.push_back({{}, kCaptionBlue, text, {left + 3, captionY + 1}, true, kLightGrey});
        out.push_back({{}, kWhite, text, {left + 1, captionY - 1}, false, {}});
        out.push_back({{}, kBlack, text, {left + 2, captionY}, false, {}});
    }
    return out;
}

PaintList ButtonBevel(Rect item, const ButtonStyle& style, bool pressed) {
    PaintList out;
    // The face fills the whole item, so it must come before the outline and the bevel.
    Fill(out, item, style.face);
    Outline(out, item, kBlack);
    // Inside the outline, one pixel less again at the right and bottom: the corners
    // the bevel walks between.
    const Rect r = {item.left + 1, item.top + 1, item.right - 2, item.bottom - 2};
    const Rgb top = pressed ? style.dark : style.light;
    // The unpressed lower edge is black in every style; style.dark appears only as the upper edge
    // of a pressed button.
    const Rgb bottom = pressed ? style.light : kBlack;
    // For the item {0, 0, 40, 20}, r is {1, 1, 38, 18}. The first round paints column 1 and row 1
    // in the top colour, then row 18 and column 38 in the bottom colour, just inside the outline
    // at 0, 39 and 19. The top line runs one pixel further so that it owns the upper right corner.
    for (int i = 0; i < style.depth; ++i) {
        AddPolyline(
            out, top,
            {{r.left + i, r.bottom - i}, {r.left + i, r.top + i}, {r.right + 1 - i, r.top + i}});
        AddPolyline(out, bottom,
                    {{r.left + i + 1, r.bottom - i},
                     {r.right - i, r.bottom - i},
                     {r.right - i, r.top + i}});
    }
    return out;
}

Rect ButtonTextRect(Rect item, bool pressed) {
    if (!pressed) return item;
    return {item.left + 2, item.top + 2, item.right + 2, item.bottom + 2};
}

// Half of the icon's 32 pixels is taken from the middle. Only item.right is used, so the result is
// centred for an item whose left is 0.
Point ButtonIconOrigin(Rect item, int row) { return {item.right / 2 - 16, row}; }

Point ButtonCaptionOrigin(Rect item, int charWidth, size_t length, int row) {
    // With right = 100, charWidth = 8 and 6 characters, half is 3 and x is 50 - 24 = 26, then 25.
    // A caption too wide for the item gives a negative x, which is returned as it is.
    const int half = length < 3 ? 9 : static_cast<int>(length / 2);
    int x = item.right / 2 - charWidth * half;
    if (x > 0) --x;
    return {x, row};
}

Point InstallerIconOrigin(Rect item) { return {item.right / 2 - 16, item.bottom / 2 - 24}; }

Point InstallerCaptionOrigin(Rect item, int charWidth, size_t length) {
    return ButtonCaptionOrigin(item, charWidth, length, item.bottom / 2 + 24);
}

std::optional<Point> CentredPosition(int mode, Point centre, int width, int height) {
    if (mode != 0 && mode != 1) return std::nullopt;
    // A 200 x 100 client area centred on (400, 300) starts at (300, 250). Odd sizes lose half a
    // pixel to the integer division.
    return Point{centre.x - width / 2, centre.y - height / 2};
}

LookColours ColoursFromRecord(const config::ParameterRecord& record) {
    namespace fld = config::fld;
    LookColours c;
    c.buttonStyle = record.Word(fld::kButtonStyle);
    c.buttons = ColourAt(record, fld::kColourButtons);
    c.menus = ColourAt(record, fld::kColourMenus);
    c.edit = ColourAt(record, fld::kColourEdit);
    c.listText = ColourAt(record, fld::kColourListText);
    c.listBackground = ColourAt(record, fld::kColourListBackground);
    c.highlightText = ColourAt(record, fld::kColourHighlightText);
    return c;
}

ControlColourAnswer ControlColours(const LookColours& colours, ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
            return {colours.edit, kEditText, colours.edit, false};
        case ControlKind::Button: {
            // The style decides the face, so the record's buttons colour shows only with style 0
            // or an unknown number.
            const ButtonStyle s = StyleOf(colours.buttonStyle, colours.buttons);
            return {s.face, s.text, std::nullopt, true};
        }
        case ControlKind::Static:
            return {colours.menus, colours.highlightText, std::nullopt, true};
        case ControlKind::List:
        case ControlKind::MessageBox:
        case ControlKind::ScrollBar:
            return {colours.listBackground, colours.listText, colours.listBackground, false};
        case ControlKind::Dialog:
        case ControlKind::Other:
            return {colours.menus, std::nullopt, std::nullopt, false};
    }
    // Reached only with a value outside the enumeration, which is answered like a dialog.
    return {colours.menus, std::nullopt, std::nullopt, false};
}

}  // namespace ov::ui
