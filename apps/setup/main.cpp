// setup: installs the suite from its distribution directory. SETUP.INF is looked for
// in the current directory, then beside the program.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "setup/setup_inf.h"
#include "setup/ui/setup_windows.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString source = QDir::currentPath();
    if (!QFileInfo::exists(source + "/" + ov::setup::kSetupInfName))
        source = QCoreApplication::applicationDirPath();
    ov::setup::InstallMainWindow window(source);
    window.show();
    return app.exec();
}
