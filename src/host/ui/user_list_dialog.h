#pragma once
// The user list (USERLIST_DIALOG): every record of BBSUSER.DAT by name in the terminal
// font, the count, and the removal of one user. Controls carry their numbers as object
// names ("control51").

#include <QDialog>
#include <vector>

#include "host/host_records.h"
#include "host/ui/host_editors.h"

class QLabel;
class QListWidget;

namespace ov::host::ui {

class UserListDialog : public QDialog {
public:
    enum Control {
        kSelect = 1,
        kCancel = 2,
        kCount = 50,
        kUsers = 51,
        kDelete = 52,
    };

    UserListDialog(const EditorContext& context, QWidget* parent = nullptr);

    // False when there was no user file to list (the dialog then ends).
    bool Filled() const { return m_filled; }
    bool ReadOnly() const { return m_readOnly; }
    void DeleteUser();

private:
    void Fill();

    EditorContext m_context;
    bool m_readOnly = false;
    bool m_filled = false;
    std::vector<UserRecord> m_listed;  // one per row, at its index in the file
    QLabel* m_count = nullptr;
    QListWidget* m_users = nullptr;
};

}  // namespace ov::host::ui
