/*
 * Builds a one-line input box and moves its text between the edit and one field of a parameter
 * record. The constructor fills the edit from the field, and accept() is what writes it back.
 * RunLineEditDialog works on Prm() and takes the answer from the record afterwards, so the caller
 * gets the text as stored, not as typed.
 */
#include "config/ui/line_edit_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "config/parameter_fields.h"
#include "config/ui/record_text.h"

namespace ov::config::ui {

LineEditDialog::LineEditDialog(ParameterRecord& record, const LineEditOptions& options,
                               QWidget* parent)
    : QDialog(parent), m_record(record) {
    setObjectName(QStringLiteral("LINEEDIT_DIALOG"));
    setWindowTitle(QStringLiteral("Orvane"));
    auto* layout = new QVBoxLayout(this);

    m_prompt = new QLabel(options.prompt, this);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    layout->addWidget(m_prompt);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("line"));
    // A negative length becomes 0 and 500 becomes 127. Qt cuts a longer stored text to this length
    // when it is shown.
    m_edit->setMaxLength(std::clamp(options.maxLength, 0, kMaxText));
    m_edit->setText(FromRecordText(record.Text(fld::kLineEditResult)));
    m_edit->selectAll();
    m_prompt->setBuddy(m_edit);
    layout->addWidget(m_edit);

    auto* buttons = new QDialogButtonBox(this);
    // The button box shows every button it lays out, so a hidden OK stays outside it.
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("ok"));
    if (options.hideOk) {
        ok->hide();
        // Outside the button box the click does not reach its accepted signal, so it is connected
        // directly.
        connect(ok, &QPushButton::clicked, this, &LineEditDialog::accept);
    } else {
        buttons->addButton(ok, QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
    }
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // As an auto-default button, Cancel could become the dialog's default and take the Enter key.
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &LineEditDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LineEditDialog::reject);
    // With the OK button hidden there is no default button; Enter in the field confirms.
    if (options.hideOk) connect(m_edit, &QLineEdit::returnPressed, this, &LineEditDialog::accept);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

void LineEditDialog::accept() {
    // Each code point becomes one byte, so the limit below can be applied to bytes without
    // splitting a character.
    std::string text = ToRecordText(m_edit->text());
    // The field keeps a terminator after at most 127 bytes.
    if (text.size() > static_cast<size_t>(kMaxText)) text.resize(kMaxText);
    // Stored before QDialog::accept() ends exec(), so RunLineEditDialog finds the new text in the
    // record.
    m_record.SetText(fld::kLineEditResult, text);
    QDialog::accept();
}

bool RunLineEditDialog(QWidget* parent, const LineEditOptions& options, std::string* answer) {
    LineEditDialog dialog(Prm(), options, parent);
    // On Cancel the caller's answer string is left untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    if (answer) *answer = Prm().Text(fld::kLineEditResult);
    return true;
}

}  // namespace ov::config::ui
