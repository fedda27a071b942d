// The terminal view, offscreen: it paints the model's cells in their colours,
// repaints only what changed, coalesces repaints, and paints the same picture
// after being covered or losing and regaining the focus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QVBoxLayout>

#include "common/qt_app.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_font.h"
#include "terminal/view/terminal_view.h"

namespace ov::terminal {
namespace {

QApplication& App() { return ov::test::TestApplication(); }

// Records the region of every paint the view gets.
class PaintRecorder : public QObject {
public:
    std::vector<QRegion> regions;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
};

// Runs the event loop until done() or two seconds pass.
template <typename F>
void ProcessUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000) App().processEvents(QEventLoop::AllEvents, 20);
}

class TerminalViewTest : public testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(DefaultFontAvailable()) << "fonts-pc is needed for the default face";
    }
    QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(TerminalViewTest, DefaultFontGivesExactEightBySixteenCells) {
    TerminalDisplay d(80, 25);
    TerminalView v(&d);
    EXPECT_EQ(v.CellSize(), QSize(8, 16));
    EXPECT_EQ(v.GridPixelSize(), QSize(640, 400));
}

TEST_F(TerminalViewTest, BlockAndBoxCharactersFillTheirCells) {
    TerminalDisplay d(4, 1);
    TerminalView v(&d);
    v.SetFollowWidgetSize(false);
    v.resize(v.GridPixelSize());
    d.DisplayText("\x1b[1;33;44m\xdb\xc4\xb3\xc5");
    QImage img = Grab(v);
    const QRgb yellow = qRgb(255, 255, 0), blue = qRgb(0, 0, 143);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(img.pixel(x, y), yellow) << "full block at " << x << "," << y;
    // The horizontal line runs from edge to edge on one pixel row, the vertical one
    // from top to bottom; the cross meets all four edges.
    int lineRows = 0;
    for (int y = 0; y < 16; ++y) {
        bool full = true;
        for (int x = 8; x < 16; ++x) full &= img.pixel(x, y) == yellow;
        lineRows += full;
    }
    EXPECT_EQ(lineRows, 1);
    for (int y = 0; y < 16; ++y) {
        bool any = false;
        for (int x = 16; x < 24; ++x) any |= img.pixel(x, y) == yellow;
        EXPECT_TRUE(any) << "vertical line missing at row " << y;
    }
    EXPECT_EQ(img.pixel(27, 0), yellow);
    EXPECT_EQ(img.pixel(27, 15), yellow);
    EXPECT_EQ(img.pixel(24, 7), yellow);
    EXPECT_EQ(img.pixel(31, 7), yellow);
    EXPECT_EQ(img.pixel(24, 0), blue);
}

TEST_F(TerminalViewTest, TextInItsColoursOnItsBackground) {
    TerminalDisplay d(10, 2);
    TerminalView v(&d);
    v.SetFollowWidgetSize(false);
    v.resize(v.GridPixelSize());
    d.DisplayText("\x1b[0;1;33;44mA\x1b[0;32;47mB");
    QImage img = Grab(v);
    auto count = [&](QRect r, QRgb c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) == c;
        return n;
    };
    QRect a(0, 0, 8, 16), b(8, 0, 8, 16);
    EXPECT_GT(count(a, qRgb(255, 255, 0)), 10);
    EXPECT_GT(count(a, qRgb(0, 0, 143)), 40);
    EXPECT_EQ(count(a, qRgb(255, 255, 0)) + count(a, qRgb(0, 0, 143)), 128);  // no smoothing
    EXPECT_GT(count(b, qRgb(0, 168, 0)), 10);
    EXPECT_GT(count(b, qRgb(170, 170, 170)), 40);
    EXPECT_EQ(count(QRect(16, 0, 64, 32), qRgb(0, 0, 0)), 64 * 32 - 0);
}

TEST_F(TerminalViewTest, SamePictureAfterBeingCoveredAndRefocused) {
    TerminalDisplay d(80, 25);  // outlives the window, whose closing still reaches the view
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* v = new TerminalView(&d);
    layout->addWidget(v);
    window.resize(640, 400);
    window.show();
    ProcessUntil([&] { return window.isVisible(); });
    d.DisplayText("\x1b[2J\x1b[1;31mred \x1b[0;30;47mgrey\x1b[5;10H\x1b[1;36;45m\xb0\xb1\xb2\xdb");
    v->FlushChanges();
    App().processEvents();
    QImage before = Grab(*v);

    // A window over the terminal, then taken away again.
    QWidget cover(&window);
    cover.setAutoFillBackground(true);
    cover.setPalette(QPalette(Qt::magenta));
    cover.setGeometry(0, 0, 300, 200);
    cover.show();
    cover.raise();
    App().processEvents();
    EXPECT_NE(window.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(5, 5),
              before.pixel(5, 5));
    cover.hide();
    App().processEvents();
    EXPECT_EQ(Grab(*v), before);

    // Focus away and back (the caret comes and goes; the cells stay).
    v->setFocus();
    App().processEvents();
    QWidget other(&window);
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.setFocus();
    App().processEvents();
    other.hide();
    EXPECT_EQ(Grab(*v), before);
}

TEST_F(TerminalViewTest, RepaintsOnlyChangedCellsOncePerFrame) {
    TerminalDisplay d(80, 25);
    TerminalView v(&d);
    v.setFocusPolicy(Qt::NoFocus);  // no caret to repaint
    v.resize(640, 400);
    v.show();
    PaintRecorder rec;
    v.installEventFilter(&rec);
    ProcessUntil([&] { return !rec.regions.empty(); });
    ASSERT_FALSE(rec.regions.empty());
    rec.regions.clear();

    // Many blocks and change notices within one frame: one paint, of the cells that
    // changed and nothing else.
    for (int i = 0; i < 50; ++i) {
        d.DisplayText(i % 2 ? "\x1b[3;5HA" : "\x1b[3;5HB");
        v.ModelChanged();
    }
    d.DisplayText("\x1b[10;20H\x1b[1;32mZ");
    v.ModelChanged();
    ProcessUntil([&] { return !rec.regions.empty(); });
    App().processEvents();
    ASSERT_EQ(rec.regions.size(), 1u);
    QRegion expected = QRegion(4 * 8, 2 * 16, 8, 16) + QRegion(19 * 8, 9 * 16, 8, 16);
    EXPECT_EQ(rec.regions[0], expected);

    // Nothing changed: nothing painted.
    rec.regions.clear();
    v.FlushChanges();
    App().processEvents();
    EXPECT_TRUE(rec.regions.empty());
}

TEST_F(TerminalViewTest, WidgetSizeAndFontSetTheGrid) {
    TerminalDisplay d(80, 25);
    TerminalView v(&d);
    int resized = 0;
    QObject::connect(&v, &TerminalView::terminalResized, [&](int, int) { ++resized; });
    v.resize(805, 330);  // the part cells cannot fill is margin
    App().processEvents();
    v.show();
    App().processEvents();
    EXPECT_EQ(d.Screen().ColumnCount(), 100);
    EXPECT_EQ(d.Screen().RowCount(), 20);
    EXPECT_GT(resized, 0);
    QFont big = DefaultTerminalFont();
    big.setPixelSize(32);
    v.SetTerminalFont(big);
    EXPECT_EQ(v.CellSize(), QSize(16, 32));
    EXPECT_EQ(d.Screen().ColumnCount(), 50);
    EXPECT_EQ(d.Screen().RowCount(), 10);
}

TEST_F(TerminalViewTest, TypedTextIsSignalled) {
    TerminalDisplay d;
    TerminalView v(&d);
    QStringList typed;
    QObject::connect(&v, &TerminalView::textTyped, [&](const QString& t) { typed << t; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&v, &press);
    EXPECT_EQ(typed, QStringList{QStringLiteral("a")});
}

// A board's menus and editors take Tab; with another widget beside the terminal the
// key must still go to the line and the focus stay.
TEST_F(TerminalViewTest, TabIsTypedNotAFocusMove) {
    TerminalDisplay d;  // outlives the window, whose closing still reaches the view
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* v = new TerminalView(&d);
    auto* other = new QWidget;
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(v);
    layout->addWidget(other);
    window.show();
    ProcessUntil([&] { return window.isVisible(); });
    v->setFocus();
    App().processEvents();
    ASSERT_TRUE(v->hasFocus());
    QStringList typed;
    QObject::connect(v, &TerminalView::textTyped, [&](const QString& t) { typed << t; });
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(v, &tab);
    App().processEvents();
    EXPECT_EQ(typed, QStringList{QStringLiteral("\t")});
    EXPECT_TRUE(v->hasFocus());
}

}  // namespace
}  // namespace ov::terminal
