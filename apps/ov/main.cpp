// ov: the communications program.
#include <QApplication>

#include "platform/message_box.h"
#include "platform/qt/qt_message_boxes.h"
#include "session/ui/ov_program.h"

int main(int argc, char** argv) {
    // A SIGTERM that arrives before the program can handle it waits until it can.
    ov::session::BlockQuitSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    ov::platform::QtMessageBoxes boxes;
    ov::platform::InstallMessageBoxes(&boxes);
    int code;
    {
        ov::session::OvProgram program;
        code = program.Run();
    }
    ov::platform::InstallMessageBoxes(nullptr);
    return code;
}
