// The editors as the program's "Host &Mode" menu opens them: each command opens its
// dialog on the host files of the program directory, and only to show while the host
// state says a caller is on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "host/user_file.h"
#include "platform/dos_path.h"
#include "platform/modem_driver.h"
#include "serial/mapped_port.h"
#include "session/commands.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"

namespace ov::host {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;
using config::Prm;

// What one step found on screen. The name is "none" when no dialog was up, and deleteEnabled stays
// false when the dialog has neither of the buttons looked for.
struct Opened {
    std::string name;
    bool deleteEnabled = false;
};

// A repeating timer drives the program from inside its own event loop: a tick runs one menu
// command, a one-shot timer inspects and closes the dialog, and the results are compared once Run
// has returned.
TEST(EditorsProgram, HostMenuCommandsOpenTheEditorsReadOnlyWhileACallerIsOn) {
    test::ProgramFolder folder{"ov-editors-program-"};
    const fs::path dir = folder.Path();
    platform::SetProgramDirectory(dir.string());
    folder.WriteRecord([](config::ParameterRecord& r) { r.SetByte(fld::kHostAtStartup, 0); });
    folder.MapPorts("COM1=modem\nLISTEN=127.0.0.1:0\n");
    platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
    // The user list doesn't open without a user file, so its two steps need this record.
    ASSERT_TRUE(EnsureSysOpRecord(HostFiles(dir.string()), "Sys Op"));

    struct Step {
        int command;
        uint8_t hostState;
    };
    // The user list comes up in both states, which shows that the button follows the host state
    // and not the dialog.
    const std::vector<Step> steps = {{session::kCmdHostUserList, 1},
                                     {session::kCmdHostUserList, 0},
                                     {session::kCmdHostFileAreas, 3},
                                     {session::kCmdHostMessageAreas, 0}};
    std::vector<Opened> opened;
    size_t next = 0;
    session::OvProgram program;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // A message box would hold up the steps as a modal window, so it is accepted, through the
        // event queue rather than inside this loop over the widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        // Ticks go on arriving in the nested loop of an open dialog; returning here keeps the next
        // step from starting on top of it.
        if (!program.InMainLoop() || QApplication::activeModalWidget() != nullptr) return;
        if (next == steps.size()) {
            // The timer stops first so that no tick raises the signal twice. Run has to take
            // SIGTERM as a request to return for the checks below to be reached.
            timer.stop();
            ::raise(SIGTERM);
            return;
        }
        const Step step = steps[next++];
        Prm().SetByte(fld::kHostState, step.hostState);
        // RunCommand doesn't return while its dialog is open, so the inspection is queued before
        // it and fires within the dialog's loop. The reject at its end is what lets RunCommand go
        // on.
        QTimer::singleShot(0, [&opened] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (d == nullptr) return opened.push_back({"none"});
            Opened o{d->objectName().toStdString()};
            // The user list has its delete button as control 52, the two area dialogs have it as
            // 302.
            for (int control : {52, 302})
                if (auto* b = d->findChild<QPushButton*>(QStringLiteral("control%1").arg(control)))
                    o.deleteEnabled = b->isEnabled();
            opened.push_back(o);
            d->reject();
        });
        program.Window()->RunCommand(step.command);
        Prm().SetByte(fld::kHostState, 0);
    });
    timer.start(20);
    program.Run();
    // The driver registration outlives the program object, so it is taken back for the tests that
    // follow.
    platform::RegisterModemDriver(nullptr);

    ASSERT_EQ(opened.size(), steps.size());
    const std::vector<std::pair<std::string, bool>> want = {{"USERLIST_DIALOG", false},
                                                            {"USERLIST_DIALOG", true},
                                                            {"BBS_FILES_LIST_DIALOG", false},
                                                            {"BBS_MSG_LIST_DIALOG", true}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(opened[i].name, want[i].first) << i;
        EXPECT_EQ(opened[i].deleteEnabled, want[i].second) << i;
    }
    // Only the editors opened while no caller was on wrote: the message areas' file.
    EXPECT_TRUE(fs::exists(dir / "BBSMAREA.DAT"));
    EXPECT_FALSE(fs::exists(dir / "BBSFILES.DAT"));
}

}  // namespace
}  // namespace ov::host
