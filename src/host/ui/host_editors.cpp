#include "host/ui/host_editors.h"

#include <QPushButton>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "host/host_session.h"
#include "host/ui/file_areas_dialog.h"
#include "host/ui/host_mode.h"
#include "host/ui/message_areas_dialog.h"
#include "host/ui/user_list_dialog.h"
#include "platform/dos_path.h"
#include "platform/message_box.h"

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

QPushButton* AddButton(QWidget* parent, const char* text, int control,
                       const std::function<void()>& onClick) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(ControlName(control));
    b->setAutoDefault(false);
    if (onClick) QObject::connect(b, &QPushButton::clicked, parent, onClick);
    return b;
}

void ShowSelectRecord() {
    platform::ShowMessageBox("", kSelectRecordText, platform::BoxIcon::Stop);
}

bool IsCallerOn(const EditorContext& context) {
    return context.callerOn ? context.callerOn() : CallerOn(nullptr);
}

}  // namespace detail

}  // namespace ov::host::ui
