#include "platform/file_dialog.h"

namespace ov::platform {

namespace {
ScriptedFileDialogs g_defaultDialogs;
FileDialogService* g_dialogs = &g_defaultDialogs;

std::string First(const FileDialogResult& r) { return r.empty() ? std::string() : r.front(); }
}  // namespace

FileDialogService& FileDialogs() { return *g_dialogs; }

void InstallFileDialogs(FileDialogService* service) {
    g_dialogs = service ? service : &g_defaultDialogs;
}

std::string ChooseOpenFileName(const std::string& startDirectory,
                               const std::vector<FileFilter>& filters, int filterIndex) {
    FileDialogRequest r;
    r.startDirectory = startDirectory;
    r.filters = filters;
    r.filterIndex = filterIndex;
    return First(g_dialogs->Choose(r));
}

std::string ChooseSaveFileName(const std::string& startDirectory, const std::string& proposedName,
                               const std::vector<FileFilter>& filters, int filterIndex) {
    FileDialogRequest r;
    r.startDirectory = startDirectory;
    r.proposedName = proposedName;
    r.filters = filters;
    r.filterIndex = filterIndex;
    r.save = true;
    return First(g_dialogs->Choose(r));
}

FileDialogResult ScriptedFileDialogs::Choose(const FileDialogRequest& request) {
    shown.push_back(request);
    if (answers.empty()) return {};
    FileDialogResult a = std::move(answers.front());
    answers.pop_front();
    return a;
}

}  // namespace ov::platform
