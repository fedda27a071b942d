/*
 * Builds the mail set-up dialog on top of FieldsDialog, which loads and stores the plain text
 * rows, and adds a node table that it loads and stores itself. The table's edits are kept in one
 * shared list that both OK hooks use. On OK, refuseOk checks the addresses first, FieldsDialog
 * then copies its own rows, and afterOk writes the table last, so a refused address leaves the
 * record as it was. The hooks refer to the caller's record, which must outlive the dialog.
 */
#include "ui/dialogs/mail_setup_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "config/parameter_fields.h"
#include "config/ui/record_text.h"
#include "emsi/outbound.h"
#include "ui/text_util.h"

namespace ov::ui {

namespace {

namespace fld = config::fld;
using config::ui::FromRecordText;
using config::ui::ToRecordText;

// Column order counts: column 0 is checked as an address, the last one is masked, and fields and
// headings pair up by index.
constexpr int kNodeColumns = 4;
constexpr std::array<config::FieldArray, kNodeColumns> kNodeFields{
    fld::kMailNodeAddresses, fld::kMailNodeNames, fld::kMailNodePhones, fld::kMailNodePasswords};
constexpr std::array<const char*, kNodeColumns> kNodeHeadings{"Node Address", "System Name",
                                                              "Phone or host:port", "Password"};

std::vector<FieldRow> OurRows() {
    return {{220, "Mail Address", fld::kMailAddress},
            {221, "AKA 1", fld::kMailAka1},
            {222, "AKA 2", fld::kMailAka2},
            {223, "Location", fld::kMailLocation},
            {224, "Phone", fld::kMailPhone},
            {225, "Flags", fld::kMailFlags},
            {226, "Baud", fld::kMailBaud},
            {227, "Outbound Folder", fld::kMailFolder, 127}};
}

// Serves the checks and their messages only; the record gets the text as typed.
std::string Trimmed(const QString& text) {
    return std::string(TrimRight(TrimLeft(ToRecordText(text))));
}

// Empty is allowed (no AKA, an unused node entry); anything else must parse.
bool AddressOrEmpty(const QString& text) {
    const std::string t = Trimmed(text);
    return t.empty() || emsi::ParseFidoAddress(t).has_value();
}

}  // namespace

// Entry 2, column 3 gives 400 + 20 + 3 = 423. The step of ten keeps entries apart as long as there
// are at most ten columns.
int MailNodeControl(int entry, int column) { return kMailNodeControlBase + 10 * entry + column; }

std::unique_ptr<FieldsDialog> MakeMailSetupDialog(QWidget* parent,
                                                  config::ParameterRecord& record) {
    auto d = std::make_unique<FieldsDialog>(record, "MAIL_EDIT_DIALOG", "Mail Setup", OurRows(), 0,
                                            SettingsHooks{}, parent);
    // The hooks are stored inside the dialog, so they hold a plain pointer; it stays good when the
    // unique_ptr moves to the caller.
    FieldsDialog* dialog = d.get();
    auto* nodes = new QGroupBox(QStringLiteral("Mail Nodes"), dialog);
    auto* grid = new QGridLayout(nodes);
    grid->setContentsMargins(10, 14, 10, 10);
    for (int c = 0; c < kNodeColumns; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(kNodeHeadings[c]), nodes), 0, c);
    struct NodeEdit {
        config::Field field;
        int column;
        QLineEdit* edit;
    };
    // Shared because both hooks run long after this function has returned.
    auto edits = std::make_shared<std::vector<NodeEdit>>();
    for (uint32_t i = 0; i < fld::kMailNodeEntries; ++i) {
        for (int c = 0; c < kNodeColumns; ++c) {
            const config::Field field = kNodeFields[static_cast<size_t>(c)][i];
            auto* edit = new QLineEdit(FromRecordText(record.Text(field)), nodes);
            edit->setObjectName(
                QStringLiteral("control%1").arg(MailNodeControl(static_cast<int>(i), c)));
            edit->setMaxLength(static_cast<int>(field.width));
            if (c == kNodeColumns - 1) edit->setEchoMode(QLineEdit::Password);
            // Row 0 holds the headings, so entry 0 sits in row 1.
            grid->addWidget(edit, static_cast<int>(i) + 1, c);
            edits->push_back({field, c, edit});
        }
    }
    // Below our own fields, above the buttons.
    if (auto* outer = qobject_cast<QVBoxLayout*>(dialog->layout())) outer->insertWidget(1, nodes);

    d->refuseOk = [dialog, edits]() -> std::string {
        // These numbers must exist in OurRows, since Edit returns null for an unknown control.
        for (int control : {220, 221, 222}) {
            if (!AddressOrEmpty(dialog->Edit(control)->text()))
                return "\"" + Trimmed(dialog->Edit(control)->text()) +
                       "\" is not a mail address (zone:net/node).";
        }
        for (const NodeEdit& e : *edits) {
            if (e.column != 0) continue;
            if (!AddressOrEmpty(e.edit->text()))
                return "\"" + Trimmed(e.edit->text()) + "\" is not a node address (zone:net/node).";
        }
        return {};
    };
    // Writes the whole table, so a cleared edit also clears its field.
    d->afterOk = [&record, edits] {
        for (const NodeEdit& e : *edits) record.SetText(e.field, ToRecordText(e.edit->text()));
    };
    return d;
}

}  // namespace ov::ui
