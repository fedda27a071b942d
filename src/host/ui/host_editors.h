#pragma once
// The operator's editors of the host files, opened from the "Host &Mode" menu: the file
// areas and their files, the message areas and their messages, and the user list.
// Each change is written to the files at once. While a caller is on, the editors only
// show: the session holds offsets into these files that an edit or a pack would move.

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "host/host_files.h"

class QDialog;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ov::host::ui {

class HostMode;

struct EditorContext {
    HostFiles files{std::string()};
    std::string downloadDir;  // host path: the files path of an area made by default
    std::string sysOpName;    // "From" of the operator's messages
    // True while a caller is on; null: the record's host state is not idle.
    std::function<bool()> callerOn;
    // Chooses a file and returns its host path ("" when cancelled); null: the file
    // lister.
    std::function<std::string(QWidget* parent)> pickFile;
    // The argument vectors that edit or spell-check file; null: the record's editor
    // and speller texts.
    std::function<std::vector<std::string>(const std::string& file)> editorCommand;
    std::function<std::vector<std::string>(const std::string& file)> spellerCommand;
    // "&Config" of the message dialog; null: the External Programs dialog.
    std::function<void(QWidget* parent)> configurePrograms;
};

// The context for the host files in hostDirectory, with the download directory and
// SysOp name of the program's record.
EditorContext EditorContextFromRecord(const std::string& hostDirectory);

// True when host mode has a caller on (a remote or local session), by the session or
// by the host state the record publishes.
bool CallerOn(const HostMode* mode);

// "You need to select a record." in an error box.
inline constexpr const char* kSelectRecordText = "You need to select a record.";

// The modal editors.
void RunFileAreasDialog(QWidget* parent, const EditorContext& context);
void RunMessageAreasDialog(QWidget* parent, const EditorContext& context);
void RunUserListDialog(QWidget* parent, const EditorContext& context);

namespace detail {
// Shared by the editors' dialogs.
QString ControlName(int control);
QPushButton* AddButton(QWidget* parent, const char* text, int control,
                       const std::function<void()>& onClick);
void ShowSelectRecord();
bool IsCallerOn(const EditorContext& context);

// The top of an area dialog: the dialog's name and title (with "(read only: a caller
// is on)" when readOnly), and in a group box the label over the area list and the
// "PATH" line. Callers go on filling grid from row 3.
struct AreaPanel {
    QVBoxLayout* outer = nullptr;
    QGroupBox* fields = nullptr;
    QGridLayout* grid = nullptr;
    QListWidget* areas = nullptr;
    QLabel* path = nullptr;
};
AreaPanel MakeAreaPanel(QDialog* dialog, const char* resourceName, const char* title,
                        const char* areasLabel, int areasControl, int pathControl, bool readOnly);
// The row of buttons under the fields, in the settings dialogs' 3-D look; close gets
// the shadow.
void FinishAreaDialog(QDialog* dialog, const AreaPanel& panel,
                      const std::vector<QPushButton*>& buttons, QPushButton* close);
}  // namespace detail

}  // namespace ov::host::ui
