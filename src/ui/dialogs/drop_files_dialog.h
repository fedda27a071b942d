#pragma once
// The hold list of dropped files (DROPFILES_DIALOG, "Files dragged in from File
// Manager"): list 98 and "&Ok" (1), "&Upld" (506), "&Run" (504), "&Edit" (497),
// "&Zap" (1002), as object names "control<n>".

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_record.h"
#include "ui/program_runner.h"

class QListWidget;

namespace ov::ui {

struct DropListActions {
    // Upld: the entry's text goes to the line as it is (the serial channel's SendBytes
    // by default): no control-letter or pause codes are read in a path.
    std::function<void(std::string_view)> send;
    // Run starts its programs here (null: Runner()).
    ProgramRunner* runner = nullptr;
};

class DropFilesDialog : public QDialog {
    Q_OBJECT
public:
    DropFilesDialog(config::ParameterRecord& record, DropListActions actions,
                    QWidget* parent = nullptr);

public slots:
    void Upload();
    void Run();
    void Edit();
    void Zap();

private:
    void Fill();
    int Selected() const;  // -1 when no line is selected

    config::ParameterRecord& m_record;
    DropListActions m_actions;
    QListWidget* m_list = nullptr;
};

// Files dropped on the main window: stores them (a path over 127 bytes is refused
// with a box naming it) and opens the dialog.
void FilesDropped(QWidget* parent, config::ParameterRecord& record,
                  const std::vector<std::string>& paths, DropListActions actions = {});

// The dialog from the menu.
void RunDropFilesDialog(QWidget* parent, config::ParameterRecord& record,
                        DropListActions actions = {});

}  // namespace ov::ui
