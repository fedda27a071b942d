#pragma once
// The file areas editor (BBS_FILES_LIST_DIALOG): the areas of BBSFAREA.DAT, the files
// path of the selected one, and the records of BBSFILES.DAT with their name and
// description fields, which are written back when they lose the focus after a change.
// Controls carry their numbers as object names ("control501").

#include <QDialog>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "host/ui/host_editors.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace ov::host::ui {

class FileAreasDialog : public QDialog {
public:
    enum Control {
        kClose = 2,
        kAdd = 300,
        kRemove = 302,
        kAreas = 500,
        kFiles = 501,
        kName = 505,
        kDescription = 506,
        kMakeArea = 525,
        kEditArea = 526,
        kImport = 527,
        kPath = 3030,
    };
    // Item data of the file list: the record's byte offset, and the texts drawn.
    static constexpr int kOffsetRole = Qt::UserRole;
    static constexpr int kNameRole = Qt::UserRole + 1;
    static constexpr int kSizeDateRole = Qt::UserRole + 2;
    static constexpr int kDescriptionRole = Qt::UserRole + 3;

    FileAreasDialog(const EditorContext& context, QWidget* parent = nullptr);

    bool ReadOnly() const { return m_readOnly; }
    void AddFile();
    void RemoveFile();
    void EditArea();
    void ImportDescription();
    // Writes a changed name or description back to the record the fields show.
    void CommitEdits();

    void reject() override;  // "&Close" and closing the window

private:
    void FillAreas();
    void FillFiles(long selectIndex = -1);
    void ShowArea(int row);
    void ShowFile(int row);
    void RenewFileItem(int row);
    std::string PickFile();
    std::string AreaPath() const;

    struct Listed {
        long index = 0;
        FileRecord record;
    };

    EditorContext m_context;
    bool m_readOnly = false;
    bool m_finished = false;
    std::vector<FileAreaRecord> m_areas;
    std::vector<Listed> m_listed;  // one per row of the file list
    int m_shownRow = -1;           // the row the name and description fields show
    QListWidget* m_areaList = nullptr;
    QLabel* m_path = nullptr;
    QListWidget* m_fileList = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
};

}  // namespace ov::host::ui
