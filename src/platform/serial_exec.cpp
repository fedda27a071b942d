#include "platform/serial_exec.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/spawn.h"

extern char** environ;

namespace ov::platform {

namespace {

void Fail(CommError& error, CommError code, std::string* detail, int err) {
    error = code;
    if (detail) *detail = std::strerror(err);
}

// The shell becomes a session leader (POSIX_SPAWN_SETSID) before its file actions
// run, so opening the slave as its standard input makes the pseudo-terminal its
// controlling terminal: a hang-up then reaches it and everything it starts. posix_spawn
// keeps this free of fork() in a program that may have other threads.
pid_t StartOnTerminal(const std::string& command, const char* slaveName, int master, int& err) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addopen(&actions, 0, slaveName, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    err = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return err == 0 ? pid : -1;
}

}  // namespace

std::unique_ptr<ExecSerialDriver> ExecSerialDriver::Open(const std::string& command,
                                                         CommError& error, std::string* detail) {
    error = CommError::kNone;
    if (command.find_first_not_of(" \t") == std::string::npos) {
        Fail(error, CommError::kBadId, detail, EINVAL);
        return nullptr;
    }
    int master = -1, slave = -1;
    char name[128] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CREAD | CLOCAL;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        Fail(error, CommError::kHardware, detail, errno);
        return nullptr;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::unique_ptr<ExecSerialDriver> d(new ExecSerialDriver());
    d->m_master = master;
    int err = 0;
    d->m_pid = StartOnTerminal(command, name, master, err);
    d->m_group = d->m_pid;  // a session leader leads its process group
    // Our copy of the slave goes only after the child holds its own; until then the
    // pseudo-terminal must not see its last slave close.
    ::close(slave);
    if (d->m_pid < 0) {
        Fail(error, CommError::kHardware, detail, err);
        return nullptr;
    }
    return d;
}

ExecSerialDriver::~ExecSerialDriver() {
    if (m_group > 0) {
        ::kill(-m_group, SIGHUP);
        // The leader gets a moment to end on the hang-up; it is reaped only after the
        // whole group was ended, so the group's id is still ours when it is signalled,
        // and whatever in it ignored the hang-up goes too.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (LeaderAlive() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(-m_group, SIGKILL);
        m_group = -1;
    }
    if (m_pid > 0) {
        WaitChild(m_pid);
        m_pid = -1;
    }
    if (m_master >= 0) ::close(m_master);
}

bool ExecSerialDriver::LeaderAlive() const { return m_pid > 0 && !ChildEnded(m_pid); }

bool ExecSerialDriver::Running() {
    if (m_pid <= 0) return false;
    if (LeaderAlive()) return true;
    // What the command left running in its group goes with it, while the unreaped
    // leader still holds the group's id.
    if (m_group > 0) ::kill(-m_group, SIGKILL);
    m_group = -1;
    std::optional<int> code = PollChild(m_pid);
    m_exitCode = code ? *code : -1;
    m_pid = -1;
    return false;
}

CommError ExecSerialDriver::SetState(const DeviceControl& dc) {
    const CommError rc = ValidateDeviceControl(dc);
    if (rc != CommError::kNone) return rc;
    // The pseudo-terminal stays raw 8-bit whatever format the line asks for: the
    // program on it expects bytes, not bits.
    m_state = dc;
    return CommError::kNone;
}

int ExecSerialDriver::Read(uint8_t* buffer, int size) {
    if (size <= 0) return 0;
    ssize_t n;
    do n = ::read(m_master, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    return n <= 0 ? 0 : static_cast<int>(n);  // EIO: the command closed the terminal
}

int ExecSerialDriver::Write(const uint8_t* bytes, int count) {
    if (count <= 0) return 0;
    bool running = Running();
    if (!m_dtr || !running) return count;
    ssize_t n;
    do n = ::write(m_master, bytes, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EAGAIN ? 0 : count;
    return static_cast<int>(n);
}

CommStatus ExecSerialDriver::Status() {
    CommStatus s;
    int n = 0;
    if (::ioctl(m_master, FIONREAD, &n) == 0) s.receiveCount = n;
    n = 0;
    if (::ioctl(m_master, TIOCOUTQ, &n) == 0) s.transmitCount = n;
    return s;
}

void ExecSerialDriver::FlushReceive() { ::tcflush(m_master, TCIFLUSH); }
void ExecSerialDriver::FlushTransmit() { ::tcflush(m_master, TCOFLUSH); }

void ExecSerialDriver::SetDtr(bool on) {
    bool wasUp = m_dtr;
    m_dtr = on;
    if (on || !wasUp) return;
    if (m_group > 0) ::kill(-m_group, SIGHUP);
}

int ExecSerialDriver::ModemStatus() {
    bool running = Running();  // reaps an ended command even while DTR is down
    bool carrier = m_dtr && running;
    int msr = kMsrCts | kMsrDsr | (carrier ? kMsrCarrier : 0);
    if (carrier != m_lastCarrier) msr |= kMsrDeltaCarrier;
    m_lastCarrier = carrier;
    return msr;
}

}  // namespace ov::platform
