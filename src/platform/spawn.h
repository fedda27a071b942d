#pragma once
// Starting other programs: an argument vector goes straight to the program (no shell
// sees it), in a chosen working directory; the caller polls for the end.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::platform {

struct SpawnResult {
    pid_t pid = -1;  // the child, or -1
    int error = 0;   // errno of the failure when pid is -1 (ENOENT: no such program)
};

// Which process group a started program joins.
enum class ProcessGroup : uint8_t {
    kOurs,  // this program's
    kOwn,   // a new one led by the child (its id is the child's pid), so the child and
            // whatever it starts can be signalled together: kill(-pid, signal)
};

// Starts argv[0] with the arguments argv (argv[0] without a "/" is looked up on PATH)
// in the directory cwd (empty: the current one; a relative argv[0] with a "/" is
// taken from there). The child gets default signal handling and an empty signal mask.
SpawnResult Spawn(const std::vector<std::string>& argv, const std::string& cwd = {},
                  ProcessGroup group = ProcessGroup::kOurs);

// Non-blocking check of a child started by Spawn: its exit code once it has ended
// (0..255; 128 + the signal number when a signal ended it), nothing while it runs.
// The child is reaped by the call that reports its end; ask no more afterwards.
std::optional<int> PollChild(pid_t pid);

// True once the child has ended (or is no child of ours), without reaping it: until it
// is reaped its id, and the id of a group it leads, can be no other process's, so
// kill(-pid, ...) still reaches only what it started.
bool ChildEnded(pid_t pid);

// Waits for the end of the child and returns its code as PollChild does (-1 when pid
// is no child of ours).
int WaitChild(pid_t pid);

// A descriptor that becomes readable when the child pid ends, so a wait can sleep in
// poll() or an event loop instead of polling; -1 when the system refuses one (errno
// set). The child is still reaped with PollChild or WaitChild; close the descriptor.
int OpenPidFd(pid_t pid);

// A started program that is reaped (after SIGTERM, then SIGKILL) when the object goes
// away while it still runs, so no zombie or stray child is left behind.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& cwd = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool Started() const { return m_pid > 0 || m_exitCode.has_value(); }
    int StartError() const { return m_error; }
    pid_t Pid() const { return m_pid; }
    // The exit code once ended (see PollChild); keeps answering after the end.
    std::optional<int> Poll();
    int Wait();
    // Asks it to stop (SIGTERM) and, when it has not stopped after graceMs, kills it.
    void Terminate(int graceMs = 500);

private:
    pid_t m_pid = -1;
    int m_error = 0;
    std::optional<int> m_exitCode;
};

}  // namespace ov::platform
