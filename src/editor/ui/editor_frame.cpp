/*
 * Runs the editor's main window and the documents in it. Menu entries, tool-bar buttons and
 * shortcut keys lead to RunCommand, which acts on the active child and refreshes the enabled state
 * before and after. Saves go through SaveChild or SaveChildAs to WriteChild, which asks about
 * conflicts and undoes the title when nothing was written. Closing one document passes through
 * QueryCloseChild, closing the frame through QueryExit. Two flags cut across all this: m_ending
 * silences the questions once EndWithRecovery has run, and m_destroying stops state refreshes
 * during destruction.
 */
#include "editor/ui/editor_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <chrono>

#include "editor/document_file.h"
#include "editor/editor_strings.h"
#include "editor/menu_state.h"
#include "editor/text_search.h"
#include "editor/ui/about_box.h"
#include "editor/ui/edit_child.h"
#include "editor/ui/editor_dialogs.h"
#include "editor/ui/find_dialog.h"
#include "editor/ui/icon_bar.h"
#include "editor/ui/key_states.h"
#include "editor/ui/print_job.h"
#include "editor/ui/status_bar.h"
#include "editor/ui/tool_bitmaps.h"

namespace ov::editor::ui {

using platform::BoxButtons;
using platform::BoxIcon;

namespace {

QString Str(int id) { return QString::fromStdString(LoadString(id)); }

// The help number of an entry in a child's system menu, found by its (mnemonic-free)
// text, since the MDI child builds that menu itself.
int SystemMenuHelpId(const QString& text) {
    // "&Close\tCtrl+F4" loses the ampersand, then everything from the tab on, and matches as
    // "Close". A text that matches none of the names gives 0, as an entry without a number does.
    QString t = text;
    t.remove(u'&');
    t = t.section(u'\t', 0, 0);
    if (t == "Restore") return kScRestore;
    if (t == "Move") return kScMove;
    if (t == "Size") return kScSize;
    if (t == "Minimize") return kScMinimize;
    if (t == "Maximize") return kScMaximize;
    if (t == "Close") return kScClose;
    return 0;
}

}  // namespace

EditorFrame::EditorFrame(EditorDialogs* dialogs, KeyStates* keys, QWidget* parent)
    : QMainWindow(parent),
      m_dialogs(dialogs),
      m_keys(keys),
      m_mdi(new QMdiArea),
      m_icons(new IconBar),
      m_status(new StatusBar(keys)),
      m_startedNs(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count()) {
    setObjectName("MdiFrameClass");
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(ProgramIcon("IDI_SCRIVEL", 32)));
    setAcceptDrops(true);
    m_mdi->setObjectName("mdiclient");
    m_mdi->setBackground(Qt::black);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The icon bar, the MDI area and the status bar were made without a parent. Adding them to
    // this layout makes client their parent, and the frame owns client, so none of them is deleted
    // by hand. The stretch of 1 gives the MDI area all spare height.
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_icons);
    layout->addWidget(m_mdi, 1);
    layout->addWidget(m_status);
    setCentralWidget(client);

    BuildMenus();
    connect(m_icons, &IconBar::commandRequested, this, &EditorFrame::RunCommand);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { RefreshCommandState(); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &EditorFrame::RefreshCommandState);
    // The mode is kept in m_overwrite as well as applied to the open children, because AddChild
    // gives it to documents opened later.
    if (m_keys) {
        connect(m_keys, &KeyStates::insertToggled, this, [this](bool overwrite) {
            m_overwrite = overwrite;
            for (EditChild* c : Children()) c->Edit()->setOverwriteMode(overwrite);
        });
    }

    // Full screen width, the screen height less three caption heights.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // With 1920 by 1040 available and a title bar of 24, the frame becomes 1920 by 968. The
        // height never goes below 200, and without a screen the default size stays.
        QRect area = screen->availableGeometry();
        int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        resize(area.width(), std::max(200, area.height() - 3 * caption));
    }
    RefreshCommandState();
}

EditorFrame::~EditorFrame() {
    // The children go first, while the frame is still whole: their signals reach it as
    // they are destroyed. Nothing is left to ask about.
    m_destroying = true;
    // Deleting the current child makes the area activate another, and that signal would call
    // RefreshCommandState on a frame half taken down. The connections are cut before the first
    // delete.
    m_mdi->disconnect(this);
    QGuiApplication::clipboard()->disconnect(this);
    for (EditChild* c : Children()) c->SetCloseAgreed();
    // Closed children waiting for their deferred delete are not in the window list.
    for (QObject* o : m_mdi->findChildren<QObject*>()) o->disconnect(this);
    // findChildren also returns the closed windows still waiting for their deferred delete, which
    // subWindowList leaves out. The two dialogs are QPointers, so deleting one that is already
    // gone does nothing.
    qDeleteAll(m_mdi->findChildren<QMdiSubWindow*>());
    delete m_find;
    delete m_about;
}

// The number is stored twice: as the action's data, where WatchMenuHelp reads it, and as the key
// in m_actions, where RefreshCommandState and RunCommand find the action. Text after a tab is only
// shown; a key works through the action only when key is given too.
QAction* EditorFrame::AddCommand(QMenu* menu, int command, const QString& text,
                                 const QKeySequence& key) {
    auto* action = menu->addAction(text);
    action->setData(command);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions.insert(command, action);
    return action;
}

void EditorFrame::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    AddCommand(file, kCmdNew, "&New");
    AddCommand(file, kCmdOpen, "&Open...");
    AddCommand(file, kCmdSave, "&Save");
    AddCommand(file, kCmdSaveAs, "Save &As...");
    file->addSeparator();
    AddCommand(file, kCmdPrint, "&Print...");
    file->addSeparator();
    AddCommand(file, kCmdExit, "E&xit / Save");

    // The edit control handles the clipboard keys itself; the menu shows them.
    QMenu* edit = menuBar()->addMenu("&Edit");
    AddCommand(edit, kCmdUndo, "&Undo\tCtrl+Z");
    edit->addSeparator();
    AddCommand(edit, kCmdCut, "Cu&t\tCtrl+X");
    AddCommand(edit, kCmdCopy, "&Copy\tCtrl+C");
    AddCommand(edit, kCmdPaste, "&Paste\tCtrl+V");
    AddCommand(edit, kCmdDelete, "&Delete\tDel");
    edit->addSeparator();
    AddCommand(edit, kCmdSelectAll, "Select &All");
    AddCommand(edit, kCmdTimeDate, "Time/&Date\tF5", QKeySequence(Qt::Key_F5));

    QMenu* search = menuBar()->addMenu("&Search");
    AddCommand(search, kCmdFind, "&Find...");
    AddCommand(search, kCmdFindNext, "Find &Next\tF3", QKeySequence(Qt::Key_F3));

    m_windowMenu = menuBar()->addMenu("&Window");
    AddCommand(m_windowMenu, kCmdCascade, "&Cascade\tShift+F5",
               QKeySequence(Qt::SHIFT | Qt::Key_F5));
    AddCommand(m_windowMenu, kCmdTile, "&Tile\tShift+F4", QKeySequence(Qt::SHIFT | Qt::Key_F4));
    AddCommand(m_windowMenu, kCmdArrangeIcons, "&Arrange &Icons");
    // The separator marks where the fixed entries end. RebuildWindowList throws away whatever
    // follows it each time the menu opens, so a new fixed entry must be added above this line.
    m_windowListSeparator = m_windowMenu->addSeparator();
    m_windowListSeparator->setVisible(false);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &EditorFrame::RebuildWindowList);

    m_menus = {file, edit, search, m_windowMenu};
    for (QMenu* menu : m_menus) {
        WatchMenuHelp(menu);
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (!isMinimized()) RefreshCommandState();
        });
    }
}

// Serves the menu bar's menus and each child's system menu alike: the status bar shows a prompt
// while the menu is open, the help of the entry under the pointer, and the ready text once it
// closes.
void EditorFrame::WatchMenuHelp(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this] { m_status->ShowString(kStrSelectCommand); });
    connect(menu, &QMenu::aboutToHide, this, [this] { m_status->ShowString(kStrReady); });
    connect(menu, &QMenu::hovered, this, [this](QAction* action) {
        if (action->isSeparator()) {
            m_status->ShowMessage(QString());
            return;
        }
        if (action->menu()) {
            m_status->ShowString(kStrSelectCommand);
            return;
        }
        // Entries made by AddCommand and RebuildWindowList carry their number as data. System-menu
        // entries that carry none read as 0 and are looked up by their text.
        int id = action->data().toInt();
        if (id == 0) id = SystemMenuHelpId(action->text());
        m_status->ShowMessage(QString::fromStdString(MenuHelpText(MenuSelection::Item, id)));
    });
}

void EditorFrame::RebuildWindowList() {
    // A copy of the list, since removeAction changes the menu's own. The flag is set after the
    // removal test, so the separator itself survives.
    const auto actions = m_windowMenu->actions();
    bool after = false;
    for (QAction* a : actions) {
        if (after) {
            m_windowMenu->removeAction(a);
            a->deleteLater();
        }
        if (a == m_windowListSeparator) after = true;
    }
    const auto subs = m_mdi->subWindowList();
    m_windowListSeparator->setVisible(!subs.isEmpty());
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
        // The first nine windows get a digit as mnemonic, "&1 a.txt" to "&9 i.txt"; the tenth is
        // plain "10 j.txt", since a mnemonic is a single character.
        QString label = n < 9 ? QString("&%1 %2").arg(n + 1).arg(sub->windowTitle())
                              : QString("%1 %2").arg(n + 1).arg(sub->windowTitle());
        QAction* a = m_windowMenu->addAction(label);
        // Window-list entries count from 0xFF00 for the menu help.
        a->setData(kWindowListItemFrom + n);
        a->setCheckable(true);
        a->setChecked(sub == m_mdi->currentSubWindow());
        connect(a, &QAction::triggered, this, [this, sub] {
            // The window may have been deleted since the list was built. The check compares
            // pointers only, so it never touches a window that is gone.
            if (m_mdi->subWindowList().contains(sub)) m_mdi->setActiveSubWindow(sub);
        });
        ++n;
    }
}

void EditorFrame::Start(const QString& path) {
    show();
    if (path.isEmpty()) {
        NewDocument();
        return;
    }
    // Set before the file is opened, so it holds even when the file is refused. From then on the
    // Exit command saves the active document before it closes the frame.
    m_startedWithFile = true;
    OpenFile(path);
}

EditChild* EditorFrame::AddChild(const QString& title) {
    auto* child = new EditChild;
    QMdiSubWindow* sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(child->windowIcon());
    child->SetTitle(title);
    // Whether this child may close is decided by the frame, in QueryCloseChild. The query is in
    // place before the window is shown, so the user cannot close it unasked.
    child->SetCloseQuery([this](EditChild* c) { return QueryCloseChild(c); });
    child->Edit()->setOverwriteMode(m_overwrite);
    QTextDocument* doc = child->Edit()->document();
    // A changed selection, a changed undo state and a closed window each alter which commands make
    // sense, so each leads to RefreshCommandState. The last one matters most when no document
    // remains.
    connect(child->Edit(), &QPlainTextEdit::selectionChanged, this,
            &EditorFrame::RefreshCommandState);
    connect(doc, &QTextDocument::undoAvailable, this, &EditorFrame::RefreshCommandState);
    connect(child->Edit(), &EditControl::filesDropped, this, &EditorFrame::OpenDroppedFiles);
    if (QMenu* sys = sub->systemMenu()) WatchMenuHelp(sys);
    connect(sub, &QObject::destroyed, this, [this] { RefreshCommandState(); });
    sub->show();
    m_mdi->setActiveSubWindow(sub);
    child->Edit()->setFocus();
    RefreshCommandState();
    return child;
}

EditChild* EditorFrame::NewDocument() {
    EditChild* child = AddChild(QString::fromStdString(m_untitled.Next()));
    // The mark sends the first save through Save As, and the edits to a fallback folder when
    // EndWithRecovery runs.
    child->SetUntitled(true);
    return child;
}

// The child is made first and the file loaded into it, so a failure has a window to deal with. A
// missing file keeps that window, ready to be created by the first save; any other failure closes
// it and returns null, which callers must expect.
EditChild* EditorFrame::OpenFile(const QString& path) {
    EditChild* child = AddChild(path);
    LoadStatus status = child->LoadFile(path, m_startedNs);
    if (status == LoadStatus::Ok) return child;
    ShowFileMessage(MessageFor(status), path);
    if (status == LoadStatus::OpenFailed && !QFileInfo::exists(path)) return child;
    // A refused file must not stay open empty under its own name, where a Save would
    // overwrite it with nothing.
    child->SetCloseAgreed();
    if (QMdiSubWindow* sub = SubWindowOf(child)) sub->close();
    return nullptr;
}

// The frame's own drops and those on a document's text both end here. URLs that name no local file
// are skipped without a message, and each remaining file gets its own child.
void EditorFrame::OpenDroppedFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        if (url.isLocalFile()) OpenFile(url.toLocalFile());
}

void EditorFrame::ShowFileMessage(int stringId, const QString& path) {
    if (m_ending) return;
    AskUser(QString::fromStdString(FileMessage(stringId, path.toStdString())), BoxIcon::Warning);
}

bool EditorFrame::WriteChild(EditChild* child, const QString& title) {
    // The title is changed before the path is read, because SavePath is asked of the child under
    // its new name. Every way out that writes nothing must put previousTitle back, or the document
    // would bear the name of a file it was not saved to.
    QString previousTitle = child->Title();
    child->SetTitle(title);
    QString path = child->SavePath();
    // Another program's change is not overwritten unasked; the user may take it instead.
    if (!m_ending && child->ChangedOnDiskAt(path)) {
        int answer =
            AskUser(QString::fromStdString(ChangedOnDiskQuestion(path.toStdString())),
                    BoxIcon::Warning, BoxButtons::YesNoCancel, kOverwriteAnswer, kReloadAnswer);
        // Only Yes goes on to write. No reloads the document instead and still returns false,
        // since nothing was saved: a close or an exit that asked for this save stops, and the user
        // sees the reloaded text.
        if (answer != platform::kIdYes) {
            child->SetTitle(previousTitle);
            if (answer == platform::kIdNo) {
                LoadStatus status = child->Reload();
                if (status != LoadStatus::Ok) ShowFileMessage(MessageFor(status), path);
            }
            return false;
        }
    }
    // The document keeps its encoding unless the user chooses another for what it
    // cannot hold.
    EncodedText encoded = child->Encode(child->Encoding());
    bool replace = false;
    if (encoded.unencodable > 0 && !m_ending) {
        int answer =
            AskUser(QString::fromStdString(
                        EncodingQuestion(path.toStdString(), encoded.unencodable, encoded.missing)),
                    BoxIcon::Question, BoxButtons::YesNoCancel, kReplaceAnswer, kUtf8Answer);
        if (answer == platform::kIdNo) {
            encoded = child->Encode(TextEncoding::Utf8);
        } else if (answer == platform::kIdYes) {
            replace = true;
        } else {
            child->SetTitle(previousTitle);
            return false;
        }
    }
    SaveStatus status = child->Write(path, encoded, replace);
    if (status == SaveStatus::Ok) return true;
    child->SetTitle(previousTitle);
    ShowFileMessage(MessageFor(status), path);
    return false;
}

// False means the document was not saved, whether for want of a child, through a cancelled dialog
// or a failed write. QueryCloseChild and QueryExit rely on that to keep the edits.
bool EditorFrame::SaveChild(EditChild* child) {
    if (!child) return false;
    if (child->IsUntitled()) return SaveChildAs(child);
    return WriteChild(child, child->Title());
}

bool EditorFrame::SaveChildAs(EditChild* child) {
    if (!child || m_ending) return false;
    QString path = m_dialogs->SaveFileName(this, child->IsUntitled() ? QString() : child->Title());
    if (path.isEmpty()) return false;
    if (!WriteChild(child, path)) return false;
    // Cleared only after the write has worked. After a failure the document is still untitled, so
    // the next Save asks for a name again instead of writing to "Untitled:1".
    child->SetUntitled(false);
    return true;
}

bool EditorFrame::QueryCloseChild(EditChild* child) {
    if (m_ending) return true;  // the edits went to a recovery file
    if (child->IsUntitled()) {
        // Offered first; cancelling it only skips the save.
        QString path = m_dialogs->SaveFileName(this, QString());
        if (!path.isEmpty()) {
            if (!WriteChild(child, path)) return false;
            child->SetUntitled(false);
        }
    }
    // Reached also when the dialog above was cancelled: an unmodified document then closes without
    // a question, a modified one gets it, and Yes opens Save As once more through SaveChild.
    // m_ending is tested again because a modal dialog lets events run, and EndWithRecovery may
    // have come in between.
    if (!child->IsModified() || m_ending) return true;
    int answer = AskUser(Str(kStrFileChanged), BoxIcon::Question, BoxButtons::YesNoCancel);
    if (answer == platform::kIdNo) return true;
    if (answer == platform::kIdYes) return SaveChild(child);
    return false;  // Cancel keeps the document open with its edits
}

// Asks about modified documents in turn and stops at the first that is not saved; those saved
// before it stay saved. Unlike QueryCloseChild it offers no Save As for an untitled document
// without edits.
bool EditorFrame::QueryExit() {
    for (EditChild* child : Children()) {
        if (m_ending) return true;
        if (!child->IsModified()) continue;
        // Brings the document to the front first, so the user sees which one the question is
        // about.
        m_mdi->setActiveSubWindow(SubWindowOf(child));
        // Only Yes, once the save has worked, lets the exit go on: No and Cancel keep
        // the program and the edits, and the user closes that child on its own.
        int answer = AskUser(Str(kStrFileChanged), BoxIcon::Question, BoxButtons::YesNoCancel);
        if (answer != platform::kIdYes || !SaveChild(child)) return false;
    }
    return true;
}

QStringList EditorFrame::EndWithRecovery(bool* allSaved) {
    return EndWithRecovery(RecoveryFoldersFromEnvironment(), allSaved);
}

QStringList EditorFrame::EndWithRecovery(const std::vector<RecoveryFolder>& fallbacks,
                                         bool* allSaved) {
    QStringList written;
    if (allSaved) *allSaved = true;
    if (m_ending) return written;
    // Set before any child is touched, so that a close or a failed save met from here on raises no
    // question. A second call finds it set and returns an empty list, with allSaved true.
    m_ending = true;
    for (EditChild* child : Children()) {
        child->SetCloseAgreed();
        if (!child->IsModified()) continue;
        // "Untitled:1" names no file: its edits go to a fallback folder as "Untitled-1".
        std::string folder, name;
        if (child->IsUntitled()) {
            name = QString(child->Title()).replace(':', '-').toStdString();
        } else {
            // For "/home/x/notes.txt" the folder is "/home/x" and the name "notes.txt". An
            // untitled document leaves folder empty.
            QFileInfo file(child->SavePath());
            folder = file.path().toStdString();
            name = file.fileName().toStdString();
        }
        std::string path = WriteRecoveryFile(folder, name, child->DocumentBytes(), fallbacks);
        // An empty path means no folder took the file. The loop goes on, so one failure does not
        // cost the other documents their recovery files.
        if (path.empty()) {
            if (allSaved) *allSaved = false;
            continue;
        }
        written << QString::fromStdString(path);
    }
    if (m_find) m_find->close();
    if (m_about) m_about->close();
    return written;
}

void EditorFrame::closeEvent(QCloseEvent* event) {
    if (!QueryExit()) {
        event->ignore();
        return;
    }
    // The questions have been answered in QueryExit. Agreeing for each child keeps QueryCloseChild
    // from putting them a second time.
    for (EditChild* c : Children()) c->SetCloseAgreed();
    if (m_find) m_find->close();
    if (m_about) m_about->close();
    event->accept();
}

// currentSubWindow keeps naming the child while the application is inactive, so commands and the
// enabled state still refer to the document last worked on. Null when no document is open.
EditChild* EditorFrame::ActiveChild() const {
    QMdiSubWindow* sub = m_mdi->currentSubWindow();
    return sub ? qobject_cast<EditChild*>(sub->widget()) : nullptr;
}

// Returns a list of its own, in the order the windows were made, so callers may open dialogs or
// close children while they go through it.
QList<EditChild*> EditorFrame::Children() const {
    QList<EditChild*> out;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (auto* c = qobject_cast<EditChild*>(sub->widget())) out << c;
    return out;
}

QMdiSubWindow* EditorFrame::SubWindowOf(EditChild* child) const {
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->widget() == child) return sub;
    return nullptr;
}

void EditorFrame::RunCommand(int command) {
    if (m_ending) return;
    EditChild* child = ActiveChild();
    EditControl* edit = child ? child->Edit() : nullptr;
    // Commands reach here from the tool bar and the keys as well as the menu.
    RefreshCommandState();
    // The refresh just before matters: an action's state could otherwise date from an earlier
    // selection or clipboard. A command without a menu entry, such as kCmdAbout, has no action
    // here and passes.
    if (QAction* a = Action(command); a && !a->isEnabled()) return;
    switch (command) {
        case kCmdNew:
            NewDocument();
            break;
        case kCmdOpen:
            // A cancelled dialog gives an empty list, and the loop does nothing.
            for (const QString& path : m_dialogs->OpenFileNames(this)) OpenFile(path);
            break;
        case kCmdSave:
            SaveChild(child);
            break;
        case kCmdSaveAs:
            SaveChildAs(child);
            break;
        case kCmdPrint:
            PrintChild(child);
            break;
        case kCmdExit:
            // When the editor was started with a file, Exit saves the active document without
            // asking, and a save that fails or is cancelled keeps the program open. close() then
            // leads to QueryExit, which asks about the remaining modified documents.
            if (m_startedWithFile && child && !SaveChild(child)) break;
            close();
            break;
        case kCmdUndo:
            if (edit) edit->undo();
            break;
        case kCmdCut:
            if (edit) edit->cut();
            break;
        case kCmdCopy:
            if (edit) edit->copy();
            break;
        case kCmdPaste:
            if (edit) edit->paste();
            break;
        case kCmdDelete:
            // textCursor returns a copy, but removing text through it changes the document itself,
            // so it need not be set back.
            if (edit) edit->textCursor().removeSelectedText();
            break;
        case kCmdSelectAll:
            if (edit) edit->selectAll();
            break;
        case kCmdTimeDate:
            if (edit) edit->insertPlainText(QString::fromStdString(TimeDateStampNow()));
            break;
        case kCmdFind:
            OpenFindDialog();
            break;
        case kCmdFindNext:
            FindNext();
            break;
        case kCmdCascade:
            m_mdi->cascadeSubWindows();
            break;
        case kCmdTile:
            m_mdi->tileSubWindows();
            break;
        case kCmdArrangeIcons:
            ArrangeIcons();
            break;
        case kCmdAbout:
            // The box deletes itself on closing, which turns the QPointer null, so the next
            // request makes a new one.
            if (!m_about) {
                m_about = new AboutBox(this);
                m_about->setAttribute(Qt::WA_DeleteOnClose);
            }
            m_about->open();
            break;
        default:
            break;
    }
    RefreshCommandState();
}

void EditorFrame::ArrangeIcons() {
    // Minimised children sit side by side along the bottom of the client area.
    const QRect area = m_mdi->viewport()->rect();
    // bottom() is the last row inside the area, hence the 1. In an area 500 by 300 with icons of
    // 200 by 30, y starts at 300: the first two go to (0, 270) and (200, 270). The third would
    // reach 600, so it starts a new row at (0, 240). The test for x > 0 keeps an icon wider than
    // the area from leaving an empty row below it.
    int x = 0, y = area.bottom() + 1;
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (!sub->isMinimized()) continue;
        QSize s = sub->size();
        if (x > 0 && x + s.width() > area.width()) x = 0, y -= s.height();
        sub->move(x, y - s.height());
        x += s.width();
    }
}

void EditorFrame::OpenFindDialog() {
    // There is one Find dialog at a time. It does not block the frame, so the user can go on
    // editing, and a second request only brings it forward.
    if (m_find) {
        m_find->raise();
        m_find->activateWindow();
        return;
    }
    m_find = new FindDialog(this, m_searchText, m_matchCase);
    connect(m_find, &FindDialog::findNext, this,
            [this](const QString& text, bool forward, bool matchCase) {
                // Text and case are remembered for FindNext, which repeats the search forward
                // whatever direction was used here, and for filling in the next Find dialog.
                m_searchText = text;
                m_matchCase = matchCase;
                Search(text, forward, matchCase);
                RefreshCommandState();
            });
    connect(m_find, &QDialog::finished, this, [this] {
        // deleteLater leaves the dialog alive until control is back in the event loop, as it is
        // still emitting this signal. The pointer is cleared at once, so that RefreshCommandState
        // sees it as closed.
        m_find->deleteLater();
        m_find.clear();
        RefreshCommandState();
    });
    m_find->show();
    RefreshCommandState();
}

void EditorFrame::FindNext() {
    if (m_searchText.isEmpty() || !ActiveChild()) return;
    Search(m_searchText, true, m_matchCase);
}

void EditorFrame::Search(const QString& text, bool forward, bool matchCase) {
    EditChild* child = ActiveChild();
    if (!child || text.isEmpty()) return;
    EditControl* edit = child->Edit();
    // The offset found here is used below as a cursor position. Both count UTF-16 units, so Text()
    // must keep one unit for each line break, or the selection would drift by a unit per line.
    const std::u16string haystack = child->Text();
    const QTextCursor cursor = edit->textCursor();
    std::u16string needle(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
    SearchRequest request;
    request.needle = needle;
    request.selectionStart = static_cast<size_t>(cursor.selectionStart());
    request.selectionEmpty = !cursor.hasSelection();
    request.forward = forward;
    request.matchCase = matchCase;
    auto at = FindInText(haystack, request);
    if (!at) {
        AskUser(Str(kStrNotAbleToFind) + text, BoxIcon::Information);
        return;
    }
    QTextCursor found(edit->document());
    // The first call drops the anchor, the second moves only the position: "cat" found at 10
    // selects 10 to 13. When nothing is found, the cursor and selection stay where they were.
    found.setPosition(static_cast<int>(*at));
    found.setPosition(static_cast<int>(*at + needle.size()), QTextCursor::KeepAnchor);
    edit->setTextCursor(found);
    edit->ensureCursorVisible();
}

bool EditorFrame::PrintChild(EditChild* child) {
    if (!child) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(child->Title());
    if (!m_dialogs->ChoosePrinter(this, printer)) return false;
    QStringList lines;
    // A block is a line as typed, up to its line break. Wrapping on screen does not split it, so
    // fitting long lines to the page is left to PrintLines.
    for (QTextBlock b = child->Edit()->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    PrintOutcome outcome = PrintLines(this, printer, child->Title(), lines, child->Edit()->font());
    activateWindow();
    return outcome == PrintOutcome::Printed;
}

// Gathers everything the rules depend on afresh instead of tracking changes, so it may be called
// at any time and as often as needed. Menu entries and tool-bar buttons take the same MenuState
// and cannot disagree.
void EditorFrame::RefreshCommandState() {
    if (m_destroying) return;
    EditChild* child = ActiveChild();
    MenuInputs in;
    in.hasChild = child != nullptr;
    if (child) {
        in.canUndo = child->Edit()->document()->isUndoAvailable();
        in.hasSelection = child->Edit()->textCursor().hasSelection();
    }
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    in.clipboardHasText = clip && clip->hasText();
    in.findDialogOpen = !m_find.isNull();
    in.hasSearchText = !m_searchText.isEmpty();
    const MenuState state = ComputeMenuState(in);
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it)
        it.value()->setEnabled(state.Enabled(it.key()));
    for (IconButton* b : m_icons->Buttons())
        m_icons->SetCommandEnabled(b->Command(), state.Enabled(b->Command()));
}

void EditorFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    m_status->ShowString(kStrReady);
    m_status->RefreshIndicators();
}

void EditorFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Lock keys may have been pressed while another window was active, so the indicators are read
    // again when this one comes back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_status->RefreshIndicators();
}

void EditorFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is accepted at this point; OpenDroppedFiles sorts out those that are not local
    // files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void EditorFrame::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    OpenDroppedFiles(event->mimeData()->urls());
}

}  // namespace ov::editor::ui
