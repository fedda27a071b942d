/*
 * Quit signals cross from signal context to ordinary code as bytes in a pipe, one byte per signal
 * carrying its number. Handler writes them, and Drain reads them back and runs the callback,
 * called either by the notifier from the event loop or directly through DeliverPendingQuitSignals.
 * The pipe, callback and notifier are file-wide state, because a signal handler gets no context
 * argument.
 */
#include "platform/qt/quit_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace ov::platform {

namespace {

// SIGHUP: the terminal or the session the program runs in went away.
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Both ends are -1 while nothing is installed; the functions below test the read end for that.
int g_pipe[2] = {-1, -1};
std::function<void(int)> g_onQuit;
// Owned by the application object, so it goes before the event dispatcher does.
QPointer<QSocketNotifier> g_notifier;

void Handler(int sig) {
    int saved = errno;  // the interrupted code may be looking at errno
    unsigned char b = static_cast<unsigned char>(sig);
    // The write end is non-blocking, so with a full pipe the byte is dropped instead of hanging
    // the interrupted code.
    if (g_pipe[1] >= 0) (void)::write(g_pipe[1], &b, 1);
    errno = saved;
}

void Drain() {
    unsigned char buf[64];
    ssize_t n;
    // Ends when the empty non-blocking pipe makes read return -1; on a blocking pipe this would
    // stall the event loop. Two SIGINTs give two callback calls.
    while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            if (g_onQuit) g_onQuit(buf[i]);
    }
}

}  // namespace

sigset_t QuitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kQuitSignals) sigaddset(&set, sig);
    return set;
}

void BlockQuitSignals() {
    sigset_t set = QuitSignalSet();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void UnblockQuitSignals() {
    sigset_t set = QuitSignalSet();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool InstallQuitSignals(std::function<void(int)> onQuit) {
    g_onQuit = std::move(onQuit);
    // A repeated install keeps the existing pipe and notifier.
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            g_pipe[0] = g_pipe[1] = -1;
            return false;
        }
        g_notifier =
            new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier.data(), &QSocketNotifier::activated, [] { Drain(); });
    }
    struct sigaction sa {};
    sa.sa_handler = Handler;
    sigemptyset(&sa.sa_mask);
    // Slow calls such as read resume after the handler instead of failing with EINTR; poll still
    // returns early.
    sa.sa_flags = SA_RESTART;
    for (int sig : kQuitSignals) ::sigaction(sig, &sa, nullptr);
    return true;
}

bool QuitSignalPending() {
    if (g_pipe[0] < 0) return false;
    // Zero timeout, and the byte stays in the pipe for Drain.
    pollfd p{g_pipe[0], POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

void DeliverPendingQuitSignals() {
    if (g_pipe[0] >= 0) Drain();
}

void RemoveQuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // Default actions return before the pipe closes, so no handler can write to a closed or reused
    // descriptor.
    for (int sig : kQuitSignals) ::sigaction(sig, &sa, nullptr);
    delete g_notifier.data();
    g_onQuit = nullptr;
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
    }
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace ov::platform
