// The program runner with real programs: exit codes, refused starts, signals, the
// arguments a template gives, a second run while one waits, and the line drained
// while a program runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"
#include "platform/message_box.h"
#include "platform/spawn.h"
#include "ui/command_template.h"
#include "ui/program_runner.h"

namespace ov::ui {
namespace {

using ov::test::TempDir;

// A file that cannot be opened gives an empty string instead of an error, so a missing output file
// shows up as a failed comparison.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of its statement, before the mode is set and before a
// test runs the script. Linux refuses to execute a file that is still open for writing.
void WriteScript(const std::string& path, const std::string& body, int mode = 0755) {
    std::ofstream(path, std::ios::binary) << body;
    ::chmod(path.c_str(), mode);
}

// The result is one number with separate ranges: 0 to 255 for an exit code, 128 plus the signal
// for a killed program, and -(32 + start error) when the program could not be started.
struct RunCase {
    const char* name;
    std::vector<std::string> argv;
    int result;
};

class RunnerResults : public ::testing::TestWithParam<RunCase> {};

// A refused start must clear the waiting state just as a finished run does, so both kinds of case
// go through the same check.
TEST_P(RunnerResults, GivesTheCode) {
    ProgramRunner runner;
    EXPECT_EQ(runner.RunProgram(GetParam().argv), GetParam().result);
    EXPECT_FALSE(runner.Waiting());
}

// Worked values: exit 300 keeps its low byte, 44; SIGTERM is 15, giving 143. A missing program is
// start error 2, so -(32 + 2) = -34; a plain file used as a directory is 3, giving -35; a file
// without execute permission is 5, giving -37.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerResults,
    ::testing::Values(
        RunCase{.name = "exitZero", .argv = {"true"}, .result = 0},
        RunCase{.name = "exitCode", .argv = {"sh", "-c", "exit 7"}, .result = 7},
        RunCase{.name = "onlyTheLowByte", .argv = {"sh", "-c", "exit 300"}, .result = 300 & 0xFF},
        RunCase{.name = "signal", .argv = {"sh", "-c", "kill -TERM $$"}, .result = 128 + SIGTERM},
        RunCase{.name = "missingOnPath", .argv = {"no-such-program-here"}, .result = -34},
        RunCase{.name = "missingPath", .argv = {"/nonexistent/dir/prog"}, .result = -34},
        RunCase{.name = "notADirectory", .argv = {"/etc/passwd/prog"}, .result = -35},
        RunCase{.name = "notExecutable", .argv = {"/etc/passwd"}, .result = -37},
        RunCase{.name = "empty", .argv = {}, .result = -(32 + kStartOtherError)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Runner, AFileWithoutAProgramFormatIsRefused) {
    TempDir dir;
    WriteScript(dir / "junk", "no interpreter line, just text\n");
    ProgramRunner runner;
    // The file has execute permission, but the kernel knows no way to run its contents. The runner
    // must report this as -43 and not hand the text to a shell, as execvp would.
    EXPECT_EQ(runner.RunProgram({dir / "junk"}), -(32 + 11));
}

struct ArgumentCase {
    const char* name;
    const char* templ;
    CommandValues values;
    const char* seen;  // each argument the program got, in brackets
};

class RunnerArguments : public ::testing::TestWithParam<ArgumentCase> {};

// The template is split once; the values go in whole, and nothing the shell would read
// ("~", quotes, redirections, variables) is read.
TEST_P(RunnerArguments, ReachTheProgramWhole) {
    TempDir dir;
    // A "for" without a list walks over the script's own arguments, and the brackets show where
    // each one begins and ends. The output path travels in the environment, so it does not appear
    // among the arguments under test.
    WriteScript(dir / "args", "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done > \"$OUT\"\n");
    ::setenv("OUT", (dir / "seen").c_str(), 1);
    // The slash binds before the plus, so the blank after "args" ends up between the script's path
    // and the first template word.
    const std::vector<std::string> argv =
        ExpandCommand(dir / "args " + GetParam().templ, GetParam().values);
    ProgramRunner runner;
    ASSERT_EQ(runner.RunProgram(argv), 0);
    EXPECT_EQ(Slurp(dir / "seen"), GetParam().seen);
    ::unsetenv("OUT");
}

// "--name=%f%%" with the file "a b" stays one argument, "--name=a b%", because splitting comes
// before filling in and "%%" turns into one percent sign. A word that is only an empty value
// vanishes instead of arriving as "[]".
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerArguments,
    ::testing::Values(
        ArgumentCase{
            .name = "blanks",
            .templ = "-o %f -d %d",
            .values = {.file = "my file.zip", .directory = "/tmp/work dir/", .argument = ""},
            .seen = "[-o][my file.zip][-d][/tmp/work dir/]"},
        ArgumentCase{.name = "quotesAndShellText",
                     .templ = "%f %a",
                     .values = {.file = "say \"hi\" it's.txt",
                                .directory = "",
                                .argument = "$HOME; rm -rf / &"},
                     .seen = "[say \"hi\" it's.txt][$HOME; rm -rf / &]"},
        ArgumentCase{.name = "tildeAndRedirection",
                     .templ = "~ <x> %f",
                     .values = {.file = "<in >out", .directory = "", .argument = ""},
                     .seen = "[~][<x>][<in >out]"},
        ArgumentCase{.name = "quotedTemplateWord",
                     .templ = "\"two words\" --name=%f%%",
                     .values = {.file = "a b", .directory = "", .argument = ""},
                     .seen = "[two words][--name=a b%]"},
        ArgumentCase{.name = "emptyPlaceholderWordIsDropped",
                     .templ = "%a %f",
                     .values = {.file = "x", .directory = "", .argument = ""},
                     .seen = "[x]"},
        ArgumentCase{.name = "noPlaceholderTakesTheFileLast",
                     .templ = "e",
                     .values = {.file = "A B.ARJ", .directory = "unused", .argument = ""},
                     .seen = "[e][A B.ARJ]"},
        ArgumentCase{.name = "unknownPercentStays",
                     .templ = "%x 100% %f",
                     .values = {.file = "f", .directory = "", .argument = ""},
                     .seen = "[%x][100%][f]"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that writes into the line while it runs: the runner hands the bytes on
// during the wait, the re-entry from inside that wait is refused, and the line's end
// (a reader at end of file stays readable) does not keep the wait busy.
TEST(Runner, DrainsTheLineWhileWaitingAndRefusesASecondRun) {
    TempDir dir;
    const std::string fifo = dir / "line";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and the writer here is a
    // child not yet started. With the reader already open, the child's redirection does not block
    // either.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    ProgramRunner runner;
    std::string drained;
    int nested = 0;
    int drains = 0;
    // The runner gets the descriptor to watch from one hook and calls the other to empty it; that
    // one answers with the number of bytes taken, 0 at end of file.
    runner.SetLineHooks({.descriptor = [&] { return fd; },
                         .drain =
                             [&] {
                                 ++drains;
                                 // This call runs inside the outer RunProgram, so it must come
                                 // back at once with kRunBusy. Each drain overwrites the value,
                                 // and the last one is checked.
                                 nested = runner.RunProgram({"true"});
                                 char buf[64];
                                 const ssize_t n = ::read(fd, buf, sizeof buf);
                                 if (n > 0) drained.append(buf, static_cast<size_t>(n));
                                 return n > 0 ? static_cast<int>(n) : 0;
                             }});
    // The argument after the script text becomes the shell's $0, here the FIFO's path. The printf
    // closes its end at once, so the reader is at end of file during the half second of sleep.
    const int rc =
        runner.RunProgram({"sh", "-c", "printf 'CONNECT 2400' > \"$0\"; sleep 0.5; exit 4", fifo});
    ::close(fd);
    EXPECT_EQ(rc, 4);
    EXPECT_EQ(drained, "CONNECT 2400");
    EXPECT_EQ(nested, kRunBusy);
    // The hung-up reader rests between drains: a handful over half a second, not a spin.
    EXPECT_LT(drains, 40);
}

// Stands in for the waiter's handling of children that nobody waits for: it only notes the pid,
// which lets the test wait for the child itself.
class RecordingWaiter : public PollWaiter {
public:
    void Adopt(pid_t pid, int pidFd) override {
        adopted.push_back(pid);  // the test reaps it
        // The descriptor belongs to Adopt once passed in; a negative value means there is none to
        // close.
        if (pidFd >= 0) ::close(pidFd);
    }
    std::vector<pid_t> adopted;
};

TEST(Runner, CommandShellOpensTheFirstTerminalThatStartsWithTheShell) {
    TempDir dir;
    WriteScript(dir / "term", "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done > \"$0.seen\"\n");
    auto waiter = std::make_unique<RecordingWaiter>();
    // The runner takes ownership in the next line, so this plain pointer is valid only while the
    // runner lives.
    RecordingWaiter* w = waiter.get();
    ProgramRunner runner(std::move(waiter));
    platform::ScriptedMessageBoxes boxes;
    platform::InstallMessageBoxes(&boxes);

    // The first name cannot be started, so the runner goes on to the second. A failed candidate
    // alone must not bring up a message box.
    ASSERT_TRUE(runner.RunCommandShell(
        {.terminals = {"no-such-terminal", dir / "term"}, .shell = "/bin/my shell"}));
    ASSERT_EQ(w->adopted.size(), 1u);
    // Waiting first makes sure the script has finished writing before its output is read, and it
    // reaps the child.
    EXPECT_EQ(platform::WaitChild(w->adopted[0]), 0);
    // The shell's path contains a blank and must still arrive as one argument after "-e".
    EXPECT_EQ(Slurp(dir / "term.seen"), "[-e][/bin/my shell]");
    EXPECT_TRUE(boxes.shown.empty());

    // With no candidate left, the call fails and the user is told once.
    EXPECT_FALSE(runner.RunCommandShell({.terminals = {"no-such-terminal"}, .shell = "/bin/sh"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kNoTerminalText);
    EXPECT_EQ(boxes.shown[0].icon, platform::BoxIcon::Stop);
    // The installed pointer refers to a local object, so it has to be withdrawn before the test
    // returns.
    platform::InstallMessageBoxes(nullptr);
}

// The terminal named in the environment is tried first and the general one stays behind it as a
// fallback. Without the variables, only the fallback and /bin/sh remain.
TEST(Runner, ShellChoiceFollowsTheEnvironment) {
    ::setenv("TERMINAL", "my-term", 1);
    ::setenv("SHELL", "/bin/zsh", 1);
    ShellChoice c = ShellFromEnvironment();
    EXPECT_EQ(c.terminals, (std::vector<std::string>{"my-term", "x-terminal-emulator"}));
    EXPECT_EQ(c.shell, "/bin/zsh");
    ::unsetenv("TERMINAL");
    ::unsetenv("SHELL");
    c = ShellFromEnvironment();
    EXPECT_EQ(c.terminals, (std::vector<std::string>{"x-terminal-emulator"}));
    EXPECT_EQ(c.shell, "/bin/sh");
}

}  // namespace
}  // namespace ov::ui
