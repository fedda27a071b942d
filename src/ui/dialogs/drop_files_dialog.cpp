/*
 * Shows the list of dropped files kept in the parameter record and lets the user send, run, edit
 * or remove an entry. FilesDropped stores new paths and then opens the dialog, whose Fill copies
 * the record's entries into the list. The button handlers take the row from Selected and read the
 * entry from the record again, so the record is the source of the data and the list widget only
 * displays it. Row numbers and entry numbers must therefore match.
 */
#include "ui/dialogs/drop_files_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/parameter_fields.h"
#include "config/ui/line_edit_dialog.h"
#include "config/ui/record_text.h"
#include "platform/message_box.h"
#include "serial/serial_channel.h"
#include "ui/drop_list.h"
#include "ui/view/look3d_style.h"
#include "ui/view/modem_list_dialog.h"

namespace ov::ui {

namespace {
constexpr const char* kDropCaption = "Files dragged in from File Manager";
}  // namespace

DropFilesDialog::DropFilesDialog(config::ParameterRecord& record, DropListActions actions,
                                 QWidget* parent)
    : QDialog(parent), m_record(record), m_actions(std::move(actions)) {
    // Upload calls send without a test, and calling an empty std::function throws, so a missing
    // action is replaced by the serial channel here.
    if (!m_actions.send) m_actions.send = [](std::string_view text) { serial::SendBytes(text); };
    setObjectName(QStringLiteral("DROPFILES_DIALOG"));
    setWindowTitle(QString::fromLatin1(kDropCaption));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("control98"));
    m_list->setMinimumWidth(420);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    auto add = [&](int control, const char* text, auto slot) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QStringLiteral("control%1").arg(control));
        // Push buttons in a dialog are auto-default otherwise, and Enter would then trigger
        // whichever one has the focus. Only Ok is made the default.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    QPushButton* ok = add(1, "&Ok", &DropFilesDialog::accept);
    ok->setDefault(true);
    add(506, "&Upld", &DropFilesDialog::Upload);
    add(504, "&Run", &DropFilesDialog::Run);
    add(497, "&Edit", &DropFilesDialog::Edit);
    add(1002, "&Zap", &DropFilesDialog::Zap);
    layout->addLayout(row);
    layout->setContentsMargins(16, 16, 16, 16);
    DecorateDialog(this, {.raised = {},
                          .sunken = {m_list},
                          .shadows = {ok},
                          .frameWidth = 2,
                          .studs = true,
                          .groupStyle = 0});
    Fill();
}

void DropFilesDialog::Fill() {
    m_list->clear();
    for (int i = 0; i < kDropEntries; ++i)
        m_list->addItem(config::ui::FromRecordText(DropEntry(m_record, i)));
    // Refilling loses the selection, so the first row is chosen again and the buttons have an
    // entry to work on.
    m_list->setCurrentRow(0);
}

int DropFilesDialog::Selected() const {
    QListWidgetItem* item = m_list->currentItem();
    // A list can have a current row that is not selected; that case and an empty list both give
    // -1.
    return item && item->isSelected() ? m_list->currentRow() : -1;
}

void DropFilesDialog::Upload() {
    const int i = Selected();
    if (i < 0) return;
    m_actions.send(DropEntry(m_record, i));
    // Sending closes the dialog, while Run leaves it open.
    accept();
}

void DropFilesDialog::Run() {
    const int i = Selected();
    if (i < 0) return;
    const std::string path = DropEntry(m_record, i);
    // An empty entry is passed over without a message.
    if (path.empty()) return;
    ProgramRunner& runner = m_actions.runner ? *m_actions.runner : Runner();
    const int result = runner.RunProgram({path});
    if (result < 0)
        platform::ShowMessageBox("", "WinExec error " + std::to_string(result) + " for " + path,
                                 platform::BoxIcon::Stop);
}

void DropFilesDialog::Edit() {
    const int i = Selected();
    if (i < 0) {
        platform::ShowMessageBox("", kSelectARecordText, platform::BoxIcon::Stop);
        return;
    }
    // The record's line-edit field carries the text both ways: the entry is put there before the
    // editor is built, and the result is read from it after acceptance. Cancelling leaves the
    // entry as it was.
    m_record.SetText(config::fld::kLineEditResult, DropEntry(m_record, i));
    config::ui::LineEditOptions options;
    options.maxLength = static_cast<int>(kDropPathLimit);
    config::ui::LineEditDialog edit(m_record, options, this);
    if (edit.exec() != QDialog::Accepted) return;
    SetDropEntry(m_record, i, m_record.Text(config::fld::kLineEditResult));
    // Read back from the record, so the row shows what is actually stored.
    m_list->item(i)->setText(config::ui::FromRecordText(DropEntry(m_record, i)));
}

void DropFilesDialog::Zap() {
    const int i = Selected();
    if (i < 0) {
        platform::ShowMessageBox("", kSelectARecordText, platform::BoxIcon::Stop);
        return;
    }
    ZapDropEntry(m_record, i);
    Fill();
}

void FilesDropped(QWidget* parent, config::ParameterRecord& record,
                  const std::vector<std::string>& paths, DropListActions actions) {
    // Storing comes before the dialog opens because its constructor reads the entries. Each
    // refused path gets its own message first, and the dialog follows even if all were refused.
    const std::vector<std::string> refused = StoreDroppedFiles(record, paths);
    for (const std::string& path : refused)
        platform::ShowMessageBox("",
                                 "The path " + path +
                                     " is too long for the hold list: at most 127 "
                                     "characters fit.",
                                 platform::BoxIcon::Stop);
    RunDropFilesDialog(parent, record, std::move(actions));
}

void RunDropFilesDialog(QWidget* parent, config::ParameterRecord& record, DropListActions actions) {
    DropFilesDialog dialog(record, std::move(actions), parent);
    // exec() blocks until the dialog closes, which is why it can live on the stack and hold a
    // reference to the record.
    dialog.exec();
}

}  // namespace ov::ui
