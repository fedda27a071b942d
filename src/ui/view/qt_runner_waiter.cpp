/*
 * Sleeps in a nested Qt event loop until a watched descriptor is readable, the timeout runs out or
 * the application quits, and reports the cause in a WaitWake. Children given to Adopt stay in a
 * list until Reap finds them ended. Reap runs at the start of each wait, on each adoption, from
 * the children's notifiers and at destruction.
 */
#include "ui/view/qt_runner_waiter.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <optional>

#include "platform/spawn.h"
#include "serial/serial_channel.h"

namespace ov::ui {

QtRunnerWaiter::QtRunnerWaiter(std::function<bool()> quitRequested)
    : m_quitRequested(std::move(quitRequested)) {}

QtRunnerWaiter::~QtRunnerWaiter() {
    Reap();
    for (auto& a : m_adopted)
        if (a->fd >= 0) ::close(a->fd);
}

WaitWake QtRunnerWaiter::Wait(int childFd, int lineFd, int timeoutMs) {
    WaitWake wake;
    Reap();
    // Asked before the loop starts, since a quit requested earlier might send no event to end the
    // sleep.
    if (m_quitRequested && m_quitRequested()) {
        wake.quit = true;
        return wake;
    }
    QEventLoop loop;
    bool timedOut = false;
    // Declared after the loop and wake, so the notifiers are destroyed before the locals their
    // lambdas refer to. A negative descriptor gets no notifier.
    std::optional<QSocketNotifier> child;
    std::optional<QSocketNotifier> line;
    if (childFd >= 0) {
        child.emplace(childFd, QSocketNotifier::Read);
        QObject::connect(&*child, &QSocketNotifier::activated, &loop, [&] {
            wake.child = true;
            loop.exit(0);
        });
    }
    if (lineFd >= 0) {
        line.emplace(lineFd, QSocketNotifier::Read);
        QObject::connect(&*line, &QSocketNotifier::activated, &loop, [&] {
            wake.line = true;
            loop.exit(0);
        });
    }
    QTimer timer;
    // A negative timeout starts no timer and waits without limit; 0 fires on the loop's first pass
    // through its events.
    if (timeoutMs >= 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.exit(0);
        });
        timer.start(timeoutMs);
    }
    loop.exec();
    // Nothing of ours ended the loop: the application is quitting (exit() leaves every
    // running loop, this one too).
    if (!wake.child && !wake.line && !timedOut) wake.quit = true;
    // Quit may be requested while the loop runs, so it can be reported together with child or
    // line.
    if (m_quitRequested && m_quitRequested()) wake.quit = true;
    return wake;
}

void QtRunnerWaiter::Adopt(pid_t pid, int pidFd) {
    auto a = std::make_unique<Adopted>(Adopted{pid, pidFd, nullptr});
    if (pidFd >= 0) {
        a->notifier = std::make_unique<QSocketNotifier>(pidFd, QSocketNotifier::Read);
        QObject::connect(a->notifier.get(), &QSocketNotifier::activated, a->notifier.get(),
                         [this] { Reap(); });
    }
    m_adopted.push_back(std::move(a));
    // Catches a child that ended before it was adopted. One without a descriptor has no notifier
    // and is found only by later Reap calls.
    Reap();
}

void QtRunnerWaiter::Reap() {
    std::erase_if(m_adopted, [](const std::unique_ptr<Adopted>& a) {
        if (!platform::PollChild(a->pid)) return false;
        // Reaping may run inside this notifier's own signal: it goes later.
        if (a->notifier) {
            // Disabled before the descriptor is closed below, so that the notifier never watches a
            // closed or reused number while its deletion is pending.
            a->notifier->setEnabled(false);
            a->notifier.release()->deleteLater();
        }
        if (a->fd >= 0) ::close(a->fd);
        return true;
    });
}

LineHooks SerialLineHooks() {
    LineHooks hooks;
    hooks.descriptor = [] { return serial::PollDescriptor(); };
    hooks.drain = [] { return serial::PollTerminalReceive(); };
    return hooks;
}

std::unique_ptr<ProgramRunner> MakeWindowedRunner(std::function<bool()> quitRequested) {
    auto runner =
        std::make_unique<ProgramRunner>(std::make_unique<QtRunnerWaiter>(std::move(quitRequested)));
    runner->SetLineHooks(SerialLineHooks());
    return runner;
}

}  // namespace ov::ui
