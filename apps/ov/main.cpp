// ov: the communications program.
#include <pwd.h>
#include <unistd.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "config/parameter_file.h"
#include "phone/command_line.h"
#include "platform/modem_driver.h"
#include "platform/outside_file.h"
#include "platform/program_folder.h"
#include "serial/mapped_port.h"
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

// Makes the program folder the current directory and fills in the shipped files it
// lacks. False (after saying why) when there is no folder to work in.
bool PrepareProgramFolder(const std::string& option) {
    namespace pf = ov::platform;
    const std::string variable(pf::kProgramFolderVariable);
    const std::string folder =
        pf::ChooseProgramFolder(option, std::getenv(variable.c_str()), HomeDirectory());
    if (folder.empty()) {
        std::fprintf(stderr, "ov: no program folder: give --suite DIR or set %s\n",
                     variable.c_str());
        return false;
    }
    const std::string why = pf::EnterProgramFolder(folder);
    if (!why.empty()) {
        std::fprintf(stderr, "ov: the program folder %s\n", why.c_str());
        return false;
    }
    const std::string data = pf::InstalledDataFolder();
    if (data.empty()) {
        std::fprintf(
            stderr, "ov: no data folder (%s) beside %s; the shipped files are not copied\n",
            std::string(pf::kDataFolderBelowPrefix).c_str(), pf::ExecutableDirectory().c_str());
        return true;
    }
    const std::string failed = pf::CopyMissingShippedFiles(data, folder);
    if (!failed.empty()) std::fprintf(stderr, "ov: not copied: %s\n", failed.c_str());
    return true;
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
    if (!PrepareProgramFolder(action.suite)) return ov::config::kLoadFailedExitCode;

    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    ov::session::InstallProgramLook();
    // A "modem" port is the network modem, configured from the port map in use.
    ov::platform::RegisterNetworkModem([] { return ov::serial::PortMapFile(); });
    ov::session::OvProgram program;
    std::unique_ptr<ov::session::DialogCanceller> canceller;
    if (!dialogLog.empty())
        canceller = std::make_unique<ov::session::DialogCanceller>(
            dialogLog, [&program] { return program.InMainLoop(); });
    if (action.kind == ov::phone::CommandLineAction::Kind::Qwk)
        program.OpenPacketAfterStartUp(action.argument);
    program.commandLine = action;
    return program.Run();
}
