// ov: the communications program.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "phone/command_line.h"
#include "platform/modem_driver.h"
#include "platform/outside_file.h"
#include "serial/mapped_port.h"
#include "session/ui/ov_program.h"

int main(int argc, char** argv) {
    ov::platform::IgnoreFileSizeSignal();
    // A SIGTERM that arrives before the program can handle it waits until it can.
    ov::session::BlockQuitSignals();
    // Read before any window exists: --help and a mistyped option need no display.
    const ov::phone::CommandLineAction action =
        ov::phone::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (action.kind == ov::phone::CommandLineAction::Kind::Help) {
        std::fputs(ov::phone::CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (action.kind == ov::phone::CommandLineAction::Kind::Error) {
        std::fprintf(stderr, "%s\n", action.message.c_str());
        return ov::phone::kCommandLineExitCode;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    ov::session::InstallProgramLook();
    // A "modem" port is the network modem, configured from the port map in use.
    ov::platform::RegisterNetworkModem([] { return ov::serial::PortMapFile(); });
    ov::session::OvProgram program;
    if (action.kind == ov::phone::CommandLineAction::Kind::Qwk)
        program.OpenPacketAfterStartUp(action.argument);
    else
        program.commandLine = action;
    return program.Run();
}
