// A local host session in the whole program on the offscreen platform: the host
// dialog's "&Local" starts it, keys typed in the terminal window drive it, and the
// user record it ends with is saved. The line is the network modem, with no call.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/free_port.h"
#include "common/param_name.h"
#include "common/program_folder.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "host/password.h"
#include "host/user_file.h"
#include "platform/dos_path.h"
#include "platform/modem_driver.h"
#include "serial/mapped_port.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/view/terminal_view.h"
#include "ui/text_util.h"

namespace ov::host {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;
using Clock = std::chrono::steady_clock;
using config::Prm;

QApplication& App() { return ov::test::TestApplication(); }

// Looks only at visible top-level windows, so a dialog that exists but is hidden counts as closed
// and gives null. The timer below uses this both to find the button to click and to see that the
// dialog has come back.
QWidget* OpenHostDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HOST_DIALOG" && w->isVisible()) return w;
    return nullptr;
}

struct LocalCase {
    const char* what;
    const char* name;      // typed at the name prompt
    const char* password;  // typed twice: the record has none yet
    size_t record;         // where the user is in BBSUSER.DAT
};

class HostLocal : public ::testing::TestWithParam<LocalCase> {};

TEST_P(HostLocal, KeysDriveTheSessionAndTheUserIsSaved) {
    const LocalCase& c = GetParam();
    // Qt needs its application object before a widget or a running timer can exist, so this comes
    // first.
    App();
    test::ProgramFolder folder{"ov-host-local-"};
    const fs::path dir = folder.Path();
    platform::SetProgramDirectory(dir.string());
    // Host mode is on from the start, so no key or menu is needed to reach the dialog. The SysOp
    // name is what the second case types, in lower case, to reach record 0.
    folder.WriteRecord([](config::ParameterRecord& r) {
        r.SetByte(fld::kHostAtStartup, 1);
        r.SetText(fld::kSysOpName, "Sys Op");
    });
    folder.MapPorts("COM1=modem\nLISTEN=127.0.0.1:" + std::to_string(test::FreePort()) + "\n");
    platform::RegisterNetworkModem([] { return serial::PortMapFile(); });

    session::OvProgram program;
    // The timer moves through these steps in order, one step per tick at most. Ended is final, so
    // the check after the run can still read it.
    enum class Step { WaitDialog, Typed, Ended } step = Step::WaitDialog;
    bool local = false;
    bool reopened = false;
    QTimer timer;
    // Only the timer ends the run; without a deadline, a session that hangs would hang the test
    // too.
    const auto end = Clock::now() + std::chrono::seconds(60);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // A message box would hold up the session with nobody there to answer it. The accept is
        // queued, so it runs from the event loop after this handler has returned.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        const uint8_t state = Prm().Byte(fld::kHostState);
        if (step == Step::WaitDialog && program.InMainLoop() && program.Terminal()) {
            if (QWidget* dialog = OpenHostDialog()) {
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    if (b->text() == "&Local") b->click();
                // Typed faster than the session takes them: they wait their turn.
                QWidget* view = &program.Terminal()->View();
                // The first case types "Local Tester", "secret", "secret" and "G", each followed
                // by Return. The session is expected to end after the G.
                const std::string keys =
                    std::string(c.name) + "\r" + c.password + "\r" + c.password + "\rG\r";
                for (char k : keys) {
                    if (k == '\r')
                        QTest::keyClick(view, Qt::Key_Return);
                    else
                        QTest::keyClick(view, k);
                }
                step = Step::Typed;
            }
        } else if (step == Step::Typed) {
            // A state of 0 counts as the end only once a 3 has been seen. With the readings 0, 3,
            // 3, 0 the first 0 is passed over and the last one ends the step.
            if (state == 3) local = true;
            if (local && state == 0) step = Step::Ended;
        } else if (step == Step::Ended) {
            // Looked up on the ticks after the end was seen, which gives the program time to show
            // the dialog again.
            reopened = OpenHostDialog() != nullptr;
        }
        // Run has to return on SIGTERM for the checks below to be reached. The timer stops first,
        // so the signal is raised once.
        if (reopened || Clock::now() > end) {
            timer.stop();
            ::raise(SIGTERM);
        }
    });
    timer.start(20);
    program.Run();
    // The driver registration outlives this test body, so it is cleared before the next case sets
    // up its own.
    platform::RegisterModemDriver(nullptr);

    EXPECT_TRUE(local) << "the local session never ran";
    EXPECT_EQ(step, Step::Ended) << "the local session did not end";
    EXPECT_TRUE(reopened) << "the host dialog did not come back";
    std::vector<UserRecord> users = ReadUserRecords(HostFiles(dir.string()));
    // The record is indexed next, so a file that is too short must stop the test here.
    ASSERT_GT(users.size(), c.record);
    const UserRecord& u = users[c.record];
    EXPECT_TRUE(ov::ui::EqualsIgnoringCase(u.name, c.name)) << u.name;
    EXPECT_GT(u.passwordLength, 0) << "the password set in the session was not saved";
    EXPECT_TRUE(CheckPassword(u, c.password));
    EXPECT_EQ(u.timesOn, 1);
    EXPECT_TRUE(u.Ansi()) << "a local session is an ANSI one";
}

// Record 0 belongs to the SysOp, so a new name lands in record 1, while "sys op" must find the
// existing record instead of adding one.
INSTANTIATE_TEST_SUITE_P(Cases, HostLocal,
                         ::testing::Values(LocalCase{.what = "a new local user",
                                                     .name = "Local Tester",
                                                     .password = "secret",
                                                     .record = 1},
                                           LocalCase{.what = "the SysOp claims his record",
                                                     .name = "sys op",
                                                     .password = "board1",
                                                     .record = 0}),
                         ov::test::NameFromWhat{});

}  // namespace
}  // namespace ov::host
