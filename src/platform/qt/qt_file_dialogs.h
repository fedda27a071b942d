#pragma once
// The open and save dialogs shown with QFileDialog.

#include "platform/file_dialog.h"

class QWidget;

namespace ov::platform {

class QtFileDialogs : public FileDialogService {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    // Shows a modal dialog starting in request.startDirectory (DOS forms resolved);
    // the filters show as "label (pattern)" and match ignoring case; an open dialog
    // accepts existing files only. The process's current directory is unchanged.
    FileDialogResult Choose(const FileDialogRequest& request) override;

private:
    QWidget* m_parent;
};

}  // namespace ov::platform
