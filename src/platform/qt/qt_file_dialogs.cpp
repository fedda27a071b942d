/*
 * Shows one file dialog, blocks until the user closes it, and returns the chosen paths, or an
 * empty result on cancel. Text passes between the program and Qt in the local 8-bit encoding in
 * both directions.
 */
#include "platform/qt/qt_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "platform/dos_path.h"

namespace ov::platform {

namespace {

QString Local(const std::string& s) {
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

// Qt wants patterns separated by blanks inside parentheses: label "Phone" with "*.PHO;*.BAK"
// becomes "Phone (*.PHO *.BAK)". Without a label the bare patterns serve as the filter.
QString FilterText(const FileFilter& f) {
    QString patterns = Local(f.pattern);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString label = Local(f.label);
    return label.isEmpty() ? patterns : label + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

}  // namespace

FileDialogResult QtFileDialogs::Choose(const FileDialogRequest& request) {
    // Taken before anything else runs, so that the last step can put it back after both accept and
    // cancel.
    QString cwd = QDir::currentPath();
    QFileDialog dialog(m_parent, Local(request.title));
    // The toolkit's own dialog: the platform one could change the working directory
    // behind the program's back, and tests need it to run offscreen.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    std::string start =
        request.startDirectory.empty() ? std::string() : ResolveDosPath(request.startDirectory);
    // With no start directory the dialog keeps its own choice.
    if (!start.empty()) dialog.setDirectory(Local(start));
    QStringList filters;
    for (const FileFilter& f : request.filters) filters << FilterText(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // An index outside the list falls back to the first filter; the list is known to be
        // non-empty here.
        int index = request.filterIndex >= 0 && request.filterIndex < filters.size()
                        ? request.filterIndex
                        : 0;
        dialog.selectNameFilter(filters[index]);
    }
    // "*.PHO" must find orv.pho as well.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile lets the user type a name that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.proposedName.empty()) dialog.selectFile(Local(request.proposedName));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    }
    FileDialogResult result;
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& f : dialog.selectedFiles())
            result.push_back(f.toLocal8Bit().toStdString());
    }
    QDir::setCurrent(cwd);
    return result;
}

}  // namespace ov::platform
