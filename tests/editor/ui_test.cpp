// Scrivel's windows under the offscreen platform: real frame, real children and edit
// controls, real files; only the modal questions are answered by script.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

#include "common/env_guard.h"
#include "common/param_name.h"
#include "editor/document_file.h"
#include "editor/editor_strings.h"
#include "editor/ui/edit_child.h"
#include "editor/ui/editor_dialogs.h"
#include "editor/ui/editor_frame.h"
#include "editor/ui/icon_bar.h"
#include "editor/ui/key_states.h"
#include "editor/ui/status_bar.h"
#include "platform/message_box.h"
#include "platform/qt/qt_message_boxes.h"

namespace ov::editor::ui {
namespace {

using platform::kIdCancel;
using platform::kIdNo;
using platform::kIdYes;
using namespace Qt::StringLiterals;

// Drives a real editor frame through its commands and Qt events, then compares three results: the
// text in the edit control, the bytes on disk and the message boxes that were shown. The fixture
// gives each test a fresh folder, key states and frame, with queued answers that must be in place
// before the command that asks, because the command blocks on the answer. Names from saveNames are
// used up from the front, and an empty queue stands for a cancelled dialog. Towards the end some
// tests put real dialogs and boxes in place of the script and answer them from a timer armed
// beforehand.
class ScriptedDialogs : public EditorDialogs {
public:
    // The list is handed out unchanged and not used up, so a second call returns the same names
    // until a test sets others.
    QStringList OpenFileNames(QWidget*) override {
        ++openCalls;
        return openNames;
    }
    QString SaveFileName(QWidget*, const QString&) override {
        ++saveCalls;
        // An empty queue gives a null string, the same result a rejected real Save As dialog
        // gives. A test that queues one name and causes two dialogs therefore sees the second one
        // cancelled.
        if (saveNames.empty()) return {};
        QString n = saveNames.front();
        saveNames.pop_front();
        return n;
    }
    // Without pdfPath this reports that no printer was chosen. With it, the caller's printer is
    // turned into a PDF writer, so printing needs no print queue and leaves a file whose text can
    // be checked.
    bool ChoosePrinter(QWidget*, QPrinter& printer) override {
        if (pdfPath.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    }
    QStringList openNames;
    std::deque<QString> saveNames;
    QString pdfPath;
    // Counted before the answer is looked up, so a cancelled dialog counts as well. Tests use the
    // numbers to prove that a dialog did or did not appear.
    int openCalls = 0, saveCalls = 0;
};

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here. Where the difference matters, tests ask QFile::exists.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates the file and rewrites it in place, so it stays the same file and
// is not replaced by another. The bytes are flushed when f goes out of scope. A failed ASSERT
// leaves this helper but not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Owns whatever a frame needs around it. Tests reach the frame through m_frame, queue answers in
// m_dialogs and m_boxes, and read back what those two recorded.
class EditorFrameTest : public ::testing::Test {
protected:
    // Order matters here: the application must exist before any widget, and the box service and
    // key states before the frame that uses them. A failed ASSERT skips the test body, yet
    // TearDown still runs, which works because resetting an empty pointer does nothing.
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "editor_ui_test";
        static char* argv[] = {arg0, nullptr};
        // Qt allows one application object per process, so the first test creates it and the later
        // ones share it. It is not deleted, and argc and argv are static because QApplication
        // keeps referring to them for its whole life.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        ASSERT_TRUE(m_dir.isValid());
        platform::InstallMessageBoxes(&m_boxes);
        m_keys = std::make_unique<KeyStates>(false);
        m_keys->WatchApplication();
        m_frame = std::make_unique<EditorFrame>(&m_dialogs, m_keys.get());
        m_frame->resize(900, 600);
        m_frame->show();
        // Showing and resizing leave layout events in the queue. They are handled here so that a
        // test reading positions or sizes sees the settled frame.
        QApplication::processEvents();
    }
    // The frame goes first because it holds plain pointers to the dialogs and the key states. The
    // box service is taken out last, so a box raised while the frame is destroyed would still
    // reach the script, and no pointer to m_boxes remains once the fixture is gone.
    void TearDown() override {
        m_frame.reset();
        m_keys.reset();
        platform::InstallMessageBoxes(nullptr);
    }
    // Builds the name and creates nothing, so it serves equally for files that must not exist.
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Keeps the order in which the boxes came up. Comparing the whole vector checks the number of
    // boxes, their order and their wording in one step.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& b : m_boxes.shown) out.push_back(b.text);
        return out;
    }
    // Inserts at the end through the edit control's cursor, so the change can be undone and marks
    // the document as modified. No key event is involved; TypeKeys covers that path.
    void Type(EditChild* child, const QString& text) {
        child->Edit()->moveCursor(QTextCursor::End);
        child->Edit()->insertPlainText(text);
    }
    // The child must still be open in the frame, as its subwindow is used unchecked. The result
    // tells whether the close was accepted: after false the child can still be used, after true
    // its pointer must be left alone.
    bool CloseChild(EditChild* child) {
        QMdiSubWindow* sub = m_frame->SubWindowOf(child);
        bool closed = sub->close();
        QApplication::processEvents();
        return closed;
    }

    // Declared first and so destroyed last: the folder and its contents are deleted after the
    // members that may still have files there.
    QTemporaryDir m_dir;
    platform::ScriptedMessageBoxes m_boxes;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<KeyStates> m_keys;
    std::unique_ptr<EditorFrame> m_frame;
};

TEST_F(EditorFrameTest, FrameHasTheNamedClassesAndBars) {
    EXPECT_EQ(m_frame->objectName(), "MdiFrameClass");
    EXPECT_EQ(m_frame->Icons()->objectName(), "IconBarClass");
    EXPECT_EQ(m_frame->Status()->objectName(), "StatBarClass");
    // The button count is checked before the positions, so a missing button shows up as such and
    // not just as a differing list.
    EXPECT_EQ(m_frame->Icons()->Buttons().size(), 8u);
    EXPECT_EQ(m_frame->Icons()->height(), 29);
    // The buttons sit where the layout table puts them, a gap after Print and Paste.
    std::vector<int> xs;
    for (auto* b : m_frame->Icons()->Buttons()) xs.push_back(b->x());
    // Neighbours in a group are 24 apart and a gap doubles that: 5, 29, 53, 77, then 77 + 48 =
    // 125, 149, 173, then 173 + 48 = 221.
    EXPECT_EQ(xs, (std::vector<int>{5, 29, 53, 77, 125, 149, 173, 221}));
    EditChild* child = m_frame->NewDocument();
    EXPECT_EQ(child->objectName(), "EditChildClass");
    // The control's number is kept as a dynamic property on the widget, where toInt() would give 0
    // if it were not set.
    EXPECT_EQ(child->Edit()->property("controlId").toInt(), 101);
    // The screenshot test searches for exactly this cyan, so a change of text colour has to be
    // made there too.
    EXPECT_EQ(child->Edit()->palette().color(QPalette::Text), QColor(0, 255, 255));
    EXPECT_EQ(child->Edit()->palette().color(QPalette::Base), QColor(Qt::black));
}

// Children() lists documents in the order they were made, and the number in the title counts up
// within one frame. A fresh frame per test is why other tests can rely on "Untitled:1".
TEST_F(EditorFrameTest, ThreeNewCommandsNumberTheirTitles) {
    for (int i = 0; i < 3; ++i) m_frame->RunCommand(kCmdNew);
    QStringList titles;
    for (EditChild* c : m_frame->Children()) titles << c->Title();
    EXPECT_EQ(titles, QStringList({"Untitled:1", "Untitled:2", "Untitled:3"}));
    EXPECT_TRUE(m_frame->Children().front()->IsUntitled());
}

// A null path stands for a start without a file. StartedWithFile() then stays false, which matters
// later: it decides whether Exit saves silently or asks.
TEST_F(EditorFrameTest, StartWithoutAFileMakesANewDocument) {
    m_frame->Start(QString());
    ASSERT_EQ(m_frame->Children().size(), 1);
    EXPECT_EQ(m_frame->ActiveChild()->Title(), "Untitled:1");
    EXPECT_FALSE(m_frame->StartedWithFile());
}

// The chosen name has no extension of its own, but its folder has a dot. Looking for a dot in the
// whole path would take "d/README" for an extension and write the file without .TXT.
TEST_F(EditorFrameTest, SaveAsAppliesTheTxtRuleEvenWithADotInADirectory) {
    QDir(m_dir.path()).mkdir("notes.d");
    EditChild* child = m_frame->NewDocument();
    Type(child, "remember\n");
    // One name is queued, so a second dialog would come back as cancelled and show up in
    // saveCalls.
    m_dialogs.saveNames = {Path("notes.d/README")};
    m_frame->RunCommand(kCmdSave);  // untitled: through Save As
    EXPECT_EQ(m_dialogs.saveCalls, 1);
    EXPECT_EQ(ReadFile(Path("notes.d/README.TXT")), "remember\n");
    EXPECT_FALSE(QFile::exists(Path("notes.d/README")));
    EXPECT_FALSE(child->IsModified());
    EXPECT_FALSE(child->IsUntitled());
    // The title keeps the name as it was chosen, while the file on disk carries the added .TXT.
    // The two differ on purpose, so the title is not the path to read back.
    EXPECT_EQ(child->Title(), Path("notes.d/README"));
    // A second Save needs no dialog.
    Type(child, "more\n");
    m_frame->RunCommand(kCmdSave);
    EXPECT_EQ(m_dialogs.saveCalls, 1);
    // The second save must land in the same README.TXT, with both pieces of text, and not in a new
    // file named after the title.
    EXPECT_EQ(ReadFile(Path("notes.d/README.TXT")), "remember\nmore\n");
}

// The counterpart of the rule above: the extension is added to a name chosen in Save As, not to
// one that was opened. Otherwise saving an opened Makefile would leave the original untouched and
// create a second file.
TEST_F(EditorFrameTest, AFileOpenedUnderItsOwnNameIsSavedInPlace) {
    WriteFile(Path("Makefile"), "all:\n\ttrue\n");
    EditChild* child = m_frame->OpenFile(Path("Makefile"));
    ASSERT_NE(child, nullptr);
    Type(child, "# end\n");
    m_frame->RunCommand(kCmdSave);
    EXPECT_EQ(ReadFile(Path("Makefile")), "all:\n\ttrue\n# end\n");
    EXPECT_FALSE(QFile::exists(Path("Makefile.TXT")));
}

// In this text the matches start at offsets 0, 8 and 12: "cat" and its line end take 0 to 3, "dog"
// 4 to 7, "Cat" 8 to 11. The expected positions below are these offsets.
TEST_F(EditorFrameTest, FindAndFindNextWalkThroughTheOccurrences) {
    WriteFile(Path("pets.txt"), "cat\ndog\nCat\ncat\n");
    EditChild* child = m_frame->OpenFile(Path("pets.txt"));
    ASSERT_NE(child, nullptr);
    // There is no search text yet, so there is nothing for Find Next to repeat.
    EXPECT_FALSE(m_frame->Action(kCmdFindNext)->isEnabled());
    m_frame->RunCommand(kCmdFind);
    FindDialog* find = m_frame->Find();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->DownButton()->isChecked());
    EXPECT_FALSE(m_frame->Action(kCmdFind)->isEnabled());  // greyed while open
    find->TextField()->setText("cat");
    find->FindNextButton()->click();
    EXPECT_EQ(child->Edit()->textCursor().selectionStart(), 0);  // the caret was before it
    m_frame->RunCommand(kCmdFindNext);
    EXPECT_EQ(child->Edit()->textCursor().selectionStart(), 8);  // "Cat": case ignored
    m_frame->RunCommand(kCmdFindNext);
    EXPECT_EQ(child->Edit()->textCursor().selectionStart(), 12);
    EXPECT_EQ(child->Edit()->textCursor().selectedText(), "cat");
    // The match at 12 was the last one, and the search does not wrap round to the top, so this
    // fourth search ends in a box. The selection has to stay at 12, because the upward search
    // below starts from there.
    m_frame->RunCommand(kCmdFindNext);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Not able to find - cat"});
    EXPECT_EQ(m_boxes.shown.back().caption, "Scrivel");
    EXPECT_EQ(m_boxes.shown.back().icon, platform::BoxIcon::Information);

    // Upwards with match case: from the last match back to the first lower-case "cat".
    find->MatchCaseBox()->setChecked(true);
    find->UpButton()->setChecked(true);
    find->FindNextButton()->click();
    // Going up from 12, the "Cat" at 8 is passed over because its case differs, which leaves the
    // match at 0. A search that ignored the check box would stop at 8.
    EXPECT_EQ(child->Edit()->textCursor().selectionStart(), 0);
    find->close();
    // Pending events are handled before Find() is read, so that the frame has taken note of the
    // closed dialog.
    QApplication::processEvents();
    EXPECT_EQ(m_frame->Find(), nullptr);
    EXPECT_TRUE(m_frame->Action(kCmdFind)->isEnabled());
    // The search text outlives the dialog, so Find Next stays available after it is closed.
    EXPECT_TRUE(m_frame->Action(kCmdFindNext)->isEnabled());
}

TEST_F(EditorFrameTest, AFileOverTheLimitIsRefusedNotTruncated) {
    // One byte over the limit is the smallest file that must be refused, so a comparison that is
    // off by one fails here. The message's 8192k is 8192 * 1024 = 8388608 bytes.
    QByteArray big(static_cast<qsizetype>(kMaxDocumentBytes) + 1, 'x');
    WriteFile(Path("big.txt"), big);
    // A refusal is reported by a null child together with a box. A missing file also brings a box
    // but does return a child, so callers must check the pointer and not the box.
    EXPECT_EQ(m_frame->OpenFile(Path("big.txt")), nullptr);
    EXPECT_TRUE(m_frame->Children().isEmpty());  // nothing left open to save over it
    EXPECT_EQ(
        Texts(),
        std::vector<std::string>{
            ("File '" + Path("big.txt") + "' is larger than 8192k byte limit").toStdString()});
    EXPECT_EQ(ReadFile(Path("big.txt")).size(), big.size());
    // 40 KB, beyond the classic edit control, is taken whole.
    WriteFile(Path("40k.txt"), QByteArray(40 * 1024, 'y'));
    EditChild* child = m_frame->OpenFile(Path("40k.txt"));
    ASSERT_NE(child, nullptr);
    // 40 * 1024 = 40960 characters, one for each byte, as the text has no line ends that could be
    // folded.
    EXPECT_EQ(child->Edit()->toPlainText().size(), 40 * 1024);
}

TEST_F(EditorFrameTest, AMissingFileStaysOpenUnderItsNameToBeCreated) {
    // No file of this name exists, and the box about it does not prevent the child from being
    // opened with the path as its name.
    EditChild* child = m_frame->OpenFile(Path("new.txt"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           ("Not able to open file '" + Path("new.txt") + "'").toStdString()});
    Type(child, "fresh");
    // The path is already known, so this saves without a dialog and creates the file. Had another
    // program made it in the meantime, the save would ask first, as a later test shows.
    m_frame->RunCommand(kCmdSave);
    EXPECT_EQ(ReadFile(Path("new.txt")), "fresh");
}

// An untitled document is offered a name even when it is empty and unchanged. Here the name is
// accepted, so an empty kept.txt appears, which is why the check is for existence and not for
// content.
TEST_F(EditorFrameTest, ClosingAnUntitledChildOffersSaveAsFirst) {
    EditChild* child = m_frame->NewDocument();
    m_dialogs.saveNames = {Path("kept.txt")};
    EXPECT_TRUE(CloseChild(child));
    EXPECT_EQ(m_dialogs.saveCalls, 1);
    EXPECT_TRUE(QFile::exists(Path("kept.txt")));
    EXPECT_TRUE(m_boxes.shown.empty());  // saved, so nothing to ask
    EXPECT_TRUE(m_frame->Children().isEmpty());
    // Cancelling the dialog of an unchanged document just closes it.
    CloseChild(m_frame->NewDocument());
    // The queue was emptied by the first close, so this second dialog came back cancelled. With no
    // edits to lose, that does not hold the close up.
    EXPECT_EQ(m_dialogs.saveCalls, 2);
    EXPECT_TRUE(m_frame->Children().isEmpty());
}

// A document with a path and no edits has nothing to name and nothing to save, so neither kind of
// question may appear.
TEST_F(EditorFrameTest, ClosingANamedUnchangedChildAsksNothing) {
    WriteFile(Path("a.txt"), "a");
    CloseChild(m_frame->OpenFile(Path("a.txt")));
    EXPECT_EQ(m_dialogs.saveCalls, 0);
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_TRUE(m_frame->Children().isEmpty());
}

// One answer to the change question, whether the child is gone afterwards, and the bytes the file
// must then hold.
struct CloseRow {
    int answer;
    bool closed;
    QByteArray onDisk;
};

// GoogleTest finds this by argument type and prints the row through it, so a failure names the
// answer instead of dumping raw bytes.
void PrintTo(const CloseRow& r, std::ostream* os) {
    *os << (r.answer == kIdYes ? "Yes" : r.answer == kIdNo ? "No" : "Cancel");
}

class EditorChangeQuestion : public EditorFrameTest,
                             public ::testing::WithParamInterface<CloseRow> {};

TEST_P(EditorChangeQuestion, AnswersOnClose) {
    const CloseRow& r = GetParam();
    WriteFile(Path("doc.txt"), "old\n");
    EditChild* child = m_frame->OpenFile(Path("doc.txt"));
    ASSERT_NE(child, nullptr);
    Type(child, "new\n");
    // Queued before the close, since the question is put and answered inside the call to close().
    m_boxes.answers = {r.answer};
    EXPECT_EQ(CloseChild(child), r.closed);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, "File has been changed. Save file before closing?");
    EXPECT_EQ(m_boxes.shown[0].buttons, platform::BoxButtons::YesNoCancel);
    EXPECT_EQ(m_boxes.shown[0].icon, platform::BoxIcon::Question);
    EXPECT_EQ(ReadFile(Path("doc.txt")), r.onDisk);
    EXPECT_EQ(m_frame->Children().size(), r.closed ? 0 : 1);
    if (!r.closed) {
        // Cancel: the document is still there with its edits.
        EXPECT_EQ(m_frame->Children().front()->Edit()->toPlainText(), "old\nnew\n");
        EXPECT_TRUE(m_frame->Children().front()->IsModified());
    }
}

// The typed line reaches the disk with Yes alone. No closes and drops it, leaving "old\n", and
// Cancel leaves both the file and the open document as they were. Without a name generator the
// cases are numbered 0 to 2 in this order.
INSTANTIATE_TEST_SUITE_P(
    Answers, EditorChangeQuestion,
    ::testing::Values(CloseRow{.answer = kIdYes, .closed = true, .onDisk = "old\nnew\n"},
                      CloseRow{.answer = kIdNo, .closed = true, .onDisk = "old\n"},
                      CloseRow{.answer = kIdCancel, .closed = false, .onDisk = "old\n"}));

// A failed save must count as a refusal to close, or the text would be lost. The document is
// untitled, so closing goes through Save As first, and the folder in the chosen path does not
// exist.
TEST_F(EditorFrameTest, YesWithAFailingSaveKeepsTheChildOpen) {
    EditChild* child = m_frame->NewDocument();
    Type(child, "precious");
    const QString bad = Path("no/such/dir/x.txt");
    m_dialogs.saveNames = {bad, bad};
    m_boxes.answers = {platform::kIdOk, kIdYes, platform::kIdOk};
    EXPECT_FALSE(CloseChild(child));
    const std::string create = ("Not able to create file '" + bad + "'").toStdString();
    // One box in total: the close ends at the failed save and does not go on to the change
    // question, whose answer is queued but not reached.
    EXPECT_EQ(Texts(), (std::vector<std::string>{create}));
    EXPECT_EQ(m_frame->Children().size(), 1);
    EXPECT_EQ(child->Edit()->toPlainText(), "precious");
    // The failed path must not stick to the document, or a later Save would go straight to it
    // without asking for a name.
    EXPECT_TRUE(child->IsUntitled());
}

// The question is the same as for closing one child, but No has another effect here: it stops the
// exit, where closing a single child with No drops the edits and goes on.
TEST_F(EditorFrameTest, ExitAsksForEveryChangedChild) {
    WriteFile(Path("one.txt"), "1");
    WriteFile(Path("two.txt"), "2");
    EditChild* one = m_frame->OpenFile(Path("one.txt"));
    EditChild* two = m_frame->OpenFile(Path("two.txt"));
    m_frame->OpenFile(Path("one.txt"));  // unchanged: agrees without a question
    Type(one, "+");
    Type(two, "+");

    // Cancel and No each stop the exit at the first changed child, edits kept.
    for (int answer : {kIdCancel, kIdNo}) {
        // The record is emptied for each answer, so the count of 1 below belongs to this attempt
        // alone.
        m_boxes.shown.clear();
        m_boxes.answers = {answer};
        m_frame->RunCommand(kCmdExit);
        EXPECT_TRUE(m_frame->isVisible());
        // Two documents are changed, so a single box proves that the exit stopped before it
        // reached the second one.
        EXPECT_EQ(m_boxes.shown.size(), 1u);
        EXPECT_EQ(one->Edit()->toPlainText(), "1+");
        EXPECT_EQ(ReadFile(Path("one.txt")), "1");
    }

    // Yes saves each changed child in turn and lets the exit finish.
    m_boxes.shown.clear();
    // One Yes for each of the two changed documents. The unchanged one must not use up an answer.
    m_boxes.answers = {kIdYes, kIdYes};
    m_frame->RunCommand(kCmdExit);
    // The frame is hidden but still owned by the fixture, so it can be queried here and is
    // destroyed in TearDown.
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_EQ(m_boxes.shown.size(), 2u);
    EXPECT_EQ(ReadFile(Path("one.txt")), "1+");
    EXPECT_EQ(ReadFile(Path("two.txt")), "2+");
}

// Ended by a signal: the edits of every changed document go to a new recovery file
// (beside a named one, never over an earlier recovery; untitled ones into the
// fallback folder), the documents themselves stay as they were, and nothing more is
// asked, even by a close already under way.
TEST_F(EditorFrameTest, EndingBySignalWritesChangedDocumentsToRecoveryFiles) {
    WriteFile(Path("notes.txt"), "on disk\r\n");
    // The plain recovery name is already taken, which forces the next free one,
    // notes.txt.recovered-2. The old content is compared afterwards to show that it was not
    // touched.
    WriteFile(Path("notes.txt.recovered"), "an earlier recovery");
    EditChild* named = m_frame->OpenFile(Path("notes.txt"));
    Type(named, "typed");
    EditChild* untitled = m_frame->NewDocument();
    Type(untitled, "draft");
    WriteFile(Path("unchanged.txt"), "as it was");
    m_frame->OpenFile(Path("unchanged.txt"));
    // The fallback folder is made inside the test folder and passed in explicitly, so the user's
    // real home plays no part in this test.
    QDir(m_dir.path()).mkdir("home");
    ASSERT_TRUE(m_boxes.shown.empty());

    bool allSaved = false;
    // Returns the paths actually written, here the named document's and then the untitled one's.
    // The unchanged document has no entry. The flag tells separately whether every changed
    // document could be written.
    QStringList written = m_frame->EndWithRecovery({{Path("home").toStdString(), ""}}, &allSaved);
    EXPECT_TRUE(allSaved);
    EXPECT_EQ(written,
              QStringList({Path("notes.txt.recovered-2"), Path("home/Untitled-1.recovered")}));
    // The recovery file keeps the document's own line ends: the CR LF from the disk is still there
    // in front of the typed text.
    EXPECT_EQ(ReadFile(Path("notes.txt.recovered-2")), "on disk\r\ntyped");
    EXPECT_EQ(ReadFile(Path("home/Untitled-1.recovered")), "draft");
    EXPECT_EQ(ReadFile(Path("notes.txt")), "on disk\r\n");
    EXPECT_EQ(ReadFile(Path("notes.txt.recovered")), "an earlier recovery");
    EXPECT_FALSE(QFile::exists(Path("unchanged.txt.recovered")));
    // The mode is owner read and write and nothing more, so other users of the machine cannot read
    // an unsaved draft.
    EXPECT_EQ(
        std::filesystem::status(Path("home/Untitled-1.recovered").toStdString()).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    m_frame->RunCommand(kCmdExit);  // ignored now
    // This document still has unsaved edits, and normally its close would bring up the change
    // question. After the recovery it closes without one, and the frame does the same below.
    EXPECT_TRUE(CloseChild(named));
    EXPECT_TRUE(m_frame->close());
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_EQ(m_dialogs.saveCalls, 0);
}

// Starting with a file changes what Exit does: the edits are written back without the change
// question that a frame started empty would put.
TEST_F(EditorFrameTest, ExitSaveSavesFirstWhenStartedWithAFile) {
    WriteFile(Path("cmd.txt"), "from ov\r\n");
    m_frame->Start(Path("cmd.txt"));
    EXPECT_TRUE(m_frame->StartedWithFile());
    ASSERT_NE(m_frame->ActiveChild(), nullptr);
    Type(m_frame->ActiveChild(), "edited\r\n");
    m_frame->RunCommand(kCmdExit);
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_EQ(ReadFile(Path("cmd.txt")), "from ov\r\nedited\r\n");
}

// Files come back from a load and a save with every byte as it was.
TEST_F(EditorFrameTest, LoadAndSaveAreByteExact) {
    QByteArray all;
    // Byte values 0 to 255 once each, in order. The run holds a NUL, and an LF and a CR that are
    // not a pair, so a loader that assumes text or normalises line ends fails on it.
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    // The NUL entry needs its length spelled out, 3 + 1 + 6 + 1 = 11, because a QByteArray made
    // from a bare literal stops at the first NUL. The entry starting with \xef is split into two
    // literals because a hex escape takes in every hex digit that follows, and the "b" of "bom" is
    // one.
    const QByteArray files[] = {
        "dos\r\nlines\r\n",
        "unix\nlines\n",
        "mixed\r\nends\nlone\rcr\r\n",
        "\xc9\xcd\xcd\xbb\r\n\xba\xb0\xb1\xb2\xba\r\n\xc8\xcd\xcd\xbc\r\n\x1a",
        "caf\xc3\xa9 na\xc3\xafve \xe2\x82\xac \xc2\xa0nbsp \xf0\x9f\x98\x80\n",
        QByteArray("nul\0inside\x0c", 11),
        "\xef\xbb\xbf"
        "bom\r\n",
        // Characters the text widget gives a meaning of its own: line separator, object
        // replacement, a noncharacter.
        "line\xe2\x80\xa8sep \xef\xbf\xbc obj \xef\xbf\xbe\r\n",
        all,
    };
    int n = 0;
    for (const QByteArray& bytes : files) {
        QString path = Path(QString("rt%1.txt").arg(n++));
        WriteFile(path, bytes);
        EditChild* child = m_frame->OpenFile(path);
        ASSERT_NE(child, nullptr);
        // With the original gone, the comparison can only succeed if the save wrote the bytes anew
        // from the document. If the file were left in place, a save that did nothing would pass.
        QFile::remove(path);
        // Nothing was typed, so the document is marked as changed by hand to give Save something
        // to write.
        child->SetModified(true);
        m_frame->RunCommand(kCmdSave);
        // n was already raised when the path was built, so a failure message shows one more than
        // the number in the file name: 1 stands for rt0.txt.
        EXPECT_EQ(ReadFile(path), bytes) << n;
    }
    EXPECT_TRUE(m_boxes.shown.empty());
}

// The edit control works with bare line feeds, and the document's own style is put back at save.
// So "c\nd" typed into a CR LF file comes out as "c\r\nd".
TEST_F(EditorFrameTest, NewLinesTypedIntoADosFileGetCrLf) {
    WriteFile(Path("dos.txt"), "a\r\nb\r\n");
    EditChild* child = m_frame->OpenFile(Path("dos.txt"));
    Type(child, "c\nd");
    m_frame->RunCommand(kCmdSave);
    EXPECT_EQ(ReadFile(Path("dos.txt")), "a\r\nb\r\nc\r\nd");
}

TEST_F(EditorFrameTest, TimeDateStampReplacesTheSelection) {
    EditChild* child = m_frame->NewDocument();
    Type(child, "at XX now");
    QTextCursor c = child->Edit()->textCursor();
    // In "at XX now" the two X stand at offsets 3 and 4. Setting the position to 3 and moving it
    // to 5 with the anchor kept selects just these two.
    c.setPosition(3);
    c.setPosition(5, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection has no effect on the control until the copy is
    // handed back.
    child->Edit()->setTextCursor(c);
    m_frame->RunCommand(kCmdTimeDate);
    // Anchored at both ends, so the stamp must replace the X pair and leave the words around it
    // alone. Two blanks separate time and date. The pattern accepts any digits, so it does not pin
    // the order of day and month.
    static const QRegularExpression re("^at \\d\\d:\\d\\d:\\d\\d  \\d\\d/\\d\\d/\\d\\d now$");
    EXPECT_TRUE(re.match(child->Edit()->toPlainText()).hasMatch())
        << child->Edit()->toPlainText().toStdString();
}

TEST_F(EditorFrameTest, EditCommands) {
    EditChild* child = m_frame->NewDocument();
    Type(child, "hello world");
    m_frame->RunCommand(kCmdSelectAll);
    EXPECT_EQ(child->Edit()->textCursor().selectedText(), "hello world");
    // Copy has to leave the selection in place, because the Delete that follows relies on it.
    // Delete in turn must not touch the clipboard, or the two pastes would bring nothing back.
    m_frame->RunCommand(kCmdCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello world");
    m_frame->RunCommand(kCmdDelete);
    EXPECT_EQ(child->Edit()->toPlainText(), "");
    m_frame->RunCommand(kCmdPaste);
    m_frame->RunCommand(kCmdPaste);
    EXPECT_EQ(child->Edit()->toPlainText(), "hello worldhello world");
    // A paste is one undo step, so a single Undo takes back the second paste whole and leaves the
    // first.
    m_frame->RunCommand(kCmdUndo);
    EXPECT_EQ(child->Edit()->toPlainText(), "hello world");
}

TEST_F(EditorFrameTest, MenuEnablingFollowsTheRules) {
    auto enabled = [&](int cmd) { return m_frame->Action(cmd)->isEnabled(); };
    // The clipboard holds text from the start, so Paste being greyed below is due to the missing
    // document and not to an empty clipboard.
    QGuiApplication::clipboard()->setText("clip");
    m_frame->RefreshCommandState();
    for (int c :
         {kCmdUndo, kCmdCut, kCmdCopy, kCmdPaste, kCmdDelete, kCmdSelectAll, kCmdTimeDate, kCmdFind,
          kCmdFindNext, kCmdPrint, kCmdSave, kCmdSaveAs, kCmdTile, kCmdCascade, kCmdArrangeIcons})
        EXPECT_FALSE(enabled(c)) << c;
    // These three make sense without a document and must stay available, or an empty frame could
    // not be used or left.
    EXPECT_TRUE(enabled(kCmdNew) && enabled(kCmdOpen) && enabled(kCmdExit));
    EXPECT_FALSE(m_frame->Icons()->ButtonFor(kCmdSave)->isEnabled());
    EXPECT_TRUE(m_frame->Icons()->ButtonFor(kCmdNew)->isEnabled());

    EditChild* child = m_frame->NewDocument();
    EXPECT_TRUE(enabled(kCmdSave) && enabled(kCmdPrint) && enabled(kCmdTile) &&
                enabled(kCmdSelectAll));
    // Enabled as soon as there is a document, since the clipboard was filled above. Cut, Copy and
    // Delete also need a selection, and Undo needs an edit.
    EXPECT_TRUE(enabled(kCmdPaste));
    EXPECT_FALSE(enabled(kCmdCut) || enabled(kCmdCopy) || enabled(kCmdDelete) || enabled(kCmdUndo));
    Type(child, "text");
    EXPECT_TRUE(enabled(kCmdUndo));
    child->Edit()->selectAll();
    EXPECT_TRUE(enabled(kCmdCut) && enabled(kCmdCopy) && enabled(kCmdDelete));
    EXPECT_TRUE(m_frame->Icons()->ButtonFor(kCmdCut)->isEnabled());
    QGuiApplication::clipboard()->clear();
    // Lets the news of the emptied clipboard reach the frame, which is expected to grey Paste
    // without being told to refresh.
    QApplication::processEvents();
    EXPECT_FALSE(enabled(kCmdPaste));
    EXPECT_FALSE(m_frame->Icons()->ButtonFor(kCmdPaste)->isEnabled());
    // A disabled command does nothing, from the keys or the tool bar either.
    m_frame->Icons()->ButtonFor(kCmdPaste)->click();
    EXPECT_EQ(child->Edit()->toPlainText(), "text");
}

TEST_F(EditorFrameTest, StatusBarShowsMenuHelp) {
    m_frame->NewDocument();
    QMenu* file = m_frame->Menus().at(0);
    StatusBar* status = m_frame->Status();
    EXPECT_EQ(status->Message(), "Ready");
    // The menu's signals are sent by hand, so no popup opens and no event loop blocks the test.
    emit file->aboutToShow();
    EXPECT_EQ(status->Message(), "Select a command");
    const std::pair<int, const char*> rows[] = {
        {kCmdNew, "Create new document"},
        {kCmdOpen, "Open saved document"},
        {kCmdSave, "Save document"},
        {kCmdSaveAs, "Save document with a new name"},
        {kCmdPrint, "Print document"},
        {kCmdExit, "Quit Scrivel"},
        {kCmdTimeDate, "Insert Time/Date Stamp"},
        {kCmdTile, "Tile Edit Windows"},
        {kCmdFindNext, "Finds next selection"},
    };
    // Hovering an action sends its signal whether or not the action is enabled. Find Next is still
    // greyed at this point for want of a search text, and its help must show all the same.
    for (const auto& [cmd, text] : rows) {
        m_frame->Action(cmd)->hover();
        EXPECT_EQ(status->Message(), text) << cmd;
    }
    emit file->aboutToHide();
    EXPECT_EQ(status->Message(), "Ready");

    // Window-list entries and the child's system menu have their own texts.
    QMenu* window = m_frame->WindowMenu();
    // The entry is read after this signal, so that the menu had its chance to list the open
    // documents. The document's entry stands last, with its number as the access key.
    emit window->aboutToShow();
    QAction* entry = window->actions().last();
    EXPECT_EQ(entry->text(), "&1 Untitled:1");
    entry->hover();
    EXPECT_EQ(status->Message(), "Switches to window containing this document");
    QMenu* sys = m_frame->MdiArea()->subWindowList().front()->systemMenu();
    for (QAction* a : sys->actions()) {
        // The ampersands that mark access keys are removed before comparing, so the match does not
        // depend on which letter Qt marks.
        if (a->text().remove('&') == "Minimize") {
            a->hover();
            EXPECT_EQ(status->Message(), "Reduce window to an icon");
        }
    }
}

TEST_F(EditorFrameTest, CapsLockShowsOnlyAtTheNextRefresh) {
    EditChild* child = m_frame->NewDocument();
    StatusBar* status = m_frame->Status();
    // Pane 1 shows Caps Lock and pane 4, further down, the overwrite state. An empty text means
    // off.
    EXPECT_EQ(status->IndicatorText(1), "");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier);
    // Events sent this way are delivered before the call returns, so the key state can be checked
    // directly afterwards with no event processing in between.
    QApplication::sendEvent(child->Edit(), &press);
    QApplication::sendEvent(child->Edit(), &release);
    EXPECT_TRUE(m_keys->IsOn(ToggleKey::CapsLock));
    EXPECT_EQ(status->IndicatorText(1), "");  // the key alone redraws nothing
    m_frame->Action(kCmdNew)->hover();        // menu selection: the message pane only
    EXPECT_EQ(status->IndicatorText(1), "");
    // The width really has to change, because setting the same size again sends no resize event.
    // That event is the refresh which brings the pane up to date.
    m_frame->resize(m_frame->width() - 10, m_frame->height());
    QApplication::processEvents();
    EXPECT_EQ(status->IndicatorText(1), "CAPS");

    // Insert switches the controls to overwrite and shows OVR at the next refresh.
    QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QKeyEvent insUp(QEvent::KeyRelease, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(child->Edit(), &ins);
    QApplication::sendEvent(child->Edit(), &insUp);
    // The control switches to overwrite at once, unlike the pane, which shows the old state until
    // it is refreshed.
    EXPECT_TRUE(child->Edit()->overwriteMode());
    status->RefreshIndicators();
    EXPECT_EQ(status->IndicatorText(4), "OVR");
}

// click() returns with the box still open, so the box does not run a loop of its own. If it were
// made to block, this test would hang at the click.
TEST_F(EditorFrameTest, HelpButtonOpensTheAboutBox) {
    m_frame->Icons()->ButtonFor(kCmdAbout)->click();
    ASSERT_NE(m_frame->About(), nullptr);
    EXPECT_EQ(m_frame->About()->objectName(), "ABOUTBOX");
    EXPECT_TRUE(m_frame->About()->isVisible());
    m_frame->About()->accept();
}

TEST_F(EditorFrameTest, ToolBarButtonsDrawTheirThreeForms) {
    IconButton* save = m_frame->Icons()->ButtonFor(kCmdSave);
    // grab() renders the widget and so makes it paint itself. DrawnForm() reports what a paint
    // chose, so a grab is needed before each check.
    save->grab();
    EXPECT_EQ(save->DrawnForm(), "In");  // no document yet
    m_frame->NewDocument();
    save->grab();
    EXPECT_EQ(save->DrawnForm(), "Up");
    // Gives the button its pressed look without a click, so no Save is started.
    save->setDown(true);
    save->grab();
    EXPECT_EQ(save->DrawnForm(), "Dn");
    save->setDown(false);
    m_frame->Icons()->ButtonFor(kCmdNew)->click();
    EXPECT_EQ(m_frame->Children().size(), 2);
}

TEST_F(EditorFrameTest, PrintsToPdf) {
    // The PDF is checked by turning it back into text with an outside program. Without that
    // program the test is skipped, not failed.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    QByteArray text;
    // 150 lines do not fit on one page, and the tab in each line checks that a tab is printed as
    // blank space.
    for (int i = 1; i <= 150; ++i) text += "Line " + QByteArray::number(i) + "\tof the report\r\n";
    WriteFile(Path("report.txt"), text);
    EditChild* child = m_frame->OpenFile(Path("report.txt"));
    ASSERT_NE(child, nullptr);
    m_dialogs.pdfPath = Path("report.pdf");
    EXPECT_TRUE(m_frame->PrintChild(child));
    EXPECT_EQ(m_frame->findChild<QDialog*>("ABORTBOX", Qt::FindChildrenRecursively), nullptr);
    QProcess p;
    p.start("pdftotext", {"-layout", Path("report.pdf"), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Line 1 "));
    EXPECT_TRUE(out.contains("Line 150"));
    EXPECT_TRUE(out.contains("of the report"));
    // pdftotext ends a page with a form feed, so two of them mean at least two pages.
    EXPECT_GE(out.count(u'\f'), 2);  // more than one page
}

TEST_F(EditorFrameTest, CancelInTheAbortBoxStopsPrinting) {
    QByteArray text;
    // 3000 lines keep the printing busy long enough for the queued click to arrive before it is
    // done.
    for (int i = 1; i <= 3000; ++i) text += "row " + QByteArray::number(i) + "\n";
    WriteFile(Path("long.txt"), text);
    EditChild* child = m_frame->OpenFile(Path("long.txt"));
    m_dialogs.pdfPath = Path("long.pdf");
    QStringList labels;
    // Armed before PrintChild, which blocks. The timer fires when the printing handles events, so
    // this relies on the print loop doing so while it works. The references stay valid because the
    // lambda runs inside that call.
    QTimer::singleShot(0, [&] {
        auto* box = m_frame->findChild<QDialog*>("ABORTBOX");
        ASSERT_NE(box, nullptr);
        for (QLabel* l : box->findChildren<QLabel*>()) labels << l->text();
        box->findChild<QPushButton*>("cancel")->click();
    });
    // A cancelled print reports false, and the abort box must be gone by the time the call
    // returns.
    EXPECT_FALSE(m_frame->PrintChild(child));
    EXPECT_EQ(labels,
              QStringList({"Printing", Path("long.txt"), "on the", "PDF", "on", Path("long.pdf")}));
    EXPECT_EQ(m_frame->findChild<QDialog*>("ABORTBOX"), nullptr);
}

// What the suite does with its editor: start it on a file, edit, find, print, save.
TEST_F(EditorFrameTest, CommandLineSession) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    WriteFile(Path("MSG.TMP"), "Dear sysop,\r\nthe upload area is full.\r\n");
    m_frame->Start(Path("MSG.TMP"));
    EditChild* child = m_frame->ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Title(), Path("MSG.TMP"));
    Type(child, "Regards, Dana\n");
    child->Edit()->moveCursor(QTextCursor::Start);  // the search runs on from the caret
    m_frame->RunCommand(kCmdFind);
    // Written in capitals while the text has it in small letters, so the match also depends on
    // case being ignored.
    m_frame->Find()->TextField()->setText("UPLOAD");
    m_frame->Find()->FindNextButton()->click();
    EXPECT_EQ(child->Edit()->textCursor().selectedText(), "upload");
    // The match is still selected, so inserting text replaces it.
    child->Edit()->insertPlainText("download");
    m_dialogs.pdfPath = Path("msg.pdf");
    EXPECT_TRUE(m_frame->PrintChild(child));
    QProcess p;
    p.start("pdftotext", {Path("msg.pdf"), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The document has not been saved yet, so finding "download" in the PDF proves that printing
    // takes the text from the edit control and not from the disk.
    EXPECT_TRUE(p.readAllStandardOutput().contains("the download area is full."));
    m_frame->RunCommand(kCmdExit);  // started with a file: saves it first
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_EQ(ReadFile(Path("MSG.TMP")),
              "Dear sysop,\r\nthe download area is full.\r\nRegards, Dana\r\n");
}

TEST_F(EditorFrameTest, TileAndCascadeArrangeTheChildren) {
    WriteFile(Path("a.txt"), "alpha\n");
    WriteFile(Path("b.txt"), "beta\n");
    m_frame->OpenFile(Path("a.txt"));
    m_frame->OpenFile(Path("b.txt"));
    // The list is in order of creation, so its entries keep their meaning while tiling and
    // cascading move the windows about.
    auto subs = m_frame->MdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 2);
    m_frame->RunCommand(kCmdTile);
    QApplication::processEvents();
    EXPECT_FALSE(subs[0]->geometry().intersects(subs[1]->geometry()));
    m_frame->RunCommand(kCmdCascade);
    QApplication::processEvents();
    // Cascaded windows overlap yet start at different points. Both checks are needed, since
    // windows lying exactly on top of each other would pass the first.
    EXPECT_TRUE(subs[0]->geometry().intersects(subs[1]->geometry()));
    EXPECT_NE(subs[0]->pos(), subs[1]->pos());

    subs[0]->showMinimized();
    subs[1]->showMinimized();
    m_frame->RunCommand(kCmdArrangeIcons);
    // QRect::bottom() is top + height - 1, hence the + 1 below. An icon 30 high at 470 has its
    // bottom at 499 and ends at 500, the edge of an area 500 high.
    const int bottom = m_frame->MdiArea()->viewport()->height();
    EXPECT_EQ(subs[0]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(subs[1]->geometry().bottom() + 1, bottom);
    EXPECT_FALSE(subs[0]->geometry().intersects(subs[1]->geometry()));
}

// The frame with two documents side by side, as the documentation shows it
// (written to the build directory as scrivel.png).
TEST_F(EditorFrameTest, ScreenshotOfTwoDocuments) {
    WriteFile(Path("LOGON.SCR"),
              "; Log on to the board and fetch new mail\r\n"
              "<WaitStr>Name:\r\n<SendStr>[PHO_ALIAS]^M\r\n"
              "<WaitStr>Password:\r\n<SendStr>[PHO_PWD]^M\r\n"
              "<WaitStr>Main Menu\r\n<SendStr>M^M\r\n");
    WriteFile(Path("WELCOME.TXT"),
              QByteArray("\xc9") + QByteArray(20, '\xcd') +
                  "\xbb\r\n"
                  "\xba  Welcome, caller!  \xba\r\n"
                  "\xc8" +
                  QByteArray(20, '\xcd') +
                  "\xbc\r\n"
                  "\r\nNew files this week: 14\r\n\xb0\xb1\xb2\xdb Sysop: Dana\r\n");
    m_frame->OpenFile(Path("LOGON.SCR"));
    EditChild* welcome = m_frame->OpenFile(Path("WELCOME.TXT"));
    ASSERT_NE(welcome, nullptr);
    // Nothing tells the editor which encoding the file has; it has to be worked out from the
    // bytes. The next check shows that the first two, C9 and CD, came up as box-drawing
    // characters.
    EXPECT_EQ(welcome->Encoding(), TextEncoding::Cp437);
    EXPECT_TRUE(welcome->Edit()->toPlainText().startsWith(QString::fromUtf16(u"\u2554\u2550")));
    // Tiling puts the two documents side by side. The check of the two halves depends on it, as a
    // cascade could leave one half without text.
    m_frame->RunCommand(kCmdTile);
    QApplication::processEvents();
    QImage shot = m_frame->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Cyan text shows in both halves of the client area.
    auto cyanIn = [&](int x0, int x1) {
        // Looks for one pixel of exactly this cyan and stops at the first. The column x1 itself is
        // left out, so the two halves do not share a column.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (shot.pixelColor(x, y) == QColor(0, 255, 255)) return true;
        return false;
    };
    EXPECT_TRUE(cyanIn(0, shot.width() / 2));
    EXPECT_TRUE(cyanIn(shot.width() / 2, shot.width()));
    shot.save(QString(OV_BIN_DIR) + "/../scrivel.png");
}

TEST_F(EditorFrameTest, DroppedFilesOpenInNewChildren) {
    WriteFile(Path("d1.txt"), "one");
    WriteFile(Path("d2.txt"), "two");
    QMimeData mime;
    // The events below carry a pointer to this data, so it has to outlive them.
    mime.setUrls({QUrl::fromLocalFile(Path("d1.txt")), QUrl::fromLocalFile(Path("d2.txt"))});
    auto dropOn = [&](QWidget* target, QPointF at) {
        // A drop target must accept the drag on entry before it is given a drop, so both events
        // are sent, in this order, straight to the widget.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    };
    dropOn(m_frame.get(), QPointF(50, 80));
    ASSERT_EQ(m_frame->Children().size(), 2);
    EXPECT_EQ(m_frame->Children()[1]->Edit()->toPlainText(), "two");
    // Dropped on a document's edit control, files open too instead of pasting names.
    dropOn(m_frame->Children()[0]->Edit()->viewport(), QPointF(5, 5));
    EXPECT_EQ(m_frame->Children().size(), 4);
    // A plain text control would insert the dropped names. The unchanged "one" together with the
    // count going from 2 to 4 shows that the drop was taken as files to open.
    EXPECT_EQ(m_frame->Children()[0]->Edit()->toPlainText(), "one");
}

// One Open command can return several names. Each gets its own child, in the order the dialog gave
// them.
TEST_F(EditorFrameTest, OpenCommandOpensEveryChosenFile) {
    WriteFile(Path("o1.txt"), "1");
    WriteFile(Path("o2.txt"), "2");
    m_dialogs.openNames = {Path("o1.txt"), Path("o2.txt")};
    m_frame->RunCommand(kCmdOpen);
    ASSERT_EQ(m_frame->Children().size(), 2);
    EXPECT_EQ(m_frame->Children()[0]->Title(), Path("o1.txt"));
    EXPECT_FALSE(m_frame->Children()[0]->IsUntitled());
}

// Runs act on the modal dialog once its own loop has it up; a dialog that act left
// open is rejected, so a failing step ends the test instead of hanging it.
void WhenModal(std::function<void(QWidget*)> act) {
    // Arm this just before the call that opens the dialog: that call blocks, and the timer fires
    // in the dialog's own loop. It keeps polling until some modal widget appears, so whatever act
    // refers to must still be alive then. The timer belongs to the application and deletes itself
    // after its one use.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before act runs, because act may process events itself and would otherwise
            // be entered a second time.
            timer->stop();
            timer->deleteLater();
            act(w);
            // By the time the 200 ms are over the dialog may have been destroyed. QPointer turns
            // null in that case, where a plain pointer would dangle.
            QPointer<QDialog> d = qobject_cast<QDialog*>(w);
            QTimer::singleShot(200, [d] {
                if (d && d->isVisible()) d->reject();
            });
        }
    });
    timer->start(10);
}

// Types names into the file dialog's name field and presses its OK button.
void TypeAndAccept(QFileDialog* d, const QString& names) {
    // This is the name Qt's own file dialog gives its input field. A dialog drawn by the desktop
    // has no such child, so the helper depends on the Qt one being used.
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(names);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
}

// The real file dialogs: their titles and filters, several files opened at once, and the
// default extension of Save As.
TEST_F(EditorFrameTest, RealFileDialogs) {
    WriteFile(Path("one.txt"), "1");
    WriteFile(Path("TWO.TXT"), "2");
    QtEditorDialogs dialogs;
    QString title;
    QStringList filters;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        filters = d->nameFilters();
        // The names typed below have no folder, so the dialog must first be standing in the test
        // folder.
        d->setDirectory(m_dir.path());
        // Several names go into the one field, each in double quotes with a blank between them.
        TypeAndAccept(d, "\"one.txt\" \"TWO.TXT\"");
    });
    QStringList opened = dialogs.OpenFileNames(m_frame.get());
    EXPECT_EQ(title, "Open File");
    EXPECT_EQ(filters, QStringList({"Text Files (*.txt)", "All Files (*)"}));
    // The order in which the dialog returns the names is not part of the check. Sorting compares
    // character codes, so the capitals of "TWO.TXT" come before "one.txt".
    opened.sort();
    EXPECT_EQ(opened, QStringList({Path("TWO.TXT"), Path("one.txt")}));

    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        d->setDirectory(m_dir.path());
        TypeAndAccept(d, "notes");
    });
    // "notes" comes back as notes.txt: the dialog adds an extension itself, in small letters,
    // apart from the .TXT that the frame puts on a name without one.
    EXPECT_EQ(dialogs.SaveFileName(m_frame.get(), QString()), Path("notes.txt"));
    EXPECT_EQ(title, "Save As");
    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // A start name was passed in, yet cancelling must give an empty string and not that name, or
    // the caller would save to it.
    EXPECT_EQ(dialogs.SaveFileName(m_frame.get(), Path("one.txt")), QString());
}

// Types text as keys pressed in the edit control, at the end of the text.
void TypeKeys(EditChild* child, const QString& text) {
    child->Edit()->moveCursor(QTextCursor::End);
    // A single press event carries the whole text, with key code 0, and the control inserts the
    // event's text. Unlike Type, this takes the path of real keyboard input.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(child->Edit(), &press);
}

// Pastes text through the clipboard and the Paste command.
void PasteText(EditorFrame* frame, EditChild* child, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    // A greyed Paste does nothing, so the command states are brought up to date after filling the
    // clipboard. The child must be the active one, since the command goes there.
    frame->RefreshCommandState();
    child->Edit()->moveCursor(QTextCursor::End);
    frame->RunCommand(kCmdPaste);
}

// A character code page 437 has no byte for, typed (and one pasted) into a code page
// 437 document: the save asks, and the file is what the answer chose: still code page
// 437 with '?' in their place, or the whole document as UTF-8, or nothing written.
TEST_F(EditorFrameTest, ACharacterCp437LacksIsAskedAboutAtSave) {
    const QByteArray original = "\xb0\xb1\xb2 caf\x82\r\n";  // a shade bar, "cafe" with an acute
    struct Row {
        const char* what;
        int answer;
        QByteArray saved;
        TextEncoding encoding;
        QString shown;  // the second line afterwards
        bool modified;
    } rows[] = {
        {"replace", kIdYes, "\xb0\xb1\xb2 caf\x82\r\n?? \x82\r\n", TextEncoding::Cp437,
         u"?? \u00e9"_s, false},
        {"utf-8", kIdNo,
         "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93 caf\xc3\xa9\r\n\xe2\x82\xac\xe2\x9c\x93 "
         "\xc3\xa9\r\n",
         TextEncoding::Utf8, u"\u20ac\u2713 \u00e9"_s, false},
        {"cancel", kIdCancel, original, TextEncoding::Cp437, u"\u20ac\u2713 \u00e9"_s, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = Path(QString("%1.ans").arg(r.what));
        WriteFile(path, original);
        EditChild* child = m_frame->OpenFile(path);
        ASSERT_NE(child, nullptr);
        // The whole test rests on the file being taken for code page 437; in a UTF-8 document
        // nothing would need asking.
        ASSERT_EQ(child->Encoding(), TextEncoding::Cp437);
        TypeKeys(child, u"\u20ac"_s);                           // euro sign
        PasteText(m_frame.get(), child, u"\u2713 \u00e9\n"_s);  // check mark; e acute is in 437
        m_boxes.shown.clear();
        m_boxes.answers = {r.answer};
        m_frame->RunCommand(kCmdSave);
        ASSERT_EQ(m_boxes.shown.size(), 1u);
        const platform::BoxRequest& box = m_boxes.shown.front();
        EXPECT_EQ(box.buttons, platform::BoxButtons::YesNoCancel);
        EXPECT_EQ(box.yesText, "&Replace with ?");
        EXPECT_EQ(box.noText, "Save as &UTF-8");
        EXPECT_NE(box.text.find("code page 437"), std::string::npos) << box.text;
        // Two, because the e acute typed along with the others has a byte in code page 437 and is
        // not counted.
        EXPECT_NE(box.text.find("2 characters"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(path.toStdString()), std::string::npos) << box.text;
        EXPECT_EQ(ReadFile(path), r.saved);
        EXPECT_EQ(child->Encoding(), r.encoding);
        // Blocks count from 0, so number 1 is the second line, the one typed here. With "replace"
        // the text on screen changes too, not just the file.
        EXPECT_EQ(child->Edit()->document()->findBlockByNumber(1).text(), r.shown);
        EXPECT_EQ(child->IsModified(), r.modified);
        if (!r.modified) {
            // What was chosen holds: the next save asks nothing and writes the same.
            m_boxes.shown.clear();
            // The save left the document unmodified, so it is marked again to make Save write. No
            // question may come up, as the text now fits its encoding.
            child->SetModified(true);
            m_frame->RunCommand(kCmdSave);
            EXPECT_TRUE(m_boxes.shown.empty());
            EXPECT_EQ(ReadFile(path), r.saved);
        }
        // The "cancel" row leaves unsaved edits behind. Agreeing in advance lets the child close
        // without a change question that no answer is queued for.
        child->SetCloseAgreed();
        CloseChild(child);
    }
}

// Both questions are real message boxes whose buttons say what they do, and the
// button clicked does it.
TEST_F(EditorFrameTest, TheQuestionsAreRealBoxes) {
    platform::QtMessageBoxes real(m_frame.get());
    platform::InstallMessageBoxes(&real);
    // Declared after the real service and so destroyed before it. The scripted service is back in
    // place on every way out, including the return from a failed ASSERT, before the real one
    // ceases to exist.
    struct Restore {
        platform::MessageBoxService* scripted;
        ~Restore() { platform::InstallMessageBoxes(scripted); }
    } restore{&m_boxes};
    // Yes stands for the button that keeps to the plan, Replace or Overwrite, and No for the other
    // way out, UTF-8 or Reload. In the last three rows the document holds "mine\nx" and the disk
    // "THEIRS\n": reloading makes both THEIRS, overwriting makes both mine, and cancelling leaves
    // them different.
    struct Row {
        const char* what;
        QByteArray original;
        std::function<void(EditChild*, const QString&)> change;  // made before the save
        QString yes, no;
        QMessageBox::StandardButton click;
        QByteArray saved;  // the file afterwards
        QString shown;     // the text afterwards
    } rows[] = {
        {"encoding, save as UTF-8", "\xdb\r\n",
         [](EditChild* child, const QString&) { TypeKeys(child, u"\u20ac"_s); }, "&Replace with ?",
         "Save as &UTF-8", QMessageBox::No, "\xe2\x96\x88\r\n\xe2\x82\xac", u"\u2588\n\u20ac"_s},
        {"encoding, replace", "\xdb\r\n",
         [](EditChild* child, const QString&) { TypeKeys(child, u"\u20ac"_s); }, "&Replace with ?",
         "Save as &UTF-8", QMessageBox::Yes, "\xdb\r\n?", u"\u2588\n?"_s},
        {"changed, reload", "mine\n",
         [](EditChild* child, const QString& path) {
             TypeKeys(child, "x");
             WriteFile(path, "THEIRS\n");
         },
         "&Overwrite", "&Reload", QMessageBox::No, "THEIRS\n", "THEIRS\n"},
        {"changed, overwrite", "mine\n",
         [](EditChild* child, const QString& path) {
             TypeKeys(child, "x");
             WriteFile(path, "THEIRS\n");
         },
         "&Overwrite", "&Reload", QMessageBox::Yes, "mine\nx", "mine\nx"},
        {"changed, cancel", "mine\n",
         [](EditChild* child, const QString& path) {
             TypeKeys(child, "x");
             WriteFile(path, "THEIRS\n");
         },
         "&Overwrite", "&Reload", QMessageBox::Cancel, "THEIRS\n", "mine\nx"},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = Path(QString("box%1.ans").arg(++n));
        WriteFile(path, r.original);
        EditChild* child = m_frame->OpenFile(path);
        ASSERT_NE(child, nullptr);
        r.change(child, path);
        // Filled in while the box is up, because the box may be gone once its button is clicked.
        // The comparison follows when the save has returned. If no box came, the strings stay
        // empty and the checks fail.
        QString yes, no;
        bool cancel = false;
        WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // A failed ASSERT leaves this lambda only. No button is then clicked, and WhenModal
            // rejects the box shortly afterwards, so the save still returns.
            ASSERT_EQ(box->buttons().size(), 3);
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            cancel = box->button(QMessageBox::Cancel) != nullptr;
            box->button(r.click)->click();
        });
        m_frame->RunCommand(kCmdSave);
        EXPECT_EQ(yes, r.yes);
        EXPECT_EQ(no, r.no);
        EXPECT_TRUE(cancel);
        EXPECT_EQ(ReadFile(path), r.saved);
        EXPECT_EQ(child->Edit()->toPlainText(), r.shown);
        child->SetCloseAgreed();
        CloseChild(child);
    }
}

// Another program changes the file while it is open here: the save asks before it
// overwrites, and offers to load the other program's version instead.
TEST_F(EditorFrameTest, AFileChangedByAnotherProgramIsNotOverwrittenUnasked) {
    // The editor holds "on disk" plus the typed "mine", the disk the other program's capitals.
    // Overwriting writes the editor's text, reloading drops "mine" for the capitals, and
    // cancelling changes neither side and leaves the document modified.
    struct Row {
        const char* what;
        int answer;
        QByteArray onDisk;
        QString shown;
        bool modified;
    } rows[] = {
        {"overwrite", kIdYes, "on disk\r\nmine", "on disk\nmine", false},
        {"reload", kIdNo, "ON DISK\r\n", "ON DISK\n", false},
        {"cancel", kIdCancel, "ON DISK\r\n", "on disk\nmine", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = Path(QString("%1.txt").arg(r.what));
        WriteFile(path, "on disk\r\n");
        EditChild* child = m_frame->OpenFile(path);
        ASSERT_NE(child, nullptr);
        // The editor's own save is no outside change.
        child->SetModified(true);
        // The editor must remember the state of the file after its own save. If it kept the state
        // from the time of opening, this write would look like an outside change at the next save.
        m_frame->RunCommand(kCmdSave);
        EXPECT_TRUE(m_boxes.shown.empty());
        Type(child, "mine");
        // Another program rewrites it in place at once: same size, same second.
        WriteFile(path, "ON DISK\r\n");
        // Both versions are 9 bytes long and are written within moments of each other, so
        // comparing the size and a time in whole seconds would miss the change.
        m_boxes.answers = {r.answer};
        m_frame->RunCommand(kCmdSave);
        ASSERT_EQ(m_boxes.shown.size(), 1u);
        const platform::BoxRequest& box = m_boxes.shown.front();
        EXPECT_EQ(box.buttons, platform::BoxButtons::YesNoCancel);
        EXPECT_EQ(box.yesText, "&Overwrite");
        EXPECT_EQ(box.noText, "&Reload");
        EXPECT_NE(box.text.find("'" + path.toStdString() + "' has been changed by another program"),
                  std::string::npos)
            << box.text;
        EXPECT_EQ(ReadFile(path), r.onDisk);
        EXPECT_EQ(child->Edit()->toPlainText(), r.shown);
        EXPECT_EQ(child->IsModified(), r.modified);
        EXPECT_EQ(child->Title(), path);
        m_boxes.shown.clear();
        if (!r.modified) {
            // From now on the file as saved or reloaded is the one known: no question.
            Type(child, "+");
            m_frame->RunCommand(kCmdSave);
            EXPECT_TRUE(m_boxes.shown.empty());
            // For "overwrite" this is "on disk\r\nmine+", for "reload" "ON DISK\r\n+". Either way
            // the typed character is added to the version that was kept.
            EXPECT_EQ(ReadFile(path), r.onDisk + "+");
        }
        child->SetCloseAgreed();
        CloseChild(child);
    }
}

// A file replaced behind the editor's back (as other editors save), and one made
// under a name opened before it existed, are changes too.
TEST_F(EditorFrameTest, AReplacedOrNewlyMadeFileIsAskedAbout) {
    WriteFile(Path("replaced.txt"), "first\n");
    EditChild* replaced = m_frame->OpenFile(Path("replaced.txt"));
    EditChild* made = m_frame->OpenFile(Path("made.txt"));  // no such file yet
    ASSERT_NE(replaced, nullptr);
    ASSERT_NE(made, nullptr);
    // Opening the missing made.txt brought up a box. It is cleared so that the count at the end
    // covers the save questions alone.
    m_boxes.shown.clear();
    WriteFile(Path("other"), "theirs\n");
    // QFile::rename does not replace an existing target, so the old file is moved away first.
    // Afterwards the name belongs to a different file, not to the same one rewritten.
    ASSERT_TRUE(QFile::rename(Path("replaced.txt"), Path("old")));
    ASSERT_TRUE(QFile::rename(Path("other"), Path("replaced.txt")));
    WriteFile(Path("made.txt"), "also theirs\n");
    m_boxes.answers = {kIdCancel, kIdCancel};
    for (EditChild* child : {replaced, made}) {
        Type(child, "mine\n");
        // Save acts on the active document, so each child is brought to the front before its turn.
        m_frame->MdiArea()->setActiveSubWindow(m_frame->SubWindowOf(child));
        m_frame->RunCommand(kCmdSave);
    }
    EXPECT_EQ(m_boxes.shown.size(), 2u);
    // Cancel was the answer to both questions, so both files must still hold the other program's
    // text and nothing of "mine".
    EXPECT_EQ(ReadFile(Path("replaced.txt")), "theirs\n");
    EXPECT_EQ(ReadFile(Path("made.txt")), "also theirs\n");
}

// One environment for the recovery: what HOME, XDG_STATE_HOME and TMPDIR hold, and where the draft
// has to end up.
struct RecoveryRow {
    const char* what;
    // Under the test folder ("ro-home" is a folder nobody may write into); nullptr:
    // unset; "/": the root.
    const char* home;
    const char* state;  // likewise
    const char* tmp;
    const char* lands;  // the folder the recovery file lands in, under the test folder
};

// Prints the row's description in test output instead of its raw pointers.
void PrintTo(const RecoveryRow& r, std::ostream* os) { *os << r.what; }

class RecoveryFolderTest : public EditorFrameTest,
                           public ::testing::WithParamInterface<RecoveryRow> {};

// Ended by a signal with an untitled document's edits unsaved, and a home that is
// unset, the root, read-only or takes no file: the edits land in the state folder or
// the temporary folder, never in "/".
TEST_P(RecoveryFolderTest, UntitledEditsNeverLandInTheRoot) {
    const RecoveryRow& r = GetParam();
    // Of the folders named in the rows, this and ro-home are the ones made here. The state folder
    // is not, so rows landing in state/scrivel also show that it is created when needed.
    QDir(m_dir.path()).mkdir("tmp");
    WriteFile(Path("home-is-a-file"), "");
    QDir(m_dir.path()).mkdir("ro-home");
    ::chmod(qPrintable(Path("ro-home")), 0555);
    // Permission bits do not hold back root, who could write into ro-home after all. The row would
    // then test nothing, so it is skipped.
    if (r.home && std::string_view(r.home) == "ro-home" &&
        ::access(qPrintable(Path("ro-home")), W_OK) == 0)
        GTEST_SKIP() << "skipped: this user writes into read-only folders (root)";
    // Gives nothing for a variable that is to be unset, leaves a value starting with "/" as it is,
    // and puts any other under the test folder. So "state" becomes a path in the test folder while
    // "/" stays the root.
    auto where = [&](const char* value) -> std::optional<std::string> {
        if (!value) return std::nullopt;
        return value[0] == '/' ? std::string(value) : Path(value).toStdString();
    };
    const std::optional<std::string> home = where(r.home), state = where(r.state),
                                     tmp = where(r.tmp);
    // Set before the recovery runs, as that call reads the variables. The strings passed by
    // c_str() belong to the optionals above, which live until the end of the test.
    test::EnvGuard homeGuard("HOME", home ? home->c_str() : nullptr);
    test::EnvGuard stateGuard("XDG_STATE_HOME", state ? state->c_str() : nullptr);
    test::EnvGuard tmpGuard("TMPDIR", tmp ? tmp->c_str() : nullptr);
    EditChild* untitled = m_frame->NewDocument();
    Type(untitled, "draft");
    bool allSaved = false;
    // Called without a list of folders, so the places to try come from the environment prepared
    // above.
    const QStringList written = m_frame->EndWithRecovery(&allSaved);
    // Should a fault put the file into the root, it is not left there.
    for (const QString& w : written)
        if (QFileInfo(w).path() == "/") QFile::remove(w);
    EXPECT_TRUE(allSaved);
    // The joined text matches only if exactly one file was written, which makes front() below
    // valid. cleanPath is for the row that lands in ".", where the path would otherwise contain
    // "/./".
    ASSERT_EQ(written.join('\n').toStdString(),
              QDir::cleanPath(Path(QString(r.lands) + "/Untitled-1.recovered")).toStdString());
    EXPECT_EQ(ReadFile(written.front()), "draft");
    EXPECT_TRUE(m_boxes.shown.empty());
}

// The rows together fix the order: home first, then scrivel in the state folder, then the
// temporary folder. The last row has a state folder as well and still lands in home. A state path
// whose parent is missing, "gone2/state", is passed over and not built up.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecoveryFolderTest,
    ::testing::Values(RecoveryRow{"home unset", nullptr, "state", "tmp", "state/scrivel"},
                      RecoveryRow{"home the root", "/", "state", "tmp", "state/scrivel"},
                      RecoveryRow{"home a file", "home-is-a-file", nullptr, "tmp", "tmp"},
                      RecoveryRow{"home missing", "gone", nullptr, "tmp", "tmp"},
                      RecoveryRow{"home and state missing", "gone", "gone2/state", "tmp", "tmp"},
                      RecoveryRow{"home read-only", "ro-home", "state", "tmp", "state/scrivel"},
                      RecoveryRow{"home read-only without state", "ro-home", nullptr, "tmp", "tmp"},
                      RecoveryRow{"nothing set", nullptr, nullptr, "tmp", "tmp"},
                      RecoveryRow{"home writable", ".", "state", "tmp", "."}),
    ov::test::NameFromWhat{});

// Opening a document removes what an interrupted save of it left beside it when that
// holds nothing the document lacks; anything else stays for the user.
TEST_F(EditorFrameTest, OpeningADocumentRemovesItsStaleTemporaries) {
    const QByteArray text = "the document\r\n";
    WriteFile(Path("doc.txt"), text);
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    // The time is set after the content, because writing would move it to now again.
    auto make = [&](const QString& name, const QByteArray& bytes, const QDateTime& when) {
        WriteFile(Path(name), bytes);
        QFile f(Path(name));
        // Opened for reading and writing, since write-only would empty the file just written. The
        // file has to be open for its time to be set.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    // The first two hold nothing the document lacks, one being an exact copy and the other empty,
    // so they may go. The third has text of its own and must stay, old as it is.
    make("doc.txt.tmpA1b2C3", text, old);
    make("doc.txt.tmpD4e5F6", "", old);
    make("doc.txt.tmpG7h8I9", "the new text of a save cut short\r\n", old);
    // Written after the editor started: a save that may be under way.
    make("doc.txt.tmpJ0k1L2", text, QDateTime::currentDateTime().addSecs(3600));
    ASSERT_NE(m_frame->OpenFile(Path("doc.txt")), nullptr);
    QStringList left = QDir(m_dir.path()).entryList(QDir::Files);
    left.sort();
    // Of the two copies with the document's own text, the old one is gone and the one dated an
    // hour ahead remains, so equal content alone is not enough for removal.
    EXPECT_EQ(left, QStringList({"doc.txt", "doc.txt.tmpG7h8I9", "doc.txt.tmpJ0k1L2"}));
    EXPECT_TRUE(m_boxes.shown.empty());
}

}  // namespace
}  // namespace ov::editor::ui
