/*
 * Drives two Qt widgets, a list over the scroll-back ring and a full-window typing grid, by
 * calling their methods and sending them key events, then checks what they show, send and write to
 * disk. The list tests fill a ScrollBack byte by byte first and open the list afterwards, since
 * the lines and the initial selection are read from it once open. Text sent from the list ends up
 * in a string of the fixture. File dialogs and message boxes are replaced by scripted objects,
 * installed by pointer and taken out again before those objects go out of scope.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/qt_app.h"
#include "config/parameter_record.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "terminal/history_ui/scrollback_list_view.h"
#include "terminal/history_ui/typing_editor_window.h"

namespace ov::terminal {
namespace {

namespace fs = std::filesystem;

// The application lives from the first test to the end of the run and is deleted
// before the process's static objects, which Qt's own statics need.
class QtEnvironment : public testing::Environment {
public:
    void TearDown() override { delete app; }
    QApplication* app = nullptr;
};

QtEnvironment* g_qt =
    static_cast<QtEnvironment*>(testing::AddGlobalTestEnvironment(new QtEnvironment));

// Has to run before the first widget of a test is built, because Qt aborts when a QWidget is
// constructed without a QApplication. The list tests get this from SetUp, the typing tests call it
// themselves.
QApplication& App() { return ov::test::TestApplication(); }

// The cast keeps bytes above 0x7F, such as box-drawing characters, in the range 128 to 255 where
// char is signed.
void Feed(ScrollBack& sb, std::string_view bytes) {
    for (char c : bytes) sb.Append(static_cast<uint8_t>(c));
}

// sendEvent delivers the key directly to the widget and returns after it was handled, so a test
// can check the result on the next line without running the event loop or holding the focus. No
// modifier can be passed.
void Press(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

class HistoryUiList : public testing::Test {
protected:
    void SetUp() override {
        App();
        m_buffer = std::make_unique<ScrollBack>();
        m_list = std::make_unique<ScrollBackListView>(*m_buffer);
        m_list->resize(640, 400);
        m_list->SetSender([this](std::string_view s) { m_sent += s; });
    }
    std::unique_ptr<ScrollBack> m_buffer;
    // Holds a reference to *m_buffer. Declared after it, so it is destroyed first and the
    // reference stays valid throughout its life.
    std::unique_ptr<ScrollBackListView> m_list;
    std::string m_sent;
};

TEST_F(HistoryUiList, EmptyScrollBackDoesNotOpen) {
    int opened = 0;
    QObject::connect(m_list.get(), &ScrollBackListView::opened, [&] { ++opened; });
    // Line ends alone make no lines, so the ring has received bytes and the list still has nothing
    // to show.
    Feed(*m_buffer, "\r\r");
    EXPECT_FALSE(m_list->ShowScrollBackList());
    EXPECT_FALSE(m_list->isVisible());
    EXPECT_EQ(opened, 0);
}

TEST_F(HistoryUiList, OpensOnLastLineWithCounter) {
    int opened = 0;
    QObject::connect(m_list.get(), &ScrollBackListView::opened, [&] { ++opened; });
    QStringList status;
    QObject::connect(m_list.get(), &ScrollBackListView::statusTextChanged,
                     [&](const QString& t) { status << t; });
    // DEF has no line end, yet it counts as the second line. Line numbers start at 1, so opening
    // on the last line gives 2, and that line is also the one marked.
    Feed(*m_buffer, "ABC\r\nDEF");
    ASSERT_TRUE(m_list->ShowScrollBackList());
    EXPECT_TRUE(m_list->isVisible());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(m_list->LineCount(), 2);
    EXPECT_EQ(m_list->CurrentLine(), 2);
    EXPECT_EQ(m_list->AllLines(), (std::vector<std::string>{"ABC", "DEF"}));
    EXPECT_EQ(m_list->MarkedLines(), (std::vector<std::string>{"DEF"}));
    // Stops the test here if no status arrived, since last() on an empty list is not allowed.
    ASSERT_GE(status.size(), 1);
    EXPECT_EQ(status.last(), QString("   Total 2 / Current 2   "));

    // Moving to another line updates the pane.
    Press(m_list.get(), Qt::Key_Up);
    EXPECT_EQ(m_list->CurrentLine(), 1);
    EXPECT_EQ(status.last(), QString("   Total 2 / Current 1   "));
    EXPECT_EQ(m_list->StatusText(), "   Total 2 / Current 1   ");
}

TEST_F(HistoryUiList, WhiteOnBlackTerminalFontExtendedSelection) {
    EXPECT_EQ(m_list->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(m_list->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(m_list->palette().color(QPalette::Highlight), QColor(Qt::white));
    EXPECT_EQ(m_list->selectionMode(), QAbstractItemView::ExtendedSelection);
    // QFontInfo describes the font that was really matched on this machine, where QFont would only
    // repeat what was asked for.
    EXPECT_TRUE(QFontInfo(m_list->font()).fixedPitch());
}

TEST_F(HistoryUiList, EscapeCloses) {
    int closed = 0;
    QObject::connect(m_list.get(), &ScrollBackListView::closed, [&] { ++closed; });
    Feed(*m_buffer, "line\n");
    ASSERT_TRUE(m_list->ShowScrollBackList());
    Press(m_list.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_list->isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(HistoryUiList, SendQuotedTakesMarkedLinesInOrderThenCloses) {
    int closed = 0;
    QObject::connect(m_list.get(), &ScrollBackListView::closed, [&] { ++closed; });
    Feed(*m_buffer, "one\r\ntwo\r\nthree\r\nfour");
    ASSERT_TRUE(m_list->ShowScrollBackList());
    auto* sel = m_list->selectionModel();
    // ClearAndSelect drops the mark that opening put on the last line, so "four" is not sent. Row
    // 2 is picked before row 0, and the text must still come out as "one", "three": list order,
    // not the order of marking.
    sel->select(m_list->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
    sel->select(m_list->model()->index(0, 0), QItemSelectionModel::Select);
    m_list->SendLinesQuoted();
    EXPECT_EQ(m_sent, "  <<Begin Quote>>\r\none\r\nthree\r\n  <<End Quote>>\r\n");
    EXPECT_FALSE(m_list->isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(HistoryUiList, ShiftExtendsSelectionAndSendPlain) {
    Feed(*m_buffer, "a~b\nc\nd");
    ASSERT_TRUE(m_list->ShowScrollBackList());
    // Built by hand because Press sends no modifiers. From the last line, "d", two steps up extend
    // the marks over "c" to "a~b", and the tilde must be sent unchanged.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);
    QApplication::sendEvent(m_list.get(), &up);
    QApplication::sendEvent(m_list.get(), &up);
    m_list->SendLinesPlain();
    EXPECT_EQ(m_sent, "a~b\r\nc\r\nd\r\n");
}

TEST_F(HistoryUiList, WriteMarkedAndAllLinesToFile) {
    // The process id keeps runs going on at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("ov_list_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ov::platform::ScriptedFileDialogs dialogs;
    ov::platform::InstallFileDialogs(&dialogs);
    Feed(*m_buffer, "first\r\nsecond\r\nthird\r\n");
    ASSERT_TRUE(m_list->ShowScrollBackList());
    // Each answer is queued just ahead of the write that asks for a file name. Nothing was
    // selected by the test, so the marked lines are just "third", the line marked on opening.
    dialogs.answers.push_back({(dir / "MARKED.SNA").string()});
    m_list->WriteMarkedLines();
    dialogs.answers.push_back({(dir / "ALL.SNA").string()});
    m_list->WriteAllLines();
    // Writing to a file leaves the list open, while sending quoted lines closes it.
    EXPECT_TRUE(m_list->isVisible());
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(dir / "MARKED.SNA"), "third\r\n");
    EXPECT_EQ(read(dir / "ALL.SNA"), "first\r\nsecond\r\nthird\r\n");
    ov::platform::InstallFileDialogs(nullptr);
    fs::remove_all(dir);
}

TEST_F(HistoryUiList, ListGrabsWithoutCrashOnPcCharacters) {
    // The first line holds code page 437 bytes for a double-line box top, which the model must
    // give as Unicode. The second holds a control byte, 0x7F and 0xFF, and is there to be painted
    // by the grab below.
    Feed(*m_buffer, "\xC9\xCD\xBB\n\x01\x7F\xFF");
    ASSERT_TRUE(m_list->ShowScrollBackList());
    QString shown = m_list->model()->index(0, 0).data().toString();
    EXPECT_EQ(shown, QString::fromUtf8("\u2554\u2550\u2557"));
    QImage image = m_list->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST(HistoryUiTyping, HiThenCloseWritesMessageAndCallsBack) {
    App();
    fs::path path =
        fs::temp_directory_path() / ("ov_typing_" + std::to_string(::getpid()) + ".TMP");
    TypingEditorWindow editor;
    EXPECT_EQ(editor.windowTitle(), QString("Typing Program"));
    QSize cell = editor.CellSize();
    // The grid lies under the window's menu bar.
    editor.resize(cell.width() * 6, editor.GridTop() + cell.height() * 2);
    editor.SetMessagePath(path.string());
    int closes = 0;
    editor.SetCloseCallback([&] { ++closes; });
    editor.ShowTypingEditor();
    ASSERT_EQ(editor.Grid().Columns(), 6);
    ASSERT_EQ(editor.Grid().Rows(), 2);
    Press(&editor, Qt::Key_H, "H");
    Press(&editor, Qt::Key_I, "i");
    // With "Hi" typed the cursor is at column 2 of 6. The Tab takes it to the start of row 1,
    // which is why the next character lands there.
    Press(&editor, Qt::Key_Tab, "\t");
    Press(&editor, Qt::Key_E, QString::fromUtf8("\u00e9"));  // PC character 0x82
    EXPECT_EQ(editor.Grid().RowText(0), "Hi    ");
    EXPECT_EQ(editor.Grid().RowText(1), "\x82     ");
    // The command again while the editor is open brings it forward with its text.
    editor.ShowTypingEditor();
    EXPECT_EQ(editor.Grid().RowText(0), "Hi    ");
    EXPECT_EQ(editor.Grid().CursorColumn(), 1);
    EXPECT_EQ(editor.Grid().CursorRow(), 1);
    // Home goes back from column 1 to column 0 of the same row, so Delete removes the 0x82 and
    // leaves row 1 blank.
    Press(&editor, Qt::Key_Home);
    Press(&editor, Qt::Key_Delete);
    EXPECT_EQ(editor.Grid().RowText(1), "      ");
    QImage image = editor.grab().toImage();
    EXPECT_FALSE(image.isNull());

    // Closing writes the message, runs the callback and releases the grid, all before close()
    // returns. The rows are written at full width with no line end between them: 6 + 6 characters,
    // then two line ends, 16 bytes in all.
    editor.close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(editor.Grid().HasGrid());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "Hi    " + std::string(6, ' ') + "\r\n\r\n");
    fs::remove(path);

    // Shown again at the same size it has a fresh grid.
    editor.ShowTypingEditor();
    EXPECT_TRUE(editor.Grid().HasGrid());
    EXPECT_EQ(editor.Grid().RowText(0), "      ");
}

TEST(HistoryUiTyping, EscapeClearsAndDoesNotClose) {
    App();
    TypingEditorWindow editor;
    QSize cell = editor.CellSize();
    // GridTop is not added here, so the menu bar takes its share of this height; the test reads
    // only row 0.
    editor.resize(cell.width() * 4, cell.height() * 2);
    editor.ShowTypingEditor();
    Press(&editor, Qt::Key_A, "a");
    Press(&editor, Qt::Key_Escape);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.Grid().RowText(0), "    ");
    editor.hide();
}

TEST(HistoryUiTyping, TooLargeWindowWarnsOnceAndTakesNoKeys) {
    App();
    ov::platform::ScriptedMessageBoxes boxes;
    ov::platform::InstallMessageBoxes(&boxes);
    TypingEditorWindow editor;
    QSize cell = editor.CellSize();
    // A window of 300 by 300 cells is refused: one message box is shown and no grid is made. The
    // editor must then take a key press without a grid to put it in.
    editor.resize(cell.width() * 300, cell.height() * 300);
    editor.ShowTypingEditor();
    EXPECT_FALSE(editor.Grid().HasGrid());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Type");
    Press(&editor, Qt::Key_A, "a");
    EXPECT_FALSE(editor.Grid().HasGrid());
    editor.hide();
    ov::platform::InstallMessageBoxes(nullptr);
}

}  // namespace
}  // namespace ov::terminal
