// How the program treats its suite: opened read-only, and what its start removes once
// it holds the suite.
#include <cstdio>

#include "config/parameter_file.h"
#include "host/host_files.h"
#include "phone/phone_directory.h"
#include "platform/dos_path.h"
#include "platform/message_box.h"
#include "session/ui/ov_program.h"

namespace ov::session {

namespace {

constexpr const char* kReadOnlyReason = "the suite is open read-only (ov --read-only)";

// Goes to stderr, one line for each path, so start-up is not held by a box.
void ReportRemoved(const std::vector<std::string>& removed) {
    for (const std::string& path : removed)
        std::fprintf(stderr, "ov: removed %s, left by a save cut short\n", path.c_str());
}

}  // namespace

// Has to come before LoadRecord(), which chooses its way of loading by this flag.
void OvProgram::OpenReadOnly() {
    m_readOnly = true;
    m_phone.suiteReadOnly = kReadOnlyReason;
}

long OvProgram::LoadRecord(std::string* error) {
    // Here error stays untouched: what the load has to tell goes to stderr as a note.
    if (m_readOnly) {
        std::string note;
        const long loaded = config::LoadParameterFileReadOnly(config::Prm(), &note);
        if (!note.empty()) std::fprintf(stderr, "ov: %s\n", note.c_str());
        return loaded;
    }
    const long loaded = config::LoadParameterFile(config::Prm(), error);
    if (loaded == config::kLoadOk) {
        // Leftovers are removed after a successful load and not otherwise; a failed or read-only
        // load leaves them in place.
        ReportRemoved(phone::RemoveStaleDirectoryTemporaries());
        ReportRemoved(host::RemoveStaleTemporaries(host::HostFiles(platform::ProgramDirectory())));
    }
    return loaded;
}

// True means the user has been told and the caller must stop; false shows nothing.
bool OvProgram::RefusedWhileReadOnly(const std::string& what) {
    if (!m_readOnly) return false;
    platform::ShowMessageBox(what, what + " would change the suite, and " + kReadOnlyReason + ".",
                             platform::BoxIcon::Stop);
    return true;
}

}  // namespace ov::session
