#pragma once
// The external program runner. RunProgram starts a program from an argument vector
// (no shell), waits until it has ended and returns its exit code; while it waits the
// program's events keep being dispatched and the line keeps being drained, but the
// main loop's activity steps do not run. RunCommandShell opens a terminal window with
// the user's shell and does not wait.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov::ui {

// Results of RunProgram besides the exit code 0..255 (128 + n when signal n ended it).
inline constexpr int kRunNotFound = -2;  // started, but it could not be waited for
inline constexpr int kRunBusy = -3;      // another program is already being awaited
inline constexpr int kRunQuit = -4;      // the program's shutdown was asked for while waiting
// A refused start gives -(kRunStartError + e) with e one of these (0..31).
inline constexpr int kRunStartError = 32;
inline constexpr int kStartFileNotFound = 2;
inline constexpr int kStartPathNotFound = 3;
inline constexpr int kStartAccessDenied = 5;
inline constexpr int kStartOutOfMemory = 8;
inline constexpr int kStartBadFormat = 11;
inline constexpr int kStartOtherError = 31;

// The error number e of a start refused with errno err.
int StartErrorNumber(int err);

// What woke a wait.
struct WaitWake {
    bool child = false;  // the child's descriptor is readable: it has ended
    bool line = false;   // the line's descriptor is readable
    bool quit = false;   // the program is shutting down
};

// The program's event loop as the runner waits in it. The default (PollWaiter) sleeps
// in poll(); the windowed program's waiter dispatches window events as well.
class RunnerWaiter {
public:
    virtual ~RunnerWaiter() = default;
    // Sleeps until childFd or lineFd (-1: not watched) is readable, the program is asked
    // to quit, or timeoutMs has passed (-1: no limit), dispatching events meanwhile.
    virtual WaitWake Wait(int childFd, int lineFd, int timeoutMs) = 0;
    // Takes over a child nobody waits for and reaps it when it ends.
    virtual void Adopt(pid_t pid, int pidFd) = 0;
};

// A waiter on poll() alone: for programs without windows and for tests.
class PollWaiter : public RunnerWaiter {
public:
    ~PollWaiter() override;
    WaitWake Wait(int childFd, int lineFd, int timeoutMs) override;
    void Adopt(pid_t pid, int pidFd) override;
    // Reaps the adopted children that have ended.
    void ReapAdopted();

private:
    struct Adopted {
        pid_t pid;
        int fd;
    };
    std::vector<Adopted> m_adopted;
};

// The serial line while a program runs.
struct LineHooks {
    // The line's descriptor that turns readable when bytes arrive (-1: none).
    std::function<int()> descriptor;
    // Moves what the line has received on; returns the count moved.
    std::function<int()> drain;
};

// Where the command shell's terminal and shell come from.
struct ShellChoice {
    std::vector<std::string> terminals;  // tried in order: $TERMINAL, x-terminal-emulator
    std::string shell;                   // $SHELL, else /bin/sh
};
ShellChoice ShellFromEnvironment();

// The box shown when no terminal program could be started.
inline constexpr const char* kNoTerminalText =
    "No terminal program could be started. Set TERMINAL to one, or install a terminal "
    "emulator that provides x-terminal-emulator.";

class ProgramRunner {
public:
    explicit ProgramRunner(std::unique_ptr<RunnerWaiter> waiter = nullptr);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    void SetLineHooks(LineHooks hooks) { m_line = std::move(hooks); }
    RunnerWaiter& Waiter() { return *m_waiter; }

    // Starts argv (argv[0] looked up on PATH unless it holds a "/") in cwd (empty: the
    // current directory) and waits for its end; the codes above.
    int RunProgram(const std::vector<std::string>& argv, const std::string& cwd = {});
    bool Waiting() const { return m_waiting; }

    // Opens the first terminal of choice that starts, running the shell, and leaves it
    // running. False, after the stop box kNoTerminalText, when none started.
    bool RunCommandShell(const ShellChoice& choice);
    bool RunCommandShell() { return RunCommandShell(ShellFromEnvironment()); }

private:
    int WaitFor(pid_t pid, int pidFd);

    std::unique_ptr<RunnerWaiter> m_waiter;
    LineHooks m_line;
    bool m_waiting = false;
};

// The program's runner: one made on first use with a PollWaiter until the program
// installs its own (null goes back to that one).
ProgramRunner& Runner();
void InstallRunner(ProgramRunner* runner);

// Runner().RunProgram and Runner().RunCommandShell.
int RunProgram(const std::vector<std::string>& argv, const std::string& cwd = {});
bool RunCommandShell();

}  // namespace ov::ui
