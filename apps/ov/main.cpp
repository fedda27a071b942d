// ov: the communications program.
#include <QApplication>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/modem_driver.h"
#include "platform/outside_file.h"
#include "serial/mapped_port.h"
#include "session/command_line.h"
#include "session/ui/ov_program.h"

namespace {

std::vector<std::string_view> Arguments(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    // "ov --help" needs no display; anything else is read once the toolkit has taken
    // its own options.
    if (ov::session::ParseCommandLine(Arguments(argc, argv)).help) {
        std::fputs(ov::session::UsageText().c_str(), stdout);
        return 0;
    }
    ov::platform::IgnoreFileSizeSignal();
    // A SIGTERM that arrives before the program can handle it waits until it can.
    ov::session::BlockQuitSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    const ov::session::CommandLineActions actions =
        ov::session::ParseCommandLine(Arguments(argc, argv));
    if (!actions.error.empty()) {
        std::fprintf(stderr, "ov: %s\nTry \"ov --help\" for the options.\n", actions.error.c_str());
        return 2;
    }
    ov::session::InstallProgramLook();
    // A "modem" port is the network modem, configured from the port map in use.
    ov::platform::RegisterNetworkModem([] { return ov::serial::PortMapFile(); });
    ov::session::OvProgram program;
    program.OpenPacketAfterStartUp(actions.qwkPacket);
    return program.Run();
}
