// The runner inside the windowed program's event loop: window events go on while it
// waits, and the program's quit ends the wait without waiting for the child.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <string>
#include <thread>

#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "ui/view/qt_runner_waiter.h"

namespace ov::ui {
namespace {

using ov::test::TempDir;

QApplication& App() { return ov::test::TestApplication(); }

TEST(RunnerQt, WindowEventsAreDispatchedWhileAProgramRuns) {
    App();
    auto runner = std::make_unique<ProgramRunner>(std::make_unique<QtRunnerWaiter>());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    int nested = 0;
    QTimer::singleShot(50, [&] { nested = runner->RunProgram({"true"}); });
    EXPECT_EQ(runner->RunProgram({"sh", "-c", "sleep 0.4; exit 9"}), 9);
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(nested, kRunBusy);
}

TEST(RunnerQt, QuitEndsTheWaitAndLeavesTheProgramRunning) {
    App();
    TempDir dir;
    const std::string pidFile = dir / "pid";
    auto runner = std::make_unique<ProgramRunner>(std::make_unique<QtRunnerWaiter>());
    QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(runner->RunProgram({"sh", "-c", "echo $$ > \"$0\"; exec sleep 30", pidFile}),
              kRunQuit);
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0);  // still running: the quit did not wait for it
    ::kill(pid, SIGKILL);
    // The waiter reaps it once its end is seen.
    auto* waiter = static_cast<QtRunnerWaiter*>(&runner->Waiter());
    for (int i = 0; i < 200 && waiter->AdoptedCount() > 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(waiter->AdoptedCount(), 0u);
}

TEST(RunnerQt, AQuitRequestedBeforehandDoesNotStartAWait) {
    App();
    bool quitting = true;
    auto runner =
        std::make_unique<ProgramRunner>(std::make_unique<QtRunnerWaiter>([&] { return quitting; }));
    EXPECT_EQ(runner->RunProgram({"sleep", "0.1"}), kRunQuit);
}

}  // namespace
}  // namespace ov::ui
