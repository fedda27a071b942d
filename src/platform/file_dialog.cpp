/*
 * Sends the open and save shortcuts to whichever dialog service is installed. Each shortcut fills
 * a request, hands it to FileDialogs() and keeps only the first path of the answer. The service is
 * looked up again for every dialog, so installing or removing one takes effect at the next
 * request.
 */
#include "platform/file_dialog.h"

#include "platform/installed.h"

namespace ov::platform {

namespace {

// With no dialog service installed every dialog answers "cancelled".
class NoFileDialogs : public FileDialogService {
public:
    FileDialogResult Choose(const FileDialogRequest&) override { return {}; }
};

// front() on an empty vector is undefined, so a cancelled dialog is turned into "" here.
std::string First(const FileDialogResult& r) { return r.empty() ? std::string() : r.front(); }

}  // namespace

FileDialogService& FileDialogs() {
    static NoFileDialogs none;  // stateless: answers the same whoever asks
    // Current() rather than Get(): a missing service counts as a cancel here and does not abort.
    FileDialogService* installed = Installed<FileDialogService>::Current();
    return installed ? *installed : none;
}

void InstallFileDialogs(FileDialogService* service) {
    Installed<FileDialogService>::Install(service);
}

void RemoveFileDialogs(const FileDialogService* service) {
    Installed<FileDialogService>::Remove(service);
}

std::string ChooseOpenFileName(const std::string& startDirectory,
                               const std::vector<FileFilter>& filters, int filterIndex) {
    FileDialogRequest r;
    r.startDirectory = startDirectory;
    r.filters = filters;
    r.filterIndex = filterIndex;
    return First(FileDialogs().Choose(r));
}

std::string ChooseSaveFileName(const std::string& startDirectory, const std::string& proposedName,
                               const std::vector<FileFilter>& filters, int filterIndex) {
    FileDialogRequest r;
    r.startDirectory = startDirectory;
    r.proposedName = proposedName;
    r.filters = filters;
    r.filterIndex = filterIndex;
    r.save = true;
    return First(FileDialogs().Choose(r));
}

FileDialogResult ScriptedFileDialogs::Choose(const FileDialogRequest& request) {
    shown.push_back(request);
    // The request is already recorded by now, so a test sees it even when no answer was queued.
    if (answers.empty()) return {};
    FileDialogResult a = std::move(answers.front());
    answers.pop_front();
    return a;
}

}  // namespace ov::platform
