#pragma once
// The editor's modal questions behind interfaces, so tests can answer them: the file
// dialogs and the print dialog here, message boxes through platform::MessageBoxService.

#include <QString>
#include <QStringList>

#include "platform/message_box.h"

class QPrinter;
class QWidget;

namespace ov::editor::ui {

class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;
    // The "Open File" dialog; the chosen existing files, none when cancelled.
    virtual QStringList OpenFileNames(QWidget* parent) = 0;
    // The "Save As" dialog; the chosen path, empty when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& current) = 0;
    // The print dialog; true when the user chose a printer (set up in printer).
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;
};

// The real dialogs: the platform's file dialogs and QPrintDialog.
class QtEditorDialogs : public EditorDialogs {
public:
    QStringList OpenFileNames(QWidget* parent) override;
    // A chosen name whose last component has no '.' gets ".txt".
    QString SaveFileName(QWidget* parent, const QString& current) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer) override;
};

// A message box with the editor's caption through the installed service.
// yesText and noText name the Yes and No buttons when given.
int AskUser(const QString& text, platform::BoxIcon icon,
            platform::BoxButtons buttons = platform::BoxButtons::Ok, const char* yesText = nullptr,
            const char* noText = nullptr);

}  // namespace ov::editor::ui
