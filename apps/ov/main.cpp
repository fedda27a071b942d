// ov: the communications program.
#include <QApplication>

#include "platform/outside_file.h"
#include "session/ui/ov_program.h"

int main(int argc, char** argv) {
    ov::platform::IgnoreFileSizeSignal();
    // A SIGTERM that arrives before the program can handle it waits until it can.
    ov::session::BlockQuitSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    ov::session::OvProgram program;
    return program.Run();
}
