#pragma once
// "MdiFrameClass": Scrivel's frame window. Menu, tool bar, MDI client with the document
// children, status bar; the commands of the menu and the tool bar.

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

#include "editor/document_file.h"
#include "editor/document_rules.h"
#include "editor/ui/about_box.h"
#include "editor/ui/find_dialog.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace ov::editor::ui {

class EditChild;
class EditorDialogs;
class IconBar;
class KeyStates;
class StatusBar;

class EditorFrame : public QMainWindow {
    Q_OBJECT
public:
    // dialogs answers the file and print dialogs, keys gives the indicator states; both
    // must outlive the frame.
    EditorFrame(EditorDialogs* dialogs, KeyStates* keys, QWidget* parent = nullptr);
    ~EditorFrame() override;

    // As the command line asks: the file in the first child (remembering that the
    // editor was started with a file), or a new untitled document.
    void Start(const QString& path);

    // Runs a menu or tool-bar command by number.
    void RunCommand(int command);

    EditChild* NewDocument();
    // Opens a file in a new child. Refused files (too large, unreadable) close the
    // child again; a file that does not exist yet leaves it open, empty, under that name.
    EditChild* OpenFile(const QString& path);
    // Opens each dropped local file.
    void OpenDroppedFiles(const QList<QUrl>& urls);

    // Ends the program as a signal asks, with nobody there to answer: every document
    // with unsaved edits is written to a recovery file beside it (untitled ones, and
    // those whose folder takes no file, into the first of fallbacks that takes one),
    // every window agrees to close, and nothing more is asked or opened. Returns the
    // recovery files written; allSaved turns false when some edits could not be
    // written anywhere. Without fallbacks, those of the environment
    // (RecoveryFoldersFromEnvironment).
    QStringList EndWithRecovery(const std::vector<RecoveryFolder>& fallbacks, bool* allSaved);
    QStringList EndWithRecovery(bool* allSaved);
    bool Ending() const { return m_ending; }

    bool SaveChild(EditChild* child);    // Save As when untitled
    bool SaveChildAs(EditChild* child);  // false when cancelled or failed
    bool PrintChild(EditChild* child);
    void FindNext();
    void ArrangeIcons();

    EditChild* ActiveChild() const;
    QList<EditChild*> Children() const;
    QMdiSubWindow* SubWindowOf(EditChild* child) const;

    QMdiArea* MdiArea() const { return m_mdi; }
    StatusBar* Status() const { return m_status; }
    IconBar* Icons() const { return m_icons; }
    QAction* Action(int command) const { return m_actions.value(command); }
    QMenu* WindowMenu() const { return m_windowMenu; }
    const QList<QMenu*>& Menus() const { return m_menus; }
    FindDialog* Find() const { return m_find; }
    AboutBox* About() const { return m_about; }
    QString SearchText() const { return m_searchText; }
    bool StartedWithFile() const { return m_startedWithFile; }

    // Applies the enabling rules to the menu items and tool-bar buttons.
    void RefreshCommandState();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, int command, const QString& text,
                        const QKeySequence& key = {});
    void WatchMenuHelp(QMenu* menu);
    void RebuildWindowList();
    EditChild* AddChild(const QString& title);
    bool WriteChild(EditChild* child, const QString& title);
    bool QueryCloseChild(EditChild* child);
    bool QueryExit();
    void OpenFindDialog();
    void Search(const QString& text, bool forward, bool matchCase);
    void ShowFileMessage(int stringId, const QString& path);

    EditorDialogs* m_dialogs;
    KeyStates* m_keys;
    QMdiArea* m_mdi;
    IconBar* m_icons;
    StatusBar* m_status;
    QHash<int, QAction*> m_actions;
    QList<QMenu*> m_menus;
    QMenu* m_windowMenu = nullptr;
    QAction* m_windowListSeparator = nullptr;
    QPointer<FindDialog> m_find;
    QPointer<AboutBox> m_about;
    UntitledCounter m_untitled;
    QString m_searchText;
    bool m_matchCase = false;
    bool m_startedWithFile = false;
    bool m_overwrite = false;
    bool m_destroying = false;
    bool m_ending = false;  // EndWithRecovery ran: no more questions
    // The wall-clock time the frame was made: temporaries older than that are no save
    // of this program's.
    int64_t m_startedNs;
};

}  // namespace ov::editor::ui
