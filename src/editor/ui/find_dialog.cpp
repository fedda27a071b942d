#include "editor/ui/find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ov::editor::ui {

FindDialog::FindDialog(QWidget* parent, const QString& text, bool matchCase)
    : QDialog(parent),
      m_text(new QLineEdit(text)),
      m_matchCase(new QCheckBox("Match &case")),
      m_up(new QRadioButton("&Up")),
      m_down(new QRadioButton("&Down")),
      m_findNext(new QPushButton("&Find Next")) {
    setObjectName("FindDialog");
    setWindowTitle("Find");
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    m_text->setMaxLength(127);  // the 128-byte search buffer
    m_matchCase->setChecked(matchCase);
    m_down->setChecked(true);

    auto* label = new QLabel("Fi&nd what:");
    label->setBuddy(m_text);
    auto* direction = new QGroupBox("Direction");
    auto* dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(m_up);
    dirLayout->addWidget(m_down);

    auto* cancel = new QPushButton("Cancel");
    m_findNext->setDefault(true);
    m_findNext->setEnabled(!text.isEmpty());

    auto* grid = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_text);
    grid->addLayout(row);
    auto* options = new QHBoxLayout;
    options->addWidget(m_matchCase);
    options->addWidget(direction);
    grid->addLayout(options);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);

    connect(m_text, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_findNext->setEnabled(!t.isEmpty()); });
    connect(m_findNext, &QPushButton::clicked, this, [this] {
        emit findNext(m_text->text(), m_down->isChecked(), m_matchCase->isChecked());
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

}  // namespace ov::editor::ui
