#pragma once
// The open and save file dialogs behind an interface: the Qt implementation shows the
// toolkit's dialogs; tests install a scripted one that records what was asked.

#include <deque>
#include <string>
#include <vector>

namespace ov::platform {

struct FileFilter {
    std::string label;    // "(*.CAP)"
    std::string pattern;  // "*.CAP"; several may be separated by ';'
};

struct FileDialogRequest {
    std::string title;           // empty: the toolkit's own
    std::string startDirectory;  // host path or stored DOS form; empty: current directory
    std::string proposedName;    // file name shown at first (save dialogs)
    std::vector<FileFilter> filters;
    int filterIndex = 0;    // the filter selected at first
    bool save = false;      // false: open dialog (the file must exist)
    bool multiple = false;  // open dialog: several files may be chosen
};

// The chosen host paths (absolute); empty when the user cancelled.
using FileDialogResult = std::vector<std::string>;

class FileDialogService {
public:
    static constexpr const char* kInstanceName = "file dialog service";
    virtual ~FileDialogService() = default;
    virtual FileDialogResult Choose(const FileDialogRequest& request) = 0;
};

// The process-wide service. Defaults to the scripted one (which answers "cancelled")
// until a program installs its own.
FileDialogService& FileDialogs();
void InstallFileDialogs(FileDialogService* service);
// Uninstalls service when it is the installed one.
void RemoveFileDialogs(const FileDialogService* service);

// Shortcuts: the first chosen path, or "" when cancelled.
std::string ChooseOpenFileName(const std::string& startDirectory,
                               const std::vector<FileFilter>& filters = {}, int filterIndex = 0);
std::string ChooseSaveFileName(const std::string& startDirectory, const std::string& proposedName,
                               const std::vector<FileFilter>& filters = {}, int filterIndex = 0);

// Records every request and answers from a queue, then "cancelled".
class ScriptedFileDialogs : public FileDialogService {
public:
    FileDialogResult Choose(const FileDialogRequest& request) override;
    std::vector<FileDialogRequest> shown;
    std::deque<FileDialogResult> answers;
};

}  // namespace ov::platform
