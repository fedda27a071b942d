// The main window's terminal on the offscreen platform: the 80 x 25 screen and its
// zoom in a window of any size, the screen-size setting and the terminal font kept
// across a restart through OV.INI and OV.PRM, and the keyboard focus at first show.
#include <gtest/gtest.h>

#include "common/shared_corpus.h"

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/qt_app.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/installed.h"
#include "serial/channel_state.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "session/ui/terminal_session.h"
#include "terminal/ansi_art.h"
#include "terminal/history/capture.h"
#include "terminal/history_ui/scrollback_list_view.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_font.h"
#include "terminal/view/terminal_view.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
using config::Prm;
namespace fld = config::fld;

QApplication& App() { return ov::test::TestApplication(); }

template <typename F>
bool ProcessUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 3000) App().processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A main window with its terminal, as start-up makes them once OV.PRM is loaded.
struct Window {
    MainWindow window;
    std::unique_ptr<TerminalSession> terminal = std::make_unique<TerminalSession>(&window);
    ~Window() { terminal.reset(); }
    terminal::TerminalView& View() { return terminal->View(); }
    const terminal::TerminalScreen& Screen() { return terminal->Display().Screen(); }
};

class TerminalWindowTest : public testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(terminal::DefaultFontAvailable()) << "fonts-pc is needed for the default face";
        m_old = fs::current_path();
        m_dir = fs::temp_directory_path() /
                ("ov-terminal-window-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::current_path(m_dir);
        Prm().Clear();
        ASSERT_EQ(config::LoadParameterFile(), config::kLoadOk);  // a fresh OV.PRM
    }
    void TearDown() override {
        fs::current_path(m_old);
        fs::remove_all(m_dir);
    }
    // Saves the record and starts afresh from OV.PRM, as a restart does.
    void Restart() {
        ASSERT_EQ(config::SaveParameterFile(), config::kRecordSize);
        Prm().Clear();
        ASSERT_EQ(config::LoadParameterFile(), config::kLoadOk);
    }
    fs::path m_old, m_dir;
    serial::ChannelState m_channel;
    platform::ScopedInstall<serial::ChannelState> m_channelInstalled{m_channel};
    terminal::CaptureFile m_capture;
    platform::ScopedInstall<terminal::CaptureFile> m_captureInstalled{m_capture};
    RunState m_runState;
    platform::ScopedInstall<RunState> m_runStateInstalled{m_runState};
};

TEST_F(TerminalWindowTest, OpensShowingExactlyEightyByTwentyFiveCellsWithTheFocus) {
    Window w;
    // Given before the window shows, so it does not depend on how the window
    // manager activates it.
    EXPECT_EQ(w.window.focusWidget(), &w.View());
    w.window.show();
    ASSERT_TRUE(ProcessUntil([&] { return w.window.isActiveWindow(); }));
    EXPECT_EQ(w.Screen().ColumnCount(), 80);
    EXPECT_EQ(w.Screen().RowCount(), 25);
    EXPECT_EQ(w.View().size(), QSize(640, 400));
    EXPECT_EQ(w.View().GridRect(), QRect(0, 0, 640, 400));
    EXPECT_TRUE(w.View().hasFocus())
        << "focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "nothing");
    // Panels are whole cells high: 64 pixels each for 16-pixel cells.
    EXPECT_EQ(w.window.findChild<QWidget*>("topPanel")->height(), 64);
    EXPECT_EQ(w.window.findChild<QWidget*>("bottomPanel")->height(), 64);
    EXPECT_EQ(Prm().Word(fld::kTopPanelHeight), 64);
    EXPECT_EQ(Prm().Word(fld::kBottomPanelHeight), 64);
    EXPECT_EQ(Prm().Word(fld::kCellWidth), 8);
    EXPECT_EQ(Prm().Word(fld::kCellHeight), 16);
}

// A larger window zooms the 80 x 25 screen by whole numbers, centred on the
// background; a smaller one shows the top-left part; the screen keeps its size.
TEST_F(TerminalWindowTest, LargerWindowZoomsSmallerShowsTopLeft) {
    Window w;
    w.window.show();
    ProcessUntil([&] { return w.window.isVisible(); });
    w.terminal->Display().DisplayText("\x1b[44m\x1b[2J\x1b[1;1H\xdb\x1b[25;80H\xdb");
    w.View().FlushChanges();
    QSize chrome = w.window.size() - w.View().size();
    struct Row {
        QSize view;
        int zoom;
        QPoint origin;
    };
    for (Row r : {Row{.view = {1400, 900}, .zoom = 2, .origin = {60, 50}},
                  Row{.view = {1920, 1200}, .zoom = 3, .origin = {0, 0}},
                  Row{.view = {2000, 1300}, .zoom = 3, .origin = {40, 50}},
                  Row{.view = {500, 300}, .zoom = 1, .origin = {0, 0}},
                  Row{.view = {500, 450}, .zoom = 1, .origin = {0, 25}}}) {
        SCOPED_TRACE(testing::Message() << r.view.width() << "x" << r.view.height());
        w.window.resize(r.view + chrome);
        ASSERT_TRUE(ProcessUntil([&] { return w.View().size() == r.view; }));
        EXPECT_EQ(w.Screen().ColumnCount(), 80);
        EXPECT_EQ(w.Screen().RowCount(), 25);
        EXPECT_EQ(w.View().Zoom(), r.zoom);
        EXPECT_EQ(w.View().GridRect(), QRect(r.origin, QSize(640, 400) * r.zoom));
        QImage shot = w.View().grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRgb ink = qRgb(170, 170, 170), blue = qRgb(0, 0, 143);
        // The full blocks in the corners, every zoomed pixel of them.
        EXPECT_EQ(shot.pixel(r.origin), ink);
        EXPECT_EQ(shot.pixel(r.origin + QPoint(8 * r.zoom - 1, 16 * r.zoom - 1)), ink);
        EXPECT_EQ(shot.pixel(r.origin + QPoint(8 * r.zoom, 0)), blue);
        QPoint last = r.origin + QPoint(640 * r.zoom - 1, 400 * r.zoom - 1);
        if (last.x() < shot.width() && last.y() < shot.height()) {
            EXPECT_EQ(shot.pixel(last), ink);
        }
        // Around the screen: the background colour.
        if (r.origin.x() > 0) {
            EXPECT_EQ(shot.pixel(r.origin.x() - 1, r.origin.y()), blue);
        }
        if (r.origin.y() > 0) {
            EXPECT_EQ(shot.pixel(r.origin.x(), r.origin.y() - 1), blue);
        }
        // Zoomed glyphs are scaled pixel for pixel: only the two colours appear.
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 5)
                ASSERT_TRUE(shot.pixel(x, y) == ink || shot.pixel(x, y) == blue) << x << "," << y;
    }
}

QAction* ScreenSizeAction(MainWindow& window, const QString& text) {
    auto* menu = window.findChild<QMenu*>("screenSizeMenu");
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(TerminalWindowTest, ScreenSizeMenuChoosesAndIsKeptInOvIni) {
    {
        Window w;
        ASSERT_TRUE(ScreenSizeAction(w.window, "80 x 25"));
        EXPECT_TRUE(ScreenSizeAction(w.window, "80 x 25")->isChecked());
        QAction* tall = ScreenSizeAction(w.window, "80 x 50");
        ASSERT_TRUE(tall);
        tall->trigger();
        EXPECT_EQ(w.Screen().ColumnCount(), 80);
        EXPECT_EQ(w.Screen().RowCount(), 50);
        EXPECT_TRUE(tall->isChecked());
        w.window.show();
        ASSERT_TRUE(ProcessUntil([&] { return w.View().size() == QSize(640, 800); }));
    }
    EXPECT_NE(ReadText(m_dir / "OV.INI").find("ScreenSize=80 x 50\n"), std::string::npos);
    Restart();
    {
        Window w;
        EXPECT_EQ(w.Screen().RowCount(), 50);
        EXPECT_TRUE(ScreenSizeAction(w.window, "80 x 50")->isChecked());
        // Following the window: the grid is as large as the area.
        ScreenSizeAction(w.window, "follow the window")->trigger();
        w.window.show();
        ProcessUntil([&] { return w.window.isVisible(); });
        w.window.resize(w.window.size() + QSize(160, 32));
        ASSERT_TRUE(ProcessUntil([&] { return w.Screen().ColumnCount() == 100; }));
        EXPECT_EQ(w.Screen().RowCount(), w.View().height() / 16);
    }
    EXPECT_NE(ReadText(m_dir / "OV.INI").find("ScreenSize=follow the window\n"), std::string::npos);
}

// The font chosen in the font dialog (command 130) is written into the record and
// comes back after a restart, with the cell size and the panel heights it gives.
TEST_F(TerminalWindowTest, ChosenFontSurvivesARestartThroughOvPrm) {
    const QString face = QStringLiteral("Px IBM EGA8");
    QFont ega(face);
    ega.setPointSize(12);
    if (QFontInfo(ega).family() != face)
        GTEST_SKIP() << "the Px IBM EGA8 face of fonts-pc is not installed";
    QSize cell;
    {
        Window w;
        bool dialogSeen = false;
        QTimer::singleShot(100, [&] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialogSeen = true;
            dialog->setCurrentFont(ega);
            dialog->accept();
        });
        w.window.RunCommand(kCmdFont);
        ASSERT_TRUE(dialogSeen) << "command 130 showed no font dialog";
        EXPECT_EQ(w.View().TerminalFont().family(), face);
        EXPECT_EQ(w.terminal->List().font().family(), face);
        cell = w.View().CellSize();
        EXPECT_NE(cell, QSize(8, 16));
        EXPECT_EQ(w.Screen().ColumnCount(), 80);
        EXPECT_EQ(w.Screen().RowCount(), 25);
    }
    EXPECT_EQ(Prm().Text(fld::kTerminalFontFace), face.toStdString());
    Restart();
    EXPECT_EQ(Prm().Word(fld::kTerminalFontHeight), 16);  // 12 points at 96 dots an inch
    EXPECT_EQ(Prm().Word(fld::kCellWidth), cell.width());
    EXPECT_EQ(Prm().Word(fld::kCellHeight), cell.height());
    int top = (56 + cell.height() - 1) / cell.height() * cell.height();
    int bottom = (60 + cell.height() - 1) / cell.height() * cell.height();
    EXPECT_EQ(Prm().Word(fld::kTopPanelHeight), top);
    EXPECT_EQ(Prm().Word(fld::kBottomPanelHeight), bottom);
    Window w;
    EXPECT_EQ(w.View().TerminalFont().family(), face);
    EXPECT_EQ(w.View().CellSize(), cell);
    EXPECT_EQ(w.terminal->List().font().family(), face);
    w.window.show();
    ASSERT_TRUE(ProcessUntil([&] {
        return w.View().size() == QSize(80 * cell.width(), 25 * cell.height());
    })) << w.View().width()
        << "x" << w.View().height();
    EXPECT_EQ(w.window.findChild<QWidget*>("topPanel")->height(), top);
    EXPECT_EQ(w.window.findChild<QWidget*>("bottomPanel")->height(), bottom);
}

TEST_F(TerminalWindowTest, AFaceThatIsNotInstalledFallsBackToTheDefault) {
    Prm().SetText(fld::kTerminalFontFace, "No Such Face Anywhere");
    Window w;
    EXPECT_EQ(w.View().CellSize(), QSize(8, 16));
    EXPECT_EQ(w.View().TerminalFont().family(), QStringLiteral("Px IBM VGA8"));
    // The stored choice is left for when the face comes back.
    EXPECT_EQ(Prm().Text(fld::kTerminalFontFace), "No Such Face Anywhere");
}

// A real board's menu in a window larger than the screen: the screen is drawn at
// twice its size, centred, each pixel of the 80 x 25 picture (as ovansi paints it)
// doubled exactly. With OV_SCREENSHOT set, the window's picture is written there
// (docs/ov-bbs-menu.png is made that way).
TEST_F(TerminalWindowTest, BoardMenuZoomedPixelForPixel) {
    OV_SHARED_OR_SKIP(menu, "corpus/ansi/bbs-menus/MAIN.ANS");
    std::ifstream in(menu, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::vector<uint8_t> art = terminal::ArtBytes(file);

    Window w;
    w.window.show();
    ProcessUntil([&] { return w.window.isVisible(); });
    QSize chrome = w.window.size() - w.View().size();
    w.window.resize(QSize(1400, 860) + chrome);
    ASSERT_TRUE(ProcessUntil([&] { return w.View().size() == QSize(1400, 860); }));
    w.terminal->Show(art.data(), static_cast<int>(art.size()));
    w.View().FlushChanges();
    App().processEvents();

    ASSERT_EQ(w.View().Zoom(), 2);
    QRect grid = w.View().GridRect();
    EXPECT_EQ(grid, QRect(60, 30, 1280, 800));
    QImage shown = w.View().grab().toImage().convertToFormat(QImage::Format_RGB32);
    terminal::TerminalView plain(&w.terminal->Display());
    plain.SetFollowWidgetSize(false);
    plain.resize(plain.GridPixelSize());
    QImage once = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(once.size(), QSize(640, 400));
    QImage twice = once.scaled(1280, 800, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Every pixel but the caret's cell (the caret is drawn only where the focus is).
    QImage zoomed = shown.copy(grid);
    QRect caretCell(w.Screen().CursorColumn() * 16, w.Screen().CursorRow() * 32, 16, 32);
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1280; ++x)
            if (!caretCell.contains(x, y) && zoomed.pixel(x, y) != twice.pixel(x, y) &&
                differing++ == 0)
                first = QPoint(x, y);
    EXPECT_EQ(differing, 0) << "the zoomed screen is not the picture doubled, first at "
                            << first.x() << "," << first.y();
    // The menu's text is where the picture has it.
    EXPECT_EQ(w.Screen().At(4, 11).ch, 'M');

    if (const char* out = std::getenv("OV_SCREENSHOT")) {
        EXPECT_TRUE(w.window.grab().save(QString::fromLocal8Bit(out), "PNG")) << out;
    }
}

}  // namespace
}  // namespace ov::session
