// The real ov binary, started the way a user starts it: from any folder, with a fresh
// home, from the build tree, from what setup installs and from an installed prefix;
// ended with a signal while a start-up dialog waits for the user. Also started where
// its settings cannot be loaded or saved, as another user and under a file-size limit.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/free_port.h"
#include "common/temp_dir.h"
#include "platform/program_folder.h"
#include "platform/spawn.h"
#include "setup/desktop_entry_check.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WaitFor(const std::function<bool()>& done,
             std::chrono::seconds bound = std::chrono::seconds(20)) {
    auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The names in a directory, sorted, blank-separated.
std::string NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
}

// ov started in dir work/ of the temporary directory with a home of its own (home/),
// its standard error into err.txt beside them, run through prefix (another user, a
// limit). Unless told otherwise its program folder is work/ (OV_SUITE_DIR).
class OvRun {
    // First: the members below are made from its path.
    ov::test::TempDir m_temp{"ov-binary-"};

public:
    OvRun() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::create_directories(Work());
        fs::create_directories(Home());
        ::chmod(m_temp.Path().c_str(), 0755);  // reachable by another user
    }
    fs::path Root() const { return m_temp.Path(); }
    fs::path Work() const { return Root() / "work"; }
    fs::path Home() const { return Root() / "home"; }
    fs::path ErrFile() const { return Root() / "err.txt"; }
    // What OV_CANCEL_DIALOGS makes the program write: the dialogs it cancelled.
    fs::path DialogLog() const { return Root() / "dialogs.log"; }
    std::string OutText() const { return ReadAll(ErrFile().string() + ".out"); }
    std::string Err() const { return ReadAll(ErrFile()); }
    std::string Dialogs() const { return ReadAll(DialogLog()); }
    // The program's own words on standard error (Qt may have spoken first).
    bool Said() const { return Err().find("ov: ") != std::string::npos; }

    // The environment of the next start, as NAME=VALUE; the default program folder.
    std::vector<std::string> environment{"OV_SUITE_DIR=" + Work().string()};
    std::string program = OV_BIN_DIR "/ov";

    pid_t Start(const std::vector<std::string>& prefix = {},
                const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {
            "sh", "-c",           "exec \"$@\" 2>\"$0\" >\"$0.out\"", ErrFile().string(), "env",
            "-u", "OV_SUITE_DIR", "HOME=" + Home().string()};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), prefix.begin(), prefix.end());
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        m_pid = ov::platform::Spawn(argv, Work().string()).pid;
        return m_pid;
    }
    // The first start writes a default record and PORTS.INI, then asks for the port.
    bool WaitForFirstStart() {
        bool made = WaitFor(
            [&] { return fs::exists(Work() / "OV.PRM") && fs::exists(Work() / "PORTS.INI"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return made;
    }
    // Started with OV_CANCEL_DIALOGS: waits until start-up is done and the main loop runs.
    bool WaitForMainLoop() {
        return WaitFor([&] { return Dialogs().find("main loop\n") != std::string::npos; },
                       std::chrono::seconds(40));
    }
    int Stop(int sig = SIGTERM) {
        ::kill(m_pid, sig);
        int code = ov::platform::WaitChild(m_pid);
        m_pid = -1;
        return code;
    }
    // Waits for the program to end by itself (killed after bound); its exit code.
    int WaitForExit(std::chrono::seconds bound = std::chrono::seconds(40)) {
        std::optional<int> code;
        WaitFor(
            [&] {
                code = ov::platform::PollChild(m_pid);
                return code.has_value();
            },
            bound);
        if (!code) return Stop(SIGKILL);
        m_pid = -1;
        return *code;
    }
    ~OvRun() {
        if (m_pid > 0) Stop(SIGKILL);
    }
    // The names in the working directory, a temporary file among them if one was left.
    std::string Names() const { return NamesIn(Work()); }

private:
    pid_t m_pid = -1;
};

// Root without its capabilities: permission bits apply to it as to any user, while it
// still reaches the program and its libraries.
const std::vector<std::string> kWithoutPrivileges = {"setpriv", "--bounding-set=-all",
                                                     "--inh-caps=-all", "--"};
constexpr uid_t kNobody = 65534;

class OvBinarySignal : public ::testing::TestWithParam<int> {};

TEST_P(OvBinarySignal, EndsInOrderOnASignalAndSavesTheRecord) {
    OvRun ov;
    ASSERT_GT(ov.Start(), 0);
    ASSERT_TRUE(ov.WaitForFirstStart());
    EXPECT_EQ(ov.Stop(GetParam()), 0);
    // The record saved at the end has COM1 (0) chosen.
    std::string record = ReadAll(ov.Work() / "OV.PRM");
    ASSERT_EQ(record.size(), 45503u);
    EXPECT_EQ(record[410], 0);
    EXPECT_EQ(record[411], 0);
    EXPECT_EQ(fs::status(ov.Work() / "OV.PRM").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(Signals, OvBinarySignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// What stands where OV.PRM should be, or who runs the program, keeps the settings
// from loading: the program says what failed (standard error, then a box) and ends
// with 18 once the box is closed.
struct LoadFailure {
    const char* name;
    std::function<void(const fs::path& work)> make;
    bool unprivileged;
    const char* says;
};

void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }

class OvBinaryLoadFailure : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(OvBinaryLoadFailure, SaysWhatFailedAndEndsWith18) {
    const LoadFailure& c = GetParam();
    if (c.unprivileged && ::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    OvRun ov;
    c.make(ov.Work());
    ASSERT_GT(ov.Start(c.unprivileged ? kWithoutPrivileges : std::vector<std::string>{}), 0);
    ASSERT_TRUE(WaitFor([&] { return ov.Said(); })) << c.name;
    EXPECT_NE(ov.Err().find(c.says), std::string::npos) << ov.Err();
    EXPECT_NE(ov.Err().find((ov.Work() / "OV.PRM").string()), std::string::npos) << ov.Err();
    EXPECT_EQ(ov.Stop(), 18);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OvBinaryLoadFailure,
    ::testing::Values(
        LoadFailure{.name = "Directory",
                    .make = [](const fs::path& w) { fs::create_directory(w / "OV.PRM"); },
                    .unprivileged = false,
                    .says = "is a directory"},
        LoadFailure{.name = "Fifo",
                    .make = [](const fs::path& w) { ::mkfifo((w / "OV.PRM").c_str(), 0600); },
                    .unprivileged = false,
                    .says = "is not a regular file"},
        LoadFailure{.name = "DanglingLink",
                    .make = [](const fs::path& w) { fs::create_symlink(w / "gone", w / "OV.PRM"); },
                    .unprivileged = false,
                    .says = "is a link to a missing file"},
        LoadFailure{.name = "Unreadable",
                    .make =
                        [](const fs::path& w) {
                            std::ofstream(w / "OV.PRM") << std::string(45503, '\0');
                            ::chmod((w / "OV.PRM").c_str(), 0600);
                            ::chown((w / "OV.PRM").c_str(), kNobody, kNobody);
                        },
                    .unprivileged = true,
                    .says = "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a file-size limit below the record's size the first start cannot create
// OV.PRM: the write fails (the program is not killed by SIGXFSZ), it says so, ends
// with 18 and leaves no temporary file.
TEST(OvBinaryLimits, AFirstStartPastTheFileSizeLimitSaysSoAndLeavesNothing) {
    OvRun ov;
    ASSERT_GT(ov.Start({"prlimit", "--fsize=30000", "--"}), 0);
    ASSERT_TRUE(WaitFor([&] { return ov.Said(); }));
    EXPECT_NE(ov.Err().find("File too large"), std::string::npos) << ov.Err();
    EXPECT_EQ(ov.Stop(), 18);
    EXPECT_EQ(ov.Names().find("OV.PRM"), std::string::npos) << ov.Names();
}

// A record that loads but cannot be saved at exit: the program says the session's
// changes are lost and ends with a non-zero code; the old file is as it was.
TEST(OvBinaryLimits, ASaveThatFailsAtExitIsReportedAndEndsNonZero) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    OvRun ov;
    ASSERT_GT(ov.Start(), 0);
    ASSERT_TRUE(ov.WaitForFirstStart());
    ASSERT_EQ(ov.Stop(), 0);
    const std::string before = ReadAll(ov.Work() / "OV.PRM");
    const std::string names = ov.Names();

    // Readable, but neither the file nor its directory may be written.
    for (const fs::path& p : {ov.Work() / "OV.PRM", ov.Work() / "PORTS.INI", ov.Work()}) {
        ::chown(p.c_str(), kNobody, kNobody);
        ::chmod(p.c_str(), p == ov.Work() ? 0755 : 0644);
    }
    ASSERT_GT(ov.Start(kWithoutPrivileges), 0);
    // Up to the name question of a first run's second start.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(ov.Stop(), 1);
    EXPECT_NE(ov.Err().find("could not be saved"), std::string::npos) << ov.Err();
    EXPECT_NE(ov.Err().find("Permission denied"), std::string::npos) << ov.Err();
    EXPECT_EQ(ReadAll(ov.Work() / "OV.PRM"), before);
    EXPECT_EQ(ov.Names(), names);
}

// The command line: help needs no display and no settings; a line the program does
// not understand ends it before anything is made, saying why.
TEST(OvBinaryCommandLine, HelpListsTheOptionsAndAnUnknownOptionIsRefused) {
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;  // found in standard output
        std::string err;  // found in standard error
    } rows[] = {
        {.args = {"--help"}, .code = 0, .out = "  --qwk FILE", .err = ""},
        {.args = {"-h"}, .code = 0, .out = "Usage: ov", .err = ""},
        {.args = {"--bogus"},
         .code = 2,
         .out = "",
         .err = "ov: unknown option '--bogus'\nTry 'ov --help' for the options.\n"},
        {.args = {"--qwk"}, .code = 2, .out = "", .err = "needs a file"},
        {.args = {"--dial"}, .code = 2, .out = "", .err = "ov: "},
    };
    for (const auto& row : rows) {
        OvRun ov;
        ASSERT_GT(ov.Start({}, row.args), 0);
        EXPECT_EQ(ov.Stop(0), row.code) << row.args[0];
        EXPECT_NE(ov.OutText().find(row.out), std::string::npos) << ov.OutText();
        EXPECT_NE(ov.Err().find(row.err), std::string::npos) << ov.Err();
        EXPECT_EQ(ov.Names(), "") << row.args[0];
    }
}

// Where each layout keeps the program and its shipped files.
struct Tree {
    const char* name;
    // Makes the tree below root when it is not the build's own; returns the program.
    std::function<fs::path(const fs::path& root)> make;
};

void PrintTo(const Tree& t, std::ostream* os) { *os << t.name; }

fs::path InstallPrefix(const fs::path& root) {
    const fs::path prefix = root / "prefix";
    ov::platform::ChildProcess install(
        {OV_CMAKE, "--install", OV_BUILD_DIR, "--prefix", prefix.string()});
    EXPECT_EQ(install.Wait(), 0) << "cmake --install failed";
    return prefix;
}

const Tree kTrees[] = {
    {.name = "BuildTree", .make = [](const fs::path&) { return fs::path(OV_BIN_DIR) / "ov"; }},
    {.name = "SetupTree",
     .make = [](const fs::path&) { return fs::path(OV_BUILD_DIR) / "dist" / "ov"; }},
    {.name = "InstalledPrefix",
     .make = [](const fs::path& root) { return InstallPrefix(root) / "bin" / "ov"; }},
};

class OvBinaryFreshStart : public ::testing::TestWithParam<Tree> {};

// A new user types ov in some folder: nothing is written there; ~/Orvane is made and
// gets the settings, the work folders and the shipped files (a file the user already
// has, in any letter case, is kept), and no box shows on the way to the main loop.
TEST_P(OvBinaryFreshStart, UsesOrvaneInTheHomeFillsItAndShowsNoBox) {
    OvRun ov;
    ov.program = GetParam().make(ov.Root()).string();
    ASSERT_TRUE(fs::is_regular_file(ov.program)) << ov.program;
    ov.environment = {"OV_CANCEL_DIALOGS=" + ov.DialogLog().string()};
    const fs::path suite = ov.Home() / "Orvane";
    // The user's own modem list, under a name in another case.
    fs::create_directories(suite);
    std::ofstream(suite / "orv.mdm") << "mine\n";

    ASSERT_GT(ov.Start(), 0);
    EXPECT_TRUE(ov.WaitForMainLoop()) << ov.Dialogs() << ov.Err();
    EXPECT_EQ(ov.Stop(), 0) << ov.Err();

    EXPECT_EQ(ov.Names(), "") << "written in the current directory";
    EXPECT_EQ(ReadAll(suite / "OV.PRM").size(), 45503u);
    EXPECT_TRUE(fs::is_regular_file(suite / "PORTS.INI"));
    EXPECT_TRUE(fs::is_directory(suite / "PHONE"));
    EXPECT_EQ(ReadAll(suite / "orv.mdm"), "mine\n");
    EXPECT_FALSE(fs::exists(suite / "ORV.MDM")) << NamesIn(suite);
    EXPECT_EQ(ReadAll(suite / "VIDEOKEY/ANSIBBS.KTS"),
              ReadAll(fs::path(OV_SOURCE_DIR) / "data/VIDEOKEY/ANSIBBS.KTS"));
    EXPECT_EQ(ReadAll(suite / "help/ov-help.txt"),
              ReadAll(fs::path(OV_SOURCE_DIR) / "help/ov-help.txt"));

    // The first start asked for the port, then the name, and showed no box.
    std::istringstream lines(ov.Dialogs());
    std::vector<std::string> shown;
    for (std::string line; std::getline(lines, line);) shown.push_back(line);
    ASSERT_GE(shown.size(), 3u) << ov.Dialogs();
    EXPECT_EQ(shown[0].rfind("PortSetupDialog\tPRM_PORT_EDIT_DIALOG", 0), 0u) << ov.Dialogs();
    for (const std::string& line : shown)
        EXPECT_EQ(line.rfind("QMessageBox", 0), std::string::npos) << "a box showed: " << line;
}

INSTANTIATE_TEST_SUITE_P(Trees, OvBinaryFreshStart, ::testing::ValuesIn(kTrees),
                         [](const auto& info) { return std::string(info.param.name); });

// The program folder: --suite DIR (relative to where ov starts), else OV_SUITE_DIR,
// else ~/Orvane; made when missing, and never the current directory.
TEST(OvBinaryProgramFolder, TheOptionWinsOverTheVariableWhichWinsOverTheHome) {
    const struct {
        const char* name;
        std::vector<std::string> environment;  // below the temporary root: {ROOT}
        std::vector<std::string> args;
        std::string folder;  // where OV.PRM must appear, below the temporary root
    } rows[] = {
        {.name = "home", .environment = {}, .args = {}, .folder = "home/Orvane"},
        {.name = "variable",
         .environment = {"OV_SUITE_DIR={ROOT}/from env"},
         .args = {},
         .folder = "from env"},
        {.name = "option over variable",
         .environment = {"OV_SUITE_DIR={ROOT}/from env"},
         .args = {"--suite", "{ROOT}/from option/deeper"},
         .folder = "from option/deeper"},
        {.name = "relative option",
         .environment = {},
         .args = {"--suite=here"},
         .folder = "work/here"},
    };
    for (const auto& row : rows) {
        OvRun ov;
        auto rooted = [&](std::string text) {
            const size_t at = text.find("{ROOT}");
            if (at != std::string::npos) text.replace(at, 6, ov.Root().string());
            return text;
        };
        ov.environment.clear();
        for (const std::string& e : row.environment) ov.environment.push_back(rooted(e));
        std::vector<std::string> args;
        for (const std::string& a : row.args) args.push_back(rooted(a));
        ASSERT_GT(ov.Start({}, args), 0);
        const fs::path folder = ov.Root() / row.folder;
        EXPECT_TRUE(WaitFor([&] { return fs::exists(folder / "PORTS.INI"); })) << row.name;
        EXPECT_EQ(ov.Stop(), 0) << row.name << ": " << ov.Err();
        EXPECT_EQ(ReadAll(folder / "OV.PRM").size(), 45503u) << row.name;
        if (row.folder != "work/here") {
            EXPECT_EQ(ov.Names(), "") << row.name;
        }
        for (const char* other : {"home/Orvane", "from env", "from option", "work/here"}) {
            if (!row.folder.starts_with(other)) {
                EXPECT_FALSE(fs::exists(ov.Root() / other)) << row.name << ": " << other;
            }
        }
    }
}

// Names, sizes and times of everything below dir: what a start may not have touched.
std::string TreeState(const fs::path& dir) {
    std::vector<std::string> rows;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        rows.push_back(fs::relative(e.path(), dir).string() + " " + std::to_string(st.st_size) +
                       " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec));
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
}

// A suite that was moved, or copied, after its first start: the next start in its new
// place shows no box, uses the files beside its OV.PRM and writes nothing into the old
// place (moved: the old folder is not made again; copied: the original is untouched).
TEST(OvBinaryProgramFolder, AMovedOrCopiedSuiteUsesItsOwnFilesAndLeavesTheOldPlaceAlone) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied" : "moved");
        OvRun ov;
        const fs::path first = ov.Root() / "first", second = ov.Root() / "second";
        auto run = [&](const fs::path& suite) {
            fs::remove(ov.DialogLog());
            ov.environment = {"OV_SUITE_DIR=" + suite.string(),
                              "OV_CANCEL_DIALOGS=" + ov.DialogLog().string()};
            ASSERT_GT(ov.Start(), 0);
            EXPECT_TRUE(ov.WaitForMainLoop()) << ov.Dialogs() << ov.Err();
            EXPECT_EQ(ov.Stop(), 0) << ov.Err();
        };
        run(first);
        ASSERT_TRUE(fs::is_regular_file(first / "OV.PRM"));
        ASSERT_NE(ReadAll(first / "OV.PRM").find(first.string()), std::string::npos)
            << "the record holds no folder of its suite";
        if (copied) {
            fs::copy(first, second, fs::copy_options::recursive);
        } else {
            fs::rename(first, second);
        }
        const std::string original = copied ? TreeState(first) : "";

        run(second);
        EXPECT_EQ(ov.Dialogs().find("QMessageBox"), std::string::npos) << ov.Dialogs();
        EXPECT_EQ(ov.Err().find("Error opening"), std::string::npos) << ov.Err();
        const std::string record = ReadAll(second / "OV.PRM");
        EXPECT_EQ(record.find(first.string() + "/"), std::string::npos)
            << "the record still names the old place";
        EXPECT_NE(record.find(second.string()), std::string::npos);
        if (copied) {
            EXPECT_EQ(TreeState(first), original) << "the original suite was written";
        } else {
            EXPECT_FALSE(fs::exists(first)) << NamesIn(first);
        }
    }
}

// A board on 127.0.0.1 that takes one caller, greets it, says "Ready" once the caller
// has pressed Enter, and keeps what it sends until the caller hangs up.
class RecordingBoard {
public:
    RecordingBoard() {
        m_port = ov::test::FreePort(m_listener);
        if (m_listener >= 0 && ::listen(m_listener, 1) == 0)
            m_thread = std::thread([this] { Serve(); });
    }
    ~RecordingBoard() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) ::close(m_listener);
    }
    int Port() const { return m_port; }
    bool HungUp() const { return m_hungUp; }
    // What the caller sent, once it has hung up.
    std::string Received() const { return m_hungUp ? m_received : std::string(); }

private:
    void Serve() {
        int caller = -1;
        while (!m_stop && caller < 0) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) caller = ::accept(m_listener, nullptr, nullptr);
        }
        if (caller < 0) return;
        ::send(caller, "Welcome\r\n", 9, MSG_NOSIGNAL);
        char buffer[4096];
        while (!m_stop) {
            pollfd p{caller, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(caller, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            const bool first = m_received.find('\r') == std::string::npos;
            m_received.append(buffer, static_cast<size_t>(n));
            if (first && m_received.find('\r') != std::string::npos)
                ::send(caller, "Ready\r\n", 7, MSG_NOSIGNAL);
        }
        ::close(caller);
        m_hungUp = true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::string m_received;
    std::atomic<bool> m_hungUp{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// ov --script runs a script file once the program has started: it builds an entry for
// the board, dials it, waits for the board, sends a text file as ASCII (up to its
// end-of-file character) and only then the next line, and hangs up. The call leaves the
// phone directory as it was.
TEST(OvBinaryScript, AScriptOnTheCommandLineDialsSendsAFileAndHangsUp) {
    RecordingBoard board;
    ASSERT_GT(board.Port(), 0);
    OvRun ov;
    const fs::path note = ov.Root() / "note.txt", script = ov.Root() / "call.scr";
    std::ofstream(note, std::ios::binary) << "Line one of the note\r\nLine two\r\n\x1a"
                                             "after the end of file\r\n";
    std::ofstream(script, std::ios::binary)
        << "; Initialise Phone Record\r\n<InitPhoRec>Script Board\r\n<Pho_Num>127.0.0.1:"
        << board.Port()
        << "\r\n<Pho_CapFile>\r\n<Pho_LineCtrl>8N1\r\n<Pho_Baud>38400\r\n<Pho_ReDial>25\r\n"
           "<SendStr>^M\r\n<WaitStr>Ready\r\n<SendAscii>"
        << note.string() << "\r\n<SendStr>after the file^M\r\n<MdmHup>\r\n<EndS>\r\n";
    ov.environment.push_back("OV_CANCEL_DIALOGS=" + ov.DialogLog().string());
    ASSERT_GT(ov.Start({}, {"--script", script.string()}), 0);
    EXPECT_TRUE(WaitFor([&] { return board.HungUp(); }, std::chrono::seconds(60)))
        << ov.Dialogs() << ov.Err();
    EXPECT_EQ(ov.Stop(), 0) << ov.Err();
    const std::string got = board.Received();
    const size_t file = got.find("Line one of the note\r\nLine two\r\n");
    const size_t after = got.find("after the file\r");
    EXPECT_NE(file, std::string::npos) << got;
    EXPECT_NE(after, std::string::npos) << got;
    EXPECT_LT(file, after) << got;
    EXPECT_EQ(got.find("after the end of file"), std::string::npos) << got;
    EXPECT_EQ(ov.Dialogs().find("QMessageBox"), std::string::npos) << ov.Dialogs();
}

// A DOS program of the stored defaults that nothing stands in for, and a program that
// does not exist, say why they cannot run.
TEST(OvBinaryScript, ProgramsThatCannotRunSayWhy) {
    OvRun ov;
    const fs::path script = ov.Root() / "run.scr";
    std::ofstream(script, std::ios::binary)
        << "<RunProg> CHESS.EXE\r\n<RunProg>no-such-program-here\r\n<EndS>\r\n";
    ov.environment.push_back("OV_CANCEL_DIALOGS=" + ov.DialogLog().string());
    ASSERT_GT(ov.Start({}, {"--script", script.string()}), 0);
    const std::string chess = "CHESS.EXE is a DOS program and cannot run here.",
                      missing =
                          "no-such-program-here could not be started: there is no such program.";
    EXPECT_TRUE(WaitFor(
        [&] {
            return ov.Dialogs().find(chess) != std::string::npos &&
                   ov.Dialogs().find(missing) != std::string::npos;
        },
        std::chrono::seconds(40)))
        << ov.Dialogs() << ov.Err();
    EXPECT_EQ(ov.Stop(), 0) << ov.Err();
}

// A script the command line names that cannot be read ends the program, saying so.
TEST(OvBinaryScript, AScriptThatCannotBeReadSaysSoAndEndsWith2) {
    OvRun ov;
    ov.environment.push_back("OV_CANCEL_DIALOGS=" + ov.DialogLog().string());
    ASSERT_GT(ov.Start({}, {"--script=missing.scr"}), 0);
    EXPECT_EQ(ov.WaitForExit(), 2) << ov.Dialogs() << ov.Err();
    EXPECT_NE(ov.Err().find((ov.Work() / "missing.scr").string()), std::string::npos) << ov.Err();
}

// cmake --install lays the programs out as Linux users expect: programs alone in bin/,
// the shipped files in share/orvane/, the desktop entry and the icon in theirs.
TEST(OvInstallLayout, ProgramsInBinDataInShareAndADesktopEntry) {
    ov::test::TempDir root("ov-install-");
    const fs::path prefix = InstallPrefix(root.Path());
    for (const auto& e : fs::directory_iterator(prefix / "bin")) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        EXPECT_EQ(::access(e.path().c_str(), X_OK), 0) << e.path() << " is no program";
    }
    for (const char* program : {"ov", "Scrivel", "setup"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / program)) << program;
    for (std::string_view file : ov::platform::kShippedFiles)
        EXPECT_TRUE(fs::is_regular_file(prefix / ov::platform::kDataFolderBelowPrefix / file))
            << file;
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/scalable/apps/orvane-ov.svg"));
    const std::string entry = ReadAll(prefix / "share/applications/orvane-ov.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + (prefix / "bin/ov").string() + "\"\n"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nIcon=orvane-ov\n"), std::string::npos) << entry;
    std::string verdict;
    const int rc =
        ov::test::Validate((prefix / "share/applications/orvane-ov.desktop").string(), verdict);
    if (rc != 77) {
        EXPECT_EQ(rc, 0) << verdict;
    }
}

}  // namespace
