/*
 * Starts other programs and waits for them while still serving an optional line of incoming data.
 * RunProgram spawns the child, and WaitFor then loops over the waiter until the child ends or the
 * waiter reports a quit. Children nobody waits for, such as a command shell, are adopted by the
 * waiter, which reaps them on later calls. The free functions at the end go through one installed
 * runner, or a built-in fallback when there is none.
 */
#include "ui/program_runner.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/message_box.h"
#include "platform/spawn.h"

namespace ov::ui {

namespace {

// Without a pidfd the end of a child is looked for this often; a line that reported
// data but gave none (a hung-up pseudo-terminal stays readable) rests as long.
constexpr int kPollSliceMs = 50;

// A reference to the function's own static lets InstallRunner and the destructor change the very
// pointer that Runner reads.
ProgramRunner*& Installed() {
    static ProgramRunner* runner = nullptr;
    return runner;
}

}  // namespace

int StartErrorNumber(int err) {
    switch (err) {
        case ENOENT:
            return kStartFileNotFound;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return kStartPathNotFound;
        case EACCES:
        case EPERM:
        case ETXTBSY:
            return kStartAccessDenied;
        case ENOMEM:
        case EAGAIN:
        case E2BIG:
            return kStartOutOfMemory;
        case ENOEXEC:
            return kStartBadFormat;
        default:
            return kStartOtherError;
    }
}

PollWaiter::~PollWaiter() {
    // Children that have already ended are reaped and their descriptors closed here; the loop then
    // closes those of children still running, which are not stopped.
    ReapAdopted();
    for (const Adopted& a : m_adopted) ::close(a.fd);
}

WaitWake PollWaiter::Wait(int childFd, int lineFd, int timeoutMs) {
    ReapAdopted();
    // poll skips an entry with a negative descriptor, so -1 can stand for "no pidfd" or "no line"
    // without a special case.
    pollfd fds[2] = {{childFd, POLLIN, 0}, {lineFd, POLLIN, 0}};
    WaitWake wake;
    int n;
    // A signal restarts the wait with the full timeout, so a call can last longer than timeoutMs.
    do n = ::poll(fds, 2, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return wake;
    wake.child = childFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    wake.line = lineFd >= 0 && fds[1].revents != 0;
    return wake;
}

void PollWaiter::Adopt(pid_t pid, int pidFd) {
    m_adopted.push_back({pid, pidFd});
    // The child may have ended before it was handed over, so it is looked at right away.
    ReapAdopted();
}

void PollWaiter::ReapAdopted() {
    std::erase_if(m_adopted, [](const Adopted& a) {
        // An empty result means the child is still running, and its entry is kept for the next
        // call.
        if (!platform::PollChild(a.pid)) return false;
        if (a.fd >= 0) ::close(a.fd);
        return true;
    });
}

ShellChoice ShellFromEnvironment() {
    ShellChoice choice;
    const char* terminal = std::getenv("TERMINAL");
    if (terminal && *terminal) choice.terminals.emplace_back(terminal);
    choice.terminals.emplace_back("x-terminal-emulator");
    const char* shell = std::getenv("SHELL");
    choice.shell = shell && *shell ? shell : "/bin/sh";
    return choice;
}

ProgramRunner::ProgramRunner(std::unique_ptr<RunnerWaiter> waiter)
    : m_waiter(waiter ? std::move(waiter) : std::make_unique<PollWaiter>()) {}

ProgramRunner::~ProgramRunner() {
    // Another runner may have been installed since, and its pointer must stay.
    if (Installed() == this) Installed() = nullptr;
}

int ProgramRunner::RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
    // The waiter and the line's drain run during the wait and could call back into here; a second
    // program is turned away instead of nesting waits.
    if (m_waiting) return kRunBusy;
    const platform::SpawnResult started = platform::Spawn(argv, cwd);
    if (started.pid <= 0) return -(kRunStartError + StartErrorNumber(started.error));
    m_waiting = true;
    const int result = WaitFor(started.pid, platform::OpenPidFd(started.pid));
    m_waiting = false;
    return result;
}

int ProgramRunner::WaitFor(pid_t pid, int pidFd) {
    bool lineResting = false;
    for (;;) {
        const int lineFd = !lineResting && m_line.descriptor ? m_line.descriptor() : -1;
        // With a pidfd and an active line the wait has no time limit, because either one wakes it.
        // Otherwise it must end by itself, to look at the child or to try the line again.
        const int timeout = pidFd < 0 || lineResting ? kPollSliceMs : -1;
        const WaitWake wake = m_waiter->Wait(pidFd, lineFd, timeout);
        if (wake.quit) {
            // The program goes on to shut down; the child is left running, and reaped
            // should it end before then.
            m_waiter->Adopt(pid, pidFd);
            return kRunQuit;
        }
        // A drain that yields nothing takes the line out of the next wait only; without that rest,
        // a line that stays readable would make the loop spin.
        lineResting = wake.line && m_line.drain && m_line.drain() == 0;
        // Without a pidfd there is no wake for the child, so every round goes on to poll it.
        if (!wake.child && pidFd >= 0) continue;
        const std::optional<int> code = platform::PollChild(pid);
        if (!code) continue;
        // The descriptor is closed here because this path keeps ownership; on a quit it went to
        // the waiter instead.
        if (pidFd >= 0) ::close(pidFd);
        return *code >= 0 ? *code : kRunNotFound;
    }
}

bool ProgramRunner::RunCommandShell(const ShellChoice& choice) {
    for (const std::string& terminal : choice.terminals) {
        const platform::SpawnResult started = platform::Spawn({terminal, "-e", choice.shell});
        // The next terminal is tried only when this one fails to start; one that starts and then
        // fails by itself still counts as success.
        if (started.pid <= 0) continue;
        m_waiter->Adopt(started.pid, platform::OpenPidFd(started.pid));
        return true;
    }
    platform::ShowMessageBox("", kNoTerminalText, platform::BoxIcon::Stop);
    return false;
}

ProgramRunner& Runner() {
    if (Installed()) return *Installed();
    static ProgramRunner fallback;
    return fallback;
}

// The pointer is not owned: the runner must outlive its use or clear itself in its destructor.
// Passing null brings the fallback back.
void InstallRunner(ProgramRunner* runner) { Installed() = runner; }

int RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
    return Runner().RunProgram(argv, cwd);
}

bool RunCommandShell() { return Runner().RunCommandShell(); }

}  // namespace ov::ui
