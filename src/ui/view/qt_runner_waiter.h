#pragma once
// The program runner's wait inside the windowed program: window events keep being
// dispatched (dialogs, repaints, the quit signal) while the runner sleeps until the
// child ends or the line has data.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <vector>

#include "ui/program_runner.h"

namespace ov::ui {

class QtRunnerWaiter : public RunnerWaiter {
public:
    // quitRequested (may be empty) tells that the program is shutting down; a wait left
    // by QCoreApplication::exit() counts as that too.
    explicit QtRunnerWaiter(std::function<bool()> quitRequested = {});
    ~QtRunnerWaiter() override;

    WaitWake Wait(int childFd, int lineFd, int timeoutMs) override;
    void Adopt(pid_t pid, int pidFd) override;
    // Children adopted and not yet ended.
    size_t AdoptedCount() const { return m_adopted.size(); }

private:
    struct Adopted {
        pid_t pid;
        int fd;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    void Reap();

    std::function<bool()> m_quitRequested;
    std::vector<std::unique_ptr<Adopted>> m_adopted;
};

// A runner for the windowed program: it waits with a QtRunnerWaiter and, while a
// program runs, keeps the serial line drained to the terminal display, so bytes that
// arrive meanwhile are neither lost nor left to fill the line's buffers.
std::unique_ptr<ProgramRunner> MakeWindowedRunner(std::function<bool()> quitRequested = {});

// The line hooks that drain the serial channel through its terminal poll.
LineHooks SerialLineHooks();

}  // namespace ov::ui
