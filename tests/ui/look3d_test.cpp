// The 3-D look drawn offscreen and compared pixel by pixel with maps worked out by
// hand from the drawing rules, and the control colours each kind of control gets.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <map>
#include <string>
#include <vector>

#include "common/qt_app.h"
#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "ui/look3d.h"
#include "ui/view/look3d_style.h"

namespace ov::ui {
namespace {

// Paints buttons, group boxes and whole dialogs into images offscreen and checks their pixels,
// then checks colours and positions as plain values. The drawing tests share one path: a
// LookColours reaches Look3dStyle through a callable, Grab turns the painted widget into an image,
// and ExpectPixels or TextBox reads that image. In the dialog tests DecorateDialog runs once the
// child controls have their geometry, and the dialog is shown and grabbed after it. Qt needs the
// QApplication before the first widget, so the painting tests fetch the shared one first.
QApplication& App() { return ov::test::TestApplication(); }

// Compares the image region at (x0, y0) with a map, one character a pixel.
void ExpectPixels(const QImage& image, int x0, int y0, const std::vector<std::string>& rows,
                  const std::map<char, QColor>& legend) {
    for (size_t y = 0; y < rows.size(); ++y) {
        std::string seen;
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const QColor got = image.pixelColor(x0 + static_cast<int>(x), y0 + static_cast<int>(y));
            // A colour outside the legend stays '?', which none of the maps uses, so its row is
            // sure to differ. The loop does not stop at a match: if two keys had the same colour,
            // the later one in map order would win, so a legend needs distinct colours.
            char c = '?';
            for (const auto& [key, colour] : legend)
                if (colour.rgb() == got.rgb()) c = key;
            seen += c;
        }
        // Comparing a whole row as text shows the seen pixels beside the expected ones. The row is
        // given in image coordinates, and the loop goes on after a failure, so the rest of the
        // shape is reported too.
        EXPECT_EQ(seen, rows[y]) << "row " << y0 + static_cast<int>(y);
    }
}

// Leaves the other colours at their defaults, so a test that depends on one of them has to set it
// itself.
LookColours Colours(int style) {
    LookColours c;
    c.buttonStyle = style;
    return c;
}

// RGB32 has no transparency, so a pixel read back has full alpha and can be compared directly with
// QColor::rgb().
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Style 1 on a 16 x 14 button: the black outline, five bevel rings light (0, 0, 180) at
// the top and left and black at the bottom and right, the (0, 0, 80) face inside.
TEST(Look3d, StyleOneBevelIsFivePixelsDeep) {
    App();
    // Declared before the button because setStyle does not take ownership: the button must be
    // destroyed while its style still exists.
    Look3dStyle style([] { return Colours(1); });
    QPushButton button;
    button.setStyle(&style);
    // Across, 1 outline + 5 light + 4 face + 5 dark + 1 outline = 16; down, 1 + 5 + 2 + 5 + 1 =
    // 14. The face is thus 4 x 2, just enough to show where the fifth ring ends.
    button.setFixedSize(16, 14);
    // Without focus no focus mark can get into the pixel map.
    button.setFocusPolicy(Qt::NoFocus);
    // The map also fixes who owns the corners of the rings: the light colour keeps the top right
    // and bottom left pixel of each. The outermost ring is light up to x = 14 in row 1 and down to
    // y = 12 in column 1.
    ExpectPixels(Grab(button), 0, 0,
                 {"KKKKKKKKKKKKKKKK", "KLLLLLLLLLLLLLLK", "KLLLLLLLLLLLLLKK", "KLLLLLLLLLLLLKKK",
                  "KLLLLLLLLLLLKKKK", "KLLLLLLLLLLKKKKK", "KLLLLLFFFFKKKKKK", "KLLLLLFFFFKKKKKK",
                  "KLLLLLKKKKKKKKKK", "KLLLLKKKKKKKKKKK", "KLLLKKKKKKKKKKKK", "KLLKKKKKKKKKKKKK",
                  "KLKKKKKKKKKKKKKK", "KKKKKKKKKKKKKKKK"},
                 {{'K', Qt::black}, {'L', QColor(0, 0, 180)}, {'F', QColor(0, 0, 80)}});
}

// The bounding box of the pixels that are not the face or a bevel colour, inside the
// bevel: the text.
QRect TextBox(const QImage& image, int inset, const std::vector<QColor>& notText) {
    // Starts as a null rectangle, which a union ignores, so the first text pixel sets the box. If
    // no pixel qualifies the box stays empty, and the callers assert against that before they rely
    // on a position.
    QRect box;
    for (int y = inset; y < image.height() - inset; ++y)
        for (int x = inset; x < image.width() - inset; ++x) {
            const QRgb p = image.pixel(x, y);
            bool other = true;
            // Blends at the edges of the letters differ from the listed colours and so count as
            // text. A letter pixel that has exactly a listed colour does not widen the box.
            for (const QColor& c : notText) other = other && c.rgb() != p;
            if (other) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// A button whose command is not available keeps its face and bevel and shows its
// text grey instead of black.
TEST(Look3d, ADisabledButtonsTextIsGrey) {
    App();
    // The style asks this callable for its colours, so a test can set more than the style number.
    // Light grey is set here because the colour list below names the face as (192, 192, 192).
    Look3dStyle style([] {
        LookColours c = Colours(0);
        c.buttons = kLightGrey;
        return c;
    });
    QPushButton button(QStringLiteral("DOS"));
    button.setStyle(&style);
    button.setFixedSize(60, 24);
    button.setFocusPolicy(Qt::NoFocus);
    // Grabs the button anew at each call, so the same steps serve for the enabled and the disabled
    // state.
    auto textColours = [&] {
        std::map<QRgb, int> seen;
        const QImage image = Grab(button);
        // Black is listed as not being text although the enabled text is black, since the bevel
        // may be black as well. The box is therefore found from the blends around the letters.
        const QRect box = TextBox(
            image, 3,
            {Qt::black, QColor(192, 192, 192), QColor(228, 128, 128), QColor(128, 128, 128)});
        // Counts each pixel in the box, the black cores of the letters included, which the search
        // for the box passed over. An empty box has its bottom above its top, so nothing is
        // counted.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) ++seen[image.pixel(x, y)];
        return std::make_pair(box, seen);
    };
    const auto [enabledBox, enabledPixels] = textColours();
    button.setEnabled(false);
    const auto [disabledBox, disabledPixels] = textColours();
    ASSERT_FALSE(enabledBox.isEmpty());
    // Unlike the enabled text, the disabled one has no black pixels (only grey and its
    // blends with the face).
    EXPECT_GT(enabledPixels.count(QColor(Qt::black).rgb()), 0u);
    EXPECT_EQ(disabledPixels.count(QColor(Qt::black).rgb()), 0u);
    // The grey of the text is 127 and the grey among the bevel colours is 128. The exact value
    // therefore proves that letters were found and not a piece of bevel.
    EXPECT_GT(disabledPixels.count(QColor(127, 127, 127).rgb()), 0u);
}

TEST(Look3d, APressedButtonsTextMovesTwoPixelsRightAndDown) {
    App();
    Look3dStyle style([] { return Colours(1); });
    QPushButton button(QStringLiteral("Cancel"));
    button.setStyle(&style);
    button.setFixedSize(80, 30);
    button.setFocusPolicy(Qt::NoFocus);
    const std::vector<QColor> bevel = {Qt::black, QColor(0, 0, 180), QColor(0, 0, 80)};
    // The inset of 6 is the outline and the five rings of style 1, so the search covers the face
    // alone.
    const QRect up = TextBox(Grab(button), 6, bevel);
    button.setDown(true);
    const QRect down = TextBox(Grab(button), 6, bevel);
    ASSERT_FALSE(up.isEmpty());
    // Equal rectangles mean equal sizes too, so the text has to move whole, without being clipped
    // or drawn differently at its edges.
    EXPECT_EQ(down, up.translated(2, 2));
    button.setDown(false);
    EXPECT_EQ(TextBox(Grab(button), 6, bevel), up) << "released: back in place";
    // Style 1 writes light grey: the text's strongest pixels are (192, 192, 192).
    const QImage img = Grab(button);
    // Red alone is enough: the face and both bevel colours of style 1 have no red, so what is
    // found here comes from the text. Blends with the face lie below the full 192.
    int brightest = 0;
    for (int y = up.top(); y <= up.bottom(); ++y)
        for (int x = up.left(); x <= up.right(); ++x)
            brightest = std::max(brightest, qRed(img.pixel(x, y)));
    EXPECT_EQ(brightest, 192);
}

class Look3dDialog : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The style belongs to the fixture; the dialog merely refers to it.
        dialog.setStyle(&style);
        dialog.setFixedSize(60, 50);
        dialog.setAutoFillBackground(true);
        QPalette p = dialog.palette();
        // Fixes the background at the exact grey that the maps write as '.', whatever palette the
        // platform would supply.
        p.setColor(QPalette::Window, QColor(192, 192, 192));
        dialog.setPalette(p);
    }
    // Members are built from top to bottom and destroyed in reverse. This one must stay first so
    // that the application exists before the dialog, and the style must stay above the dialog so
    // that it outlives it.
    bool m_app = (App(), true);  // before any widget
    Look3dStyle style{[] { return Colours(0); }};
    QDialog dialog;
};

// A box without a title at (10, 10) of 40 x 30: the etched frame starts 7 pixels down,
// white outside on the top and left, grey 127 inside; no caption anywhere.
TEST_F(Look3dDialog, AGroupBoxWithoutTextGetsTheEtchedFrameAndNoCaption) {
    auto* box = new QGroupBox(&dialog);
    box->setStyle(&style);
    box->setGeometry(10, 10, 40, 30);
    // With the three lists empty and the studs off, the group frame is the only decoration that
    // can appear.
    DecorateDialog(&dialog, {.raised = {},
                             .sunken = {},
                             .shadows = {},
                             .frameWidth = 4,
                             .studs = false,
                             .groupStyle = 0});
    dialog.show();
    const QImage img = Grab(dialog);
    const std::map<char, QColor> legend = {
        {'.', QColor(192, 192, 192)}, {'W', Qt::white}, {'G', QColor(127, 127, 127)}};
    // The map starts at x = 8, y = 15. The white line runs at x = 9 and y = 16, one pixel outside
    // the box's left edge and the frame's top at 10 + 7 = 17; a bare line follows, then the grey
    // one at x = 11 and y = 18.
    ExpectPixels(img, 8, 15, {"......", ".WWWWW", ".W....", ".W.GGG", ".W.G..", ".W.G.."}, legend);
    // At the bottom right a single grey line is left, at x = 51 and y = 41, one past the box's
    // edges 10 + 40 and 10 + 30.
    ExpectPixels(img, 47, 37, {"....G.", "....G.", "....G.", "....G.", "GGGGG.", "......"}, legend);
    // The two maps see only the corners, so a caption in between would escape them. The assertion
    // stops at the first foreign pixel instead of reporting thousands.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            ASSERT_TRUE(c == QColor(192, 192, 192) || c == Qt::white || c == QColor(127, 127, 127))
                << "a caption or other pixel at " << x << "," << y;
        }
}

TEST_F(Look3dDialog, StudsSitSixPixelsInFromEachCorner) {
    // Default options are enough to get studs, which the other dialog tests have to turn off.
    DecorateDialog(&dialog, {});
    dialog.show();
    const QImage img = Grab(dialog);
    const std::map<char, QColor> legend = {
        {'.', QColor(192, 192, 192)}, {'W', Qt::white}, {'G', QColor(127, 127, 127)}};
    // The map is one pixel wider than the stud on each side, which proves that it is 3 x 3 and
    // centred on its corner. The middle and two of its corners stay bare.
    const std::vector<std::string> stud = {".....", ".WW..", ".W.G.", "..GG.", "....."};
    // The shrunk client rectangle (6, 6, 54, 44) has its corners on its edges.
    for (QPoint corner : {QPoint(6, 6), QPoint(54, 6), QPoint(6, 44), QPoint(54, 44)})
        ExpectPixels(img, corner.x() - 2, corner.y() - 2, stud, legend);
}

TEST_F(Look3dDialog, FramesAndShadowsLieOutsideTheirControls) {
    auto* ok = new QPushButton(&dialog);
    ok->setStyle(&style);
    // Showing the dialog could otherwise give the button the focus and change its pixels.
    ok->setFocusPolicy(Qt::NoFocus);
    ok->setGeometry(10, 10, 20, 10);
    // The same button is in both lists, so the test also settles which of the two is painted last.
    DecorateDialog(&dialog, {.raised = {ok},
                             .sunken = {},
                             .shadows = {ok},
                             .frameWidth = 2,
                             .studs = false,
                             .groupStyle = 0});
    dialog.show();
    const QImage img = Grab(dialog);
    const std::map<char, QColor> legend = {
        {'.', QColor(192, 192, 192)}, {'W', Qt::white}, {'G', QColor(127, 127, 127)},
        {'S', QColor(128, 128, 128)}, {'B', Qt::black}, {'R', QColor(228, 128, 128)}};
    // Raised, 2 wide, round (10, 10, 30, 20): its corners are those of (8, 8, 32, 22),
    // so on the right and bottom it starts one pixel off the button (x = 30 stays
    // bare). The shadow, (15, 20, 36, 26) and (30, 15, 36, 26), goes over the frame.
    ExpectPixels(img, 28, 7, {"......", "WWWWG.", "WWWGG.", "BB.GG.", "RB.GG.", "BB.GG."}, legend);
    // The bottom left corner, with the same bare line at y = 20 and the frame at y = 21 and 22.
    ExpectPixels(img, 7, 19, {".WWBBB", ".WW...", ".WWGGG", ".WGGGG", "......"}, legend);
    // The shadow begins at x = 15, five pixels in from the button's left edge, and y = 25 is its
    // last row, since 20 + 6 = 26 is exclusive. In rows 21 and 22 it replaces the frame's grey.
    ExpectPixels(img, 13, 20, {"..SS", "GGSS", "GGSS", "..SS", "..SS", "..SS", "...."}, legend);
    ExpectPixels(
        img, 28, 14,
        {"BB.GG...", "BBSSSSSS", "BBSSSSSS", "BBSSSSSS", "BBSSSSSS", "BBSSSSSS", "SSSSSSSS"},
        legend);
}

// "Helv" resolves to DejaVu Sans, bold; the text's cell, descenders included, hangs
// from y and is as high as asked.
TEST(Look3d, LargeTextIsBoldHelvAtItsHeight) {
    App();
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    DrawLargeText(painter, 10, 10, QStringLiteral("Setup"), 30);  // "p" descends
    QFont helv(QStringLiteral("Helv"));
    helv.setBold(true);
    helv.setPixelSize(30);
    EXPECT_EQ(QFontInfo(helv).family(), "DejaVu Sans");
    painter.end();
    // Both start outside the range a pixel can give. If nothing were drawn, bottom - top would be
    // -61 and the last check would fail, though the two before it would pass.
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(top, 10);
    EXPECT_LE(bottom, 10 + 30);
    EXPECT_GT(bottom - top, 15) << "a capital of a 30-pixel face";
}

// One kind of control and the whole answer expected for it; an empty text means that no text
// colour is given.
struct ColourCase {
    const char* name;
    ControlKind kind;
    Rgb brush;
    std::optional<Rgb> text;
    bool transparent;
};

class Look3dColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Look3dColours, AnswerFromTheColourTable) {
    LookColours c;
    c.edit = kWhite;  // a white edit colour still gets cyan text
    // Each field gets numbers of its own, so a wrong answer shows which field it was taken from.
    c.menus = {1, 2, 3};
    c.listBackground = {4, 5, 6};
    c.listText = {7, 8, 9};
    c.highlightText = {10, 11, 12};
    c.buttonStyle = 1;
    const ControlColourAnswer a = ControlColours(c, GetParam().kind);
    EXPECT_EQ(a.brush, GetParam().brush);
    EXPECT_EQ(a.text, GetParam().text);
    EXPECT_EQ(a.transparent, GetParam().transparent);
}

// List and scroll bar share one answer. The button's brush does not come from the record's colours
// here but is the face of style 1, the same (0, 0, 80) as in the bevel test.
INSTANTIATE_TEST_SUITE_P(Cases, Look3dColours,
                         ::testing::Values(ColourCase{.name = "edit",
                                                      .kind = ControlKind::Edit,
                                                      .brush = kWhite,
                                                      .text = kEditText,
                                                      .transparent = false},
                                           ColourCase{.name = "button",
                                                      .kind = ControlKind::Button,
                                                      .brush = {0, 0, 80},
                                                      .text = kLightGrey,
                                                      .transparent = true},
                                           ColourCase{.name = "static",
                                                      .kind = ControlKind::Static,
                                                      .brush = {1, 2, 3},
                                                      .text = Rgb{10, 11, 12},
                                                      .transparent = true},
                                           ColourCase{.name = "list",
                                                      .kind = ControlKind::List,
                                                      .brush = {4, 5, 6},
                                                      .text = Rgb{7, 8, 9},
                                                      .transparent = false},
                                           ColourCase{.name = "scrollBar",
                                                      .kind = ControlKind::ScrollBar,
                                                      .brush = {4, 5, 6},
                                                      .text = Rgb{7, 8, 9},
                                                      .transparent = false},
                                           ColourCase{.name = "dialog",
                                                      .kind = ControlKind::Dialog,
                                                      .brush = {1, 2, 3},
                                                      .text = std::nullopt,
                                                      .transparent = false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Look3d, StylesPositionsAndTheRecord) {
    EXPECT_EQ(StyleOf(0, kLightGrey).light, (Rgb{228, 128, 128})) << "red plus 100, not grey";
    EXPECT_EQ(StyleOf(7, {1, 1, 1}).face, (Rgb{1, 1, 1})) << "unknown styles draw as style 0";
    EXPECT_EQ(InstallerButtonStyle().depth, 2);
    // Half of each size is taken with the fraction dropped: 512 - 50 = 462 and 384 - 25 = 359.
    EXPECT_EQ(CentredPosition(0, {512, 384}, 101, 51), (Point{462, 359}));
    EXPECT_EQ(CentredPosition(2, {512, 384}, 100, 50), std::nullopt);
    // Half the width of 64 less half of 6 x 8, less one: 32 - 24 - 1 = 7. The installer's caption
    // below follows the same sum, 32 - 16 - 1 = 15.
    EXPECT_EQ(ButtonCaptionOrigin({0, 0, 64, 48}, 8, 6, 32), (Point{7, 32}));
    // A negative result is kept as it is, so a caption can begin left of its button.
    EXPECT_EQ(ButtonCaptionOrigin({0, 0, 64, 48}, 8, 2, 32), (Point{-40, 32})) << "9 for short";
    EXPECT_EQ(InstallerCaptionOrigin({0, 0, 64, 48}, 8, 4), (Point{15, 48}));
    EXPECT_EQ(InstallerIconOrigin({0, 0, 64, 48}), (Point{16, 0}));

    config::ParameterRecord record;
    record.SetWord(config::fld::kButtonStyle, 2);
    // The record holds a colour in four bytes, red first; the fourth is not part of the result.
    const uint8_t edit[4] = {9, 8, 7, 0};
    std::copy(edit, edit + 4, record.At(config::fld::kColourEdit.offset));
    const LookColours c = ColoursFromRecord(record);
    EXPECT_EQ(c.buttonStyle, 2);
    EXPECT_EQ(c.edit, (Rgb{9, 8, 7}));
}

}  // namespace
}  // namespace ov::ui
