/*
 * Puts Qt's file, print and message dialogs behind the calls the frame uses. File names pass
 * through platform::QtFileDialogs as local 8-bit strings: Chosen decodes what comes back, and
 * SaveFileName encodes what it proposes the same way. Cancelling gives an empty result, never an
 * error.
 */
#include "editor/ui/editor_dialogs.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

#include "editor/editor_strings.h"
#include "platform/qt/qt_file_dialogs.h"

namespace ov::editor::ui {

namespace {

// "*.*" would hide names without a dot on this system; the platform dialog matches
// "*.txt" ignoring case, so it finds "*.TXT" as well.
platform::FileDialogRequest Request(const char* title, bool save) {
    platform::FileDialogRequest r;
    r.title = title;
    r.filters = {{"Text Files", "*.txt"}, {"All Files", "*"}};
    r.save = save;
    r.multiple = !save;
    return r;
}

QStringList Chosen(QWidget* parent, const platform::FileDialogRequest& request) {
    platform::QtFileDialogs dialogs(parent);
    QStringList out;
    for (const std::string& path : dialogs.Choose(request))
        out << QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
    return out;
}

}  // namespace

QStringList QtEditorDialogs::OpenFileNames(QWidget* parent) {
    return Chosen(parent, Request("Open File", false));
}

QString QtEditorDialogs::SaveFileName(QWidget* parent, const QString& current) {
    platform::FileDialogRequest request = Request("Save As", true);
    request.proposedName = current.toLocal8Bit().toStdString();
    const QStringList chosen = Chosen(parent, request);
    if (chosen.isEmpty()) return {};
    // The dialog's default extension.
    QString path = chosen.first();
    // Only the last component counts: "/home/a.b/notes" becomes "/home/a.b/notes.txt", while
    // ".profile" and "notes." already hold a dot and stay as they are.
    if (!QFileInfo(path).fileName().contains(u'.')) path += ".txt";
    return path;
}

bool QtEditorDialogs::ChoosePrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// A null yesText or noText leaves the request's own default for that button. The result is the
// service's button number, which callers compare with platform::kIdYes and platform::kIdNo.
int AskUser(const QString& text, platform::BoxIcon icon, platform::BoxButtons buttons,
            const char* yesText, const char* noText) {
    platform::BoxRequest request{kCaption, text.toStdString(), icon, buttons};
    if (yesText) request.yesText = yesText;
    if (noText) request.noText = noText;
    return platform::ShowMessageBox(request);
}

}  // namespace ov::editor::ui
