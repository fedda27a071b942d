// The real ov binary, started the way a user starts it: in an empty directory, then
// ended with a signal while a start-up dialog waits for the user. Also started where
// its settings cannot be loaded or saved, as another user and under a file-size limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "platform/spawn.h"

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

// ov in dir work/ of the temporary directory, its standard error into err.txt beside
// it, run through prefix (another user, a limit).
class OvRun {
public:
    OvRun() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::create_directories(Work());
        ::chmod(m_temp.Path().c_str(), 0755);  // reachable by another user
    }
    fs::path Work() const { return fs::path(m_temp.Path()) / "work"; }
    fs::path ErrFile() const { return fs::path(m_temp.Path()) / "err.txt"; }
    std::string OutText() const { return ReadAll(ErrFile().string() + ".out"); }
    std::string Err() const { return ReadAll(ErrFile()); }
    // The program's own words on standard error (Qt may have spoken first).
    bool Said() const { return Err().find("ov: ") != std::string::npos; }

    pid_t Start(const std::vector<std::string>& prefix = {},
                const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" 2>\"$0\" >\"$0.out\"",
                                         ErrFile().string()};
        argv.insert(argv.end(), prefix.begin(), prefix.end());
        argv.push_back(OV_BIN_DIR "/ov");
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
    int Stop(int sig = SIGTERM) {
        ::kill(m_pid, sig);
        int code = ov::platform::WaitChild(m_pid);
        m_pid = -1;
        return code;
    }
    ~OvRun() {
        if (m_pid > 0) Stop(SIGKILL);
    }
    // The names in the working directory, a temporary file among them if one was left.
    std::string Names() const {
        std::string out;
        for (const auto& e : fs::directory_iterator(Work()))
            out += e.path().filename().string() + " ";
        return out;
    }

private:
    ov::test::TempDir m_temp{"ov-binary-"};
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

}  // namespace
