/*
 * Lists the user file in a dialog and deletes the selected user. Fill reads the records in file
 * order and adds one row for each, so a row number is also the record's index in the file.
 * DeleteUser relies on that match and fills the list again afterwards, since packing the file
 * moves the later records down.
 */
#include "host/ui/user_list_dialog.h"

#include <unistd.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ui/record_text.h"
#include "host/area_editing.h"
#include "host/user_file.h"
#include "terminal/view/terminal_font.h"

namespace ov::host::ui {

using config::ui::FromRecordText;
using detail::AddButton;
using detail::ControlName;

// Whether a caller is on is sampled here for the title and the Delete button; DeleteUser asks
// again when it runs.
UserListDialog::UserListDialog(const EditorContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_readOnly(detail::IsCallerOn(context)) {
    setObjectName(QStringLiteral("USERLIST_DIALOG"));
    setWindowTitle(m_readOnly ? QStringLiteral("User List (read only: a caller is on)")
                              : QStringLiteral("User List"));
    auto* layout = new QVBoxLayout(this);
    m_count = new QLabel(this);
    m_count->setObjectName(ControlName(kCount));
    layout->addWidget(m_count);
    m_users = new QListWidget(this);
    m_users->setObjectName(ControlName(kUsers));
    m_users->setFont(terminal::DefaultTerminalFont());
    m_users->setMinimumSize(340, 240);
    layout->addWidget(m_users);
    auto* buttons = new QHBoxLayout;
    QPushButton* select = AddButton(this, "&Select", kSelect, [this] { accept(); });
    select->setDefault(true);
    buttons->addWidget(select);
    buttons->addWidget(AddButton(this, "&Cancel", kCancel, [this] { reject(); }));
    QPushButton* remove = AddButton(this, "&Delete", kDelete, [this] { DeleteUser(); });
    remove->setEnabled(!m_readOnly);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    Fill();
}

void UserListDialog::Fill() {
    const std::string path = m_context.files.PathOf(kUserFile);
    // Tested apart from the records, because an empty list alone would not tell a missing file
    // from an empty one.
    m_filled = ::access(path.c_str(), F_OK) == 0;
    m_listed = ReadUserRecords(m_context.files);
    m_users->clear();
    for (const UserRecord& user : m_listed) m_users->addItem(FromRecordText(UserListText(user)));
    m_count->setText(QString::fromStdString(UserCountText(m_listed.size())));
}

void UserListDialog::DeleteUser() {
    const int row = m_users->currentRow();
    // The row is -1 when nothing is selected.
    if (row < 0 || row >= static_cast<int>(m_listed.size())) return detail::ShowSelectRecord();
    // A call may have begun since the dialog opened. The opposite does not hold: a dialog opened
    // read only stays so after the caller has left.
    if (m_readOnly || detail::IsCallerOn(m_context)) return;
    RemoveListedUser(m_context.files, row, m_listed[static_cast<size_t>(row)]);
    Fill();
    // With the file gone there is nothing left to edit, so the dialog closes.
    if (!m_filled) reject();
}

}  // namespace ov::host::ui
