#pragma once
// The one QApplication of a test program, on the offscreen platform unless the
// environment names another. Never destroyed: tearing Qt down from a static
// destructor crashes at exit.

#include <QApplication>
#include <QtGlobal>

namespace ov::test {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "ov_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace ov::test
