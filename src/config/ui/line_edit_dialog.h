#pragma once
// The one-line input dialog (LINEEDIT_DIALOG): a prompt ("prompt"), one edit field
// ("line") and "&Ok" ("ok") / "&Cancel" ("cancel"). The text is exchanged through the record's
// line-edit result field: the edit starts with the field's text, OK stores the text
// typed (at most 127 characters), Cancel leaves the field as it was.

#include <QDialog>
#include <QString>

#include "config/parameter_record.h"

class QLineEdit;
class QLabel;
class QPushButton;

namespace ov::config::ui {

struct LineEditOptions {
    QString prompt = QStringLiteral("Enter text...");
    int maxLength = 127;  // characters taken; never more than the field holds
    bool hideOk = false;  // Enter still confirms
};

class LineEditDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxText = 127;

    LineEditDialog(ParameterRecord& record, const LineEditOptions& options,
                   QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_edit; }

public slots:
    void accept() override;

private:
    ParameterRecord& m_record;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
};

// Runs the dialog modally on the program's record. Returns true on OK; the text is
// then in the line-edit result field (and in answer when given).
bool RunLineEditDialog(QWidget* parent, const LineEditOptions& options,
                       std::string* answer = nullptr);

}  // namespace ov::config::ui
