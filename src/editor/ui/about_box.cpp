/*
 * Builds the program information dialog: icon and text side by side above a single OK button that
 * closes it.
 */
#include "editor/ui/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "editor/ui/tool_bitmaps.h"

namespace ov::editor::ui {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("ABOUTBOX");
    setWindowTitle("About Scrivel");
    auto* icon = new QLabel;
    icon->setPixmap(ProgramIcon("IDI_SCRIVEL", 32));
    auto* text = new QLabel(
        "<b>Scrivel</b><br>Multiple-document text editor<br>Version 1.0"
        "<br><br>Part of the Orvane communications suite");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    // The button box only emits accepted; this connection is what ends the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text);
    // Constructed with the dialog as parent, so adding the row and buttons gives their widgets to
    // the dialog, which deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

}  // namespace ov::editor::ui
