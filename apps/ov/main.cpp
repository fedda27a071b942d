// ov: the communications program.
#include <pwd.h>
#include <unistd.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "config/parameter_file.h"
#include "config/settings_file.h"
#include "phone/command_line.h"
#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"
#include "platform/installed.h"
#include "platform/modem_driver.h"
#include "platform/outside_file.h"
#include "platform/port_map.h"
#include "platform/program_folder.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/write_guard.h"
#include "serial/mapped_port.h"
#include "session/startup.h"
#include "session/ui/dialog_canceller.h"
#include "session/ui/ov_program.h"

namespace {

// $HOME, else the home directory of the account; null when there is none.
const char* HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    const passwd* account = ::getpwuid(::getuid());
    return account != nullptr ? account->pw_dir : nullptr;
}

namespace pf = ov::platform;

// Makes the program folder the current directory (made when missing, unless the suite
// is to be opened read-only). The folder; "" (after saying why) when there is no
// folder to work in.
std::string EnterProgramFolder(const std::string& option, bool readOnly) {
    const std::string variable(pf::kProgramFolderVariable);
    const std::string folder =
        pf::ChooseProgramFolder(option, std::getenv(variable.c_str()), HomeDirectory());
    if (folder.empty()) {
        std::fprintf(stderr, "ov: no program folder: give --suite DIR or set %s\n",
                     variable.c_str());
        return {};
    }
    const std::string why = pf::EnterProgramFolder(folder, !readOnly);
    if (!why.empty()) {
        std::fprintf(stderr, "ov: the program folder %s\n", why.c_str());
        return {};
    }
    return folder;
}

// Removes what saves cut short left of the files ov saves in the program folder.
void RemoveStaleTemporaries(const std::string& folder) {
    std::vector<std::string> names = {std::string(ov::config::kParameterFileName),
                                      pf::PortMap::kFileName,
                                      std::string(ov::config::kSettingsFileName)};
    names.insert(names.end(), pf::kShippedFiles.begin(), pf::kShippedFiles.end());
    for (const std::string& name : names) {
        const pf::StaleTemporaries left =
            pf::RemoveStaleTemporaries(pf::MatchExistingCase(folder + "/" + name));
        for (const std::string& path : left.removed)
            std::fprintf(stderr, "ov: removed %s, left by a save cut short\n", path.c_str());
        for (const std::string& path : left.kept)
            std::fprintf(stderr,
                         "ov: kept %s, left by a save cut short: it may hold the old "
                         "contents of %s\n",
                         path.c_str(), name.c_str());
    }
}

// Fills in the shipped files the program folder lacks.
void CopyShippedFiles(const std::string& folder) {
    const std::string data = pf::InstalledDataFolder();
    if (data.empty()) {
        std::fprintf(
            stderr, "ov: no data folder (%s) beside %s; the shipped files are not copied\n",
            std::string(pf::kDataFolderBelowPrefix).c_str(), pf::ExecutableDirectory().c_str());
        return;
    }
    const std::string failed = pf::CopyMissingShippedFiles(data, folder);
    if (!failed.empty()) std::fprintf(stderr, "ov: not copied: %s\n", failed.c_str());
}

// Whether a box can be shown: a display to show it on, or the dialog log of a run with
// nobody at the screen, which answers it at once. The offscreen platform without that
// log would wait for an answer nobody can give.
bool CanShowBox(const std::string& dialogLog) {
    if (!dialogLog.empty()) return true;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string name = platform ? platform : "";
    if (name.starts_with("offscreen") || name.starts_with("minimal")) return false;
    if (!name.empty()) return true;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// Another ov holds the suite: says which process (standard error, and a box where one
// can be shown) and returns the exit code.
int ReportSuiteInUse(int argc, char** argv, const std::string& folder, const std::string& holder,
                     const std::string& dialogLog) {
    const std::string advice =
        "end that ov first, or start this one with --read-only to use the suite without "
        "changing it";
    std::fprintf(stderr, "ov: the suite %s is in use by %s (it holds %s/%s); %s\n", folder.c_str(),
                 holder.c_str(), folder.c_str(), pf::SuiteLockName().c_str(), advice.c_str());
    if (!CanShowBox(dialogLog)) return ov::session::kExitSuiteInUse;
    const std::string text =
        "The suite " + folder + " is in use by " + holder + ".\n\nE" + advice.substr(1) + ".";
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");
    std::unique_ptr<ov::session::DialogCanceller> canceller;
    if (!dialogLog.empty())
        canceller = std::make_unique<ov::session::DialogCanceller>(dialogLog, [] { return false; });
    pf::QtMessageBoxes boxes;
    boxes.Show({.caption = "Orvane", .text = text, .icon = pf::BoxIcon::Stop});
    return ov::session::kExitSuiteInUse;
}

}  // namespace

int main(int argc, char** argv) {
    ov::platform::IgnoreFileSizeSignal();
    // A SIGTERM that arrives before the program can handle it waits until it can.
    ov::session::BlockQuitSignals();
    // Read before any window exists: --help and a mistyped option need no display.
    ov::phone::CommandLineAction action =
        ov::phone::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (action.kind == ov::phone::CommandLineAction::Kind::Help) {
        std::fputs(ov::phone::CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (action.kind == ov::phone::CommandLineAction::Kind::Error) {
        std::fprintf(stderr, "%s\n", action.message.c_str());
        return ov::phone::kCommandLineExitCode;
    }
    // A packet named on the command line is where the user was, not in the program folder.
    if (action.kind == ov::phone::CommandLineAction::Kind::Qwk) {
        std::error_code ec;
        const std::filesystem::path packet = std::filesystem::absolute(action.argument, ec);
        if (!ec) action.argument = packet.string();
    }
    if (!action.script.empty()) {
        std::error_code ec;
        const std::filesystem::path script = std::filesystem::absolute(action.script, ec);
        if (!ec) action.script = script.string();
    }
    // Named from where ov was started, like the packet.
    std::string dialogLog;
    if (const char* log = std::getenv(ov::session::kCancelDialogsVariable); log && *log) {
        std::error_code ec;
        dialogLog = std::filesystem::absolute(log, ec).string();
    }
    const std::string folder = EnterProgramFolder(action.suite, action.readOnly);
    if (folder.empty()) return ov::config::kLoadFailedExitCode;
    // Held until the process ends, by the kernel should it crash: one ov writes a suite.
    pf::FileLock suiteLock;
    std::optional<pf::ReadOnlyFolder> readOnlyFolder;
    if (action.readOnly) {
        readOnlyFolder.emplace(folder);
    } else {
        std::string holder;
        switch (suiteLock.TryHold(folder + "/" + pf::SuiteLockName(), &holder)) {
            case pf::FileLock::Outcome::kBusy:
                return ReportSuiteInUse(argc, argv, folder, holder, dialogLog);
            case pf::FileLock::Outcome::kFailed:
                std::fprintf(stderr,
                             "ov: the suite cannot be locked (%s); start with --read-only to use "
                             "it without changing it\n",
                             holder.c_str());
                return ov::config::kLoadFailedExitCode;
            case pf::FileLock::Outcome::kHeld:
                break;
        }
        RemoveStaleTemporaries(folder);
        CopyShippedFiles(folder);
    }
    // From here on nothing writes into a suite opened read-only.
    std::optional<pf::ScopedInstall<pf::ReadOnlyFolder>> readOnlyInstalled;
    if (readOnlyFolder) readOnlyInstalled.emplace(*readOnlyFolder);

    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    ov::session::InstallProgramLook();
    // A "modem" port is the network modem, configured from the port map in use.
    ov::platform::RegisterNetworkModem([] { return ov::serial::PortMapFile(); });
    ov::session::OvProgram program;
    if (action.readOnly) program.OpenReadOnly();
    std::unique_ptr<ov::session::DialogCanceller> canceller;
    if (!dialogLog.empty())
        canceller = std::make_unique<ov::session::DialogCanceller>(
            dialogLog, [&program] { return program.InMainLoop(); });
    if (action.kind == ov::phone::CommandLineAction::Kind::Qwk)
        program.OpenPacketAfterStartUp(action.argument);
    program.commandLine = action;
    return program.Run();
}
