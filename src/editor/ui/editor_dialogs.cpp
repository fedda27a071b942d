#include "editor/ui/editor_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "editor/editor_strings.h"

namespace ov::editor::ui {

namespace {

// "*.*" would hide names without a dot on this system, and "*.txt" alone would hide
// "*.TXT", so the filters name both spellings and "*".
const char* const kFilters = "Text Files (*.txt *.TXT);;All Files (*)";

}  // namespace

QStringList QtEditorDialogs::OpenFileNames(QWidget* parent) {
    QFileDialog dialog(parent, "Open File", QString(), kFilters);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix("txt");
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString QtEditorDialogs::SaveFileName(QWidget* parent, const QString& current) {
    QFileDialog dialog(parent, "Save As", QString(), kFilters);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("txt");
    if (!current.isEmpty()) dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

bool QtEditorDialogs::ChoosePrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int QtMessageBoxes::Show(const platform::BoxRequest& request) {
    using platform::BoxButtons;
    using platform::BoxIcon;
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(request.caption.empty() ? "Error" : request.caption));
    box.setText(QString::fromStdString(request.text));
    switch (request.icon) {
        case BoxIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case BoxIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case BoxIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case BoxIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case BoxIcon::Stop:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    switch (request.buttons) {
        case BoxButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case BoxButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case BoxButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case BoxButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return platform::kIdOk;
        case QMessageBox::Yes:
            return platform::kIdYes;
        case QMessageBox::No:
            return platform::kIdNo;
        default:
            return platform::kIdCancel;
    }
}

int AskUser(const QString& text, platform::BoxIcon icon, platform::BoxButtons buttons) {
    return platform::ShowMessageBox(kCaption, text.toStdString(), icon, buttons);
}

}  // namespace ov::editor::ui
