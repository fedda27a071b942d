#pragma once
// The file lister (DIRLIST_DIALOG): browse places and directories and act on one file:
// Select it (its path goes to the record's send file name), View it with the viewer,
// Run it, UnArc it into the lister's own work directory, or Delete it. The dialog keeps
// the directory it shows; the process's current directory never changes. Controls
// carry their numbers as object names: 11 places, 21 directories, 30 the count, 31
// files, 1 "&Select", 2 "&Cancel", 40 "&View", 42 "&Run", 44 "&UnArc", 41 "&Delete".

#include <QDialog>
#include <optional>
#include <string>

#include "config/parameter_record.h"
#include "ui/program_runner.h"

class QComboBox;
class QLabel;
class QListWidget;

namespace ov::ui {

inline constexpr const char* kDeleteFileText = "Delete file?";

class FileListerDialog : public QDialog {
    Q_OBJECT
public:
    // runner: where View, Run and UnArc start their programs (null: Runner()).
    FileListerDialog(config::ParameterRecord& record, ProgramRunner* runner = nullptr,
                     QWidget* parent = nullptr);

    const std::string& Directory() const { return m_dir; }
    // The lister's work directory, or empty when it could not be used.
    const std::string& WorkDirectory() const { return m_work; }
    // Shows dir (refused silently when it cannot be listed).
    bool Enter(const std::string& dir);

public slots:
    void accept() override;  // Select
    void reject() override;  // Cancel and closing
    void View();
    void Run();
    void UnArc();
    void Delete();

private:
    void Refresh();
    // The selected file's name (the real name, kept with its line), or none.
    std::optional<std::string> SelectedName();
    std::string PathOf(const std::string& name) const;
    void SetRecordPath(config::Field field, const std::string& path);
    void ReportRun(int result, const std::string& what);

    config::ParameterRecord& m_record;
    ProgramRunner& m_runner;
    std::string m_dir;
    std::string m_work;
    std::string m_workProblem;
    QComboBox* m_places = nullptr;
    QListWidget* m_dirs = nullptr;
    QLabel* m_count = nullptr;
    QListWidget* m_files = nullptr;
};

// Runs the lister modally on record; true when a file was selected (its path is then
// in the record's send file name, which is empty otherwise).
bool RunFileLister(QWidget* parent, config::ParameterRecord& record);

}  // namespace ov::ui
