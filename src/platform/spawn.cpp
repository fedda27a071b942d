/*
 * Starts programs with posix_spawn, and checks, awaits and reaps them through the wait calls. The
 * free functions work on a bare pid and keep no state, so their caller must track when a child has
 * been reaped. ChildProcess does that tracking: it clears its pid as soon as the child is reaped
 * and keeps the exit code, so a number the system may reuse is not signalled or waited for again.
 */
#include "platform/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

// glibc 2.36's header declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

extern char** environ;

namespace ov::platform {

namespace {

// Exit status 3 gives 3; an end by SIGKILL (9) gives 137.
int CodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

}  // namespace

SpawnResult Spawn(const std::vector<std::string>& argv, const std::string& cwd,
                  ProcessGroup group) {
    SpawnResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = EINVAL;
        return result;
    }
    // The pointers refer to the strings in argv, which outlive the spawn call; the list must end
    // in a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // Handlers and blocked signals of this program (the quit pipe, SIGPIPE ignored)
    // are not the child's business.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // An exec resets caught signals by itself but keeps ignored ones and the blocked mask, so both
    // are set explicitly.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (group == ProcessGroup::kOwn) {
        // Group 0 means a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    bool searchPath = argv[0].find('/') == std::string::npos;
    pid_t pid = -1;
    int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                        : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    result.pid = pid;
    return result;
}

std::optional<int> PollChild(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    // Zero means the child exists but has not ended. A failed wait gives -1 instead, so a caller
    // polling for the end does not loop forever.
    if (r == 0) return std::nullopt;
    if (r < 0) return -1;
    return CodeOf(status);
}

bool ChildEnded(pid_t pid) {
    if (pid <= 0) return true;
    // Must start zeroed: with WNOHANG, waitid also returns 0 when nothing has ended, and only
    // si_pid tells the two cases apart. WNOWAIT leaves the child to be reaped later.
    siginfo_t info{};
    int r;
    do r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (r < 0 && errno == EINTR);
    return r != 0 || info.si_pid != 0;
}

int WaitChild(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : CodeOf(status);
}

int OpenPidFd(pid_t pid) {
    if (pid <= 0) {
        errno = EINVAL;
        return -1;
    }
    return ::pidfd_open(pid, 0);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& cwd) {
    SpawnResult r = Spawn(argv, cwd);
    m_pid = r.pid;
    m_error = r.error;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_error(other.m_error), m_exitCode(other.m_exitCode) {
    // Leaves a single owner, so the moved-from object's destructor neither signals nor reaps the
    // child.
    other.m_pid = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended before its pid is overwritten, or nobody would reap it.
        // This can block for the default grace time.
        Terminate();
        m_pid = other.m_pid;
        m_error = other.m_error;
        m_exitCode = other.m_exitCode;
        other.m_pid = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() { Terminate(); }

std::optional<int> ChildProcess::Poll() {
    // Once the code is stored the pid is gone, so later calls answer from the stored value.
    if (m_exitCode || m_pid <= 0) return m_exitCode;
    std::optional<int> code = PollChild(m_pid);
    if (code) {
        m_exitCode = code;
        m_pid = -1;
    }
    return m_exitCode;
}

int ChildProcess::Wait() {
    if (m_pid > 0) {
        m_exitCode = WaitChild(m_pid);
        m_pid = -1;
    }
    return m_exitCode.value_or(-1);
}

void ChildProcess::Terminate(int graceMs) {
    // The Poll here reaps a child that has already ended, so SIGTERM goes only to one not yet
    // reaped, whose pid is still its own.
    if (m_pid <= 0 || Poll()) return;
    ::kill(m_pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (!Poll() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Poll sets the pid to -1 when it sees the end, so a positive pid means the grace time ran
    // out.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // SIGKILL does not reap; without this wait the child would stay a zombie.
        Wait();
    }
}

}  // namespace ov::platform
