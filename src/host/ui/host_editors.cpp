/*
 * Starts the modal editors of the host files and holds the pieces their dialogs share. An
 * EditorContext, filled from the program's record, carries the files and the operator's defaults
 * into a dialog; its hooks stay empty unless the owner sets them. An area dialog calls
 * MakeAreaPanel first, adds its own rows to the returned grid, and ends with FinishAreaDialog,
 * which places the group box and the buttons.
 */
#include "host/ui/host_editors.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "host/host_session.h"
#include "host/ui/file_areas_dialog.h"
#include "host/ui/host_mode.h"
#include "host/ui/message_areas_dialog.h"
#include "host/ui/user_list_dialog.h"
#include "platform/dos_path.h"
#include "platform/message_box.h"
#include "ui/view/look3d_style.h"

namespace ov::host::ui {

namespace fld = config::fld;

EditorContext EditorContextFromRecord(const std::string& hostDirectory) {
    const config::ParameterRecord& prm = config::Prm();
    EditorContext c;
    c.files = HostFiles(hostDirectory);
    c.downloadDir = platform::ResolveDosPath(prm.Text(fld::kDownloadFolder));
    c.sysOpName = prm.Text(fld::kSysOpName);
    return c;
}

bool CallerOn(const HostMode* mode) {
    // The session is asked first, but an idle or absent one does not settle the matter: the state
    // byte in the record is still read. With a null mode the byte alone decides, and any value but
    // 0 means a caller is on.
    if (mode != nullptr && mode->Session() != nullptr &&
        mode->Session()->State() != HostState::Idle)
        return true;
    return config::Prm().Byte(fld::kHostState) != 0;
}

void RunFileAreasDialog(QWidget* parent, const EditorContext& context) {
    FileAreasDialog dialog(context, parent);
    dialog.exec();
}

void RunMessageAreasDialog(QWidget* parent, const EditorContext& context) {
    MessageAreasDialog dialog(context, parent);
    dialog.exec();
}

void RunUserListDialog(QWidget* parent, const EditorContext& context) {
    UserListDialog dialog(context, parent);
    // A missing user file ends the dialog before it shows.
    if (!dialog.Filled()) return;
    dialog.exec();
}

namespace detail {

QString ControlName(int control) { return QStringLiteral("control%1").arg(control); }

AreaPanel MakeAreaPanel(QDialog* dialog, const char* resourceName, const char* title,
                        const char* areasLabel, int areasControl, int pathControl, bool readOnly) {
    dialog->setObjectName(QString::fromLatin1(resourceName));
    dialog->setWindowTitle(QString::fromLatin1(title) +
                           (readOnly ? QStringLiteral(" (read only: a caller is on)") : QString()));
    AreaPanel p;
    p.outer = new QVBoxLayout(dialog);
    p.outer->setContentsMargins(16, 16, 16, 16);
    p.outer->setSpacing(14);
    p.fields = new QGroupBox(dialog);
    p.grid = new QGridLayout(p.fields);
    p.grid->setContentsMargins(10, 14, 10, 10);
    p.grid->addWidget(new QLabel(QString::fromLatin1(areasLabel), p.fields), 0, 0, 1, 2);
    p.areas = new QListWidget(p.fields);
    p.areas->setObjectName(ControlName(areasControl));
    p.areas->setMaximumHeight(90);
    // The list spans both columns of row 1; the PATH label and its value share row 2, which leaves
    // row 3 as the first free one.
    p.grid->addWidget(p.areas, 1, 0, 1, 2);
    p.grid->addWidget(new QLabel(QStringLiteral("PATH"), p.fields), 2, 0);
    p.path = new QLabel(p.fields);
    p.path->setObjectName(ControlName(pathControl));
    p.grid->addWidget(p.path, 2, 1);
    return p;
}

void FinishAreaDialog(QDialog* dialog, const AreaPanel& panel,
                      const std::vector<QPushButton*>& buttons, QPushButton* close) {
    // Column 1 takes the spare width, so the values grow with the dialog and the labels keep their
    // size.
    panel.grid->setColumnStretch(1, 1);
    panel.outer->addWidget(panel.fields);
    auto* buttonGroup = new QGroupBox(dialog);
    auto* row = new QHBoxLayout(buttonGroup);
    row->setContentsMargins(10, 14, 10, 10);
    // Buttons stand from left to right in the order of the vector, and the layout moves them from
    // their first parent into the group box.
    for (QPushButton* b : buttons) row->addWidget(b);
    panel.outer->addWidget(buttonGroup);
    ov::ui::DecorateSettingsDialog(dialog, panel.fields, buttonGroup, {close});
}

QPushButton* AddButton(QWidget* parent, const char* text, int control,
                       const std::function<void()>& onClick) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(ControlName(control));
    // Keeps Enter in a text field from pressing the button.
    b->setAutoDefault(false);
    // An empty onClick leaves the button unconnected. The parent is the connection's context, so
    // the handler is not called after the parent has been destroyed.
    if (onClick) QObject::connect(b, &QPushButton::clicked, parent, onClick);
    return b;
}

void ShowSelectRecord() {
    platform::ShowMessageBox("", kSelectRecordText, platform::BoxIcon::Stop);
}

bool IsCallerOn(const EditorContext& context) {
    // A hook in the context replaces the whole test; otherwise only the record's state byte is
    // consulted, as no HostMode is at hand here.
    return context.callerOn ? context.callerOn() : CallerOn(nullptr);
}

}  // namespace detail

}  // namespace ov::host::ui
