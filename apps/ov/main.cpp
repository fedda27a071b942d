// ov: the communications program.
#include <QApplication>

#include "platform/modem_driver.h"
#include "platform/outside_file.h"
#include "serial/mapped_port.h"
#include "session/ui/ov_program.h"

int main(int argc, char** argv) {
    ov::platform::IgnoreFileSizeSignal();
    // A SIGTERM that arrives before the program can handle it waits until it can.
    ov::session::BlockQuitSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    // A "modem" port is the network modem, configured from the port map in use.
    ov::platform::RegisterNetworkModem([] { return ov::serial::PortMapFile(); });
    ov::session::OvProgram program;
    return program.Run();
}
