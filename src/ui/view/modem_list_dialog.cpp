/*
 * Fills a modal list with the modem database's names and writes the chosen record into the
 * parameter record as the port's profile. ChooseModemForPort loads the database into a local,
 * hands it to PickModem, and applies the port's profile last. The dialog keeps references to both
 * the record and the database, so they must outlive it.
 */
#include "ui/view/modem_list_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/cp437.h"
#include "platform/message_box.h"
#include "ui/view/look3d_style.h"

namespace ov::ui {

namespace {
// The longest list line: the name as the record gives it.
constexpr size_t kListLineLimit = 128;
}  // namespace

ModemListDialog::ModemListDialog(config::ParameterRecord& record, int port,
                                 const serial::ModemDatabase& database, QWidget* parent)
    : QDialog(parent), m_record(record), m_port(port), m_database(database) {
    setObjectName(QStringLiteral("MDM_LIST_DIALOG"));
    setWindowTitle(QString::fromLatin1(kModemListCaption));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("control10"));
    // Rows are added in database order and none is skipped, so a row number is also the record's
    // index. accept() relies on this: sorting or filtering the list would store a different modem
    // from the one shown. Names are cut before conversion, while one byte is still one character,
    // so the cut can't split a UTF-8 sequence.
    for (const serial::ModemRecord& modem : database.records)
        m_list->addItem(QString::fromStdString(
            platform::Cp437ToUtf8(std::string_view(modem.name).substr(0, kListLineLimit))));
    // An empty list keeps current row -1, which accept() refuses.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("control1"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("control2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ModemListDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ModemListDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &ModemListDialog::accept);
    layout->addWidget(buttons);
    layout->setContentsMargins(16, 16, 16, 16);
    DecorateDialog(this, {.raised = {},
                          .sunken = {m_list},
                          .shadows = {},
                          .frameWidth = 2,
                          .studs = true,
                          .groupStyle = 0});
    m_list->setFocus();
}

void ModemListDialog::accept() {
    const int row = m_list->currentRow();
    // The row test comes first because currentItem() is null when there is no current row. A
    // current item can still be unselected, for instance after a Ctrl+click, and that counts as no
    // choice. Returning without QDialog::accept() keeps the dialog open.
    if (row < 0 || !m_list->currentItem()->isSelected() ||
        static_cast<size_t>(row) >= m_database.records.size()) {
        platform::ShowMessageBox("", kSelectARecordText, platform::BoxIcon::Stop);
        return;
    }
    // Storing comes before closing, so an Accepted result tells PickModem's caller that the
    // profile was stored.
    serial::StorePortProfile(m_record, m_port, m_database.records[static_cast<size_t>(row)]);
    QDialog::accept();
}

bool PickModem(QWidget* parent, config::ParameterRecord& record, int port,
               const serial::ModemDatabase& database) {
    ModemListDialog dialog(record, port, database, parent);
    return dialog.exec() == QDialog::Accepted;
}

std::string CutDatabaseText(size_t fileSize) {
    return std::string(serial::kModemDatabaseName) + " has " + std::to_string(fileSize) +
           " bytes; only the first " + std::to_string(serial::kModemDatabaseLimit) +
           " are read, so the modems after them are not listed.";
}

void ChooseModemForPort(QWidget* parent, config::ParameterRecord& record, int port,
                        const std::string& path) {
    serial::ModemDatabase database;
    if (serial::LoadModemDatabase(database, path)) {
        if (database.cut)
            platform::ShowMessageBox(serial::kModemDatabaseName, CutDatabaseText(database.fileSize),
                                     platform::BoxIcon::Warning);
        PickModem(parent, record, port, database);
    }
    // Runs on every path, so after a cancel or a failed load it applies the profile the record
    // already holds.
    serial::ApplyPortProfile(record, port);
}

void PickerComboBox::showPopup() {
    if (onOpen)
        onOpen();
    else
        QComboBox::showPopup();
}

}  // namespace ov::ui
