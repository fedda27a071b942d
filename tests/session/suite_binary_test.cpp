// The real ov binary, several at once on one suite: the first holds it; a second says
// who does and ends with 3; one started --read-only runs beside it and changes
// nothing; once the holder is killed outright a new one starts and clears away what
// saves cut short left behind.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;
namespace fld = ov::config::fld;
using Clock = std::chrono::steady_clock;

constexpr int kSuiteInUse = 3;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A suite as a user left it: the record past its first-run questions (adjust changes
// it further), a port map whose network modem listens on a port of its own, a phone
// directory.
void MakeSuite(const fs::path& suite,
               const std::function<void(ov::config::ParameterRecord&)>& adjust = {}) {
    fs::create_directories(suite / "PHONE");
    auto record = std::make_unique<ov::config::ParameterRecord>();
    ov::config::FillDefaultValues(*record, suite.string());
    record->SetWord(fld::kPortNumber, 0);
    record->SetWord(fld::kFirstRun, 1);
    record->SetText(fld::kUserName, "Ann User");
    if (adjust) adjust(*record);
    std::vector<uint8_t> image(ov::config::kRecordSize);
    ov::config::StoredImage(*record, image.data());
    std::ofstream(suite / "OV.PRM", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    std::ofstream(suite / "PORTS.INI") << "COM1=modem\nLISTEN=127.0.0.1:0\n";
}

// One ov on the suite, with a home, a standard error and a dialog log of its own
// (OV_CANCEL_DIALOGS: nobody at the screen, every box answered at once and noted).
class Ov {
public:
    Ov(const fs::path& root, const std::string& name, const fs::path& suite)
        : m_files(root / name), m_suite(suite) {
        fs::create_directories(m_files / "home");
    }
    bool Start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {"sh",
                                         "-c",
                                         "exec \"$@\" 2>\"$0\"",
                                         (m_files / "err.txt").string(),
                                         "env",
                                         "-u",
                                         "OV_SUITE_DIR",
                                         "QT_QPA_PLATFORM=offscreen",
                                         "HOME=" + (m_files / "home").string(),
                                         "XDG_CONFIG_HOME=" + (m_files / "home/.config").string(),
                                         "OV_CANCEL_DIALOGS=" + (m_files / "dialogs.log").string(),
                                         OV_BIN_DIR "/ov",
                                         "--suite",
                                         m_suite.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        m_process = ov::platform::ChildProcess(argv, m_files.string());
        return m_process.Started();
    }
    pid_t Pid() const { return m_process.Pid(); }
    std::string Err() const { return ReadAll(m_files / "err.txt"); }
    std::string Dialogs() const { return ReadAll(m_files / "dialogs.log"); }
    // False when the program ends first, or after a generous bound.
    bool WaitForMainLoop() {
        bool ended = false;
        WaitFor(
            [&] {
                ended = m_process.Poll().has_value();
                return ended || Dialogs().find("main loop\n") != std::string::npos;
            },
            std::chrono::seconds(40));
        return !ended && Dialogs().find("main loop\n") != std::string::npos;
    }
    // Waits for the program to end by itself; its exit code, or -1 when it still runs.
    int WaitForEnd(std::chrono::seconds bound) {
        const int fd = ov::platform::OpenPidFd(m_process.Pid());
        if (fd >= 0) {
            pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
            ::poll(&p, 1, static_cast<int>(bound.count() * 1000));
            ::close(fd);
        }
        return m_process.Poll().value_or(-1);
    }
    int Stop(int sig = SIGTERM) {
        ::kill(m_process.Pid(), sig);
        return m_process.Wait();
    }

private:
    fs::path m_files;
    fs::path m_suite;
    ov::platform::ChildProcess m_process;  // ended (SIGTERM, then SIGKILL) if still running
};

// What the suite holds: every name with its kind, size, time of last change and inode.
std::map<std::string, std::string> Snapshot(const fs::path& suite) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(suite)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        out[fs::relative(e.path(), suite).string()] =
            std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
            std::to_string(st.st_ino);
    }
    return out;
}

// The temporaries saves cut short leave, and names that only look like them.
const char* const kOurLeftovers[] = {"OV.PRM.tmpAbC123", "PORTS.INI.tmpZz9Yy8",
                                     "PHONE/ORV.PHO.tmpQwE456", "BBSUSER.TMP"};
const char* const kNotOurs[] = {"OV.PRM.tmp", "OV.PRM.tmpAB", "NOTES.TXT.tmpAbC123",
                                "PHONE/ORV.PHO.tmpQwE45!"};

TEST(OvSuiteLock, ASecondOvSaysWhoHoldsTheSuiteAndOneStartsOnceTheHolderIsKilled) {
    ov::test::TempDir root("ov-suite-lock-");
    const fs::path suite = fs::path(root.Path()) / "suite";
    MakeSuite(suite);

    Ov first(root.Path(), "first", suite);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitForMainLoop()) << first.Dialogs() << first.Err();
    for (const char* name : kOurLeftovers) std::ofstream(suite / name) << "half a save";
    for (const char* name : kNotOurs) std::ofstream(suite / name) << "someone else's";

    // A second one: it names the holder on standard error and in a box, ends with 3
    // before it reaches a main loop, and leaves the leftovers to the holder.
    Ov second(root.Path(), "second", suite);
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitForEnd(std::chrono::seconds(30)), kSuiteInUse) << second.Err();
    const std::string holder = "is in use by process " + std::to_string(first.Pid());
    EXPECT_NE(second.Err().find("ov: the suite " + suite.string() + " " + holder),
              std::string::npos)
        << second.Err();
    EXPECT_NE(
        second.Dialogs().find("QMessageBox\t\tOrvane\tThe suite " + suite.string() + " " + holder),
        std::string::npos)
        << second.Dialogs();
    EXPECT_EQ(second.Dialogs().find("main loop"), std::string::npos);
    for (const char* name : kOurLeftovers) EXPECT_TRUE(fs::exists(suite / name)) << name;

    // Asked for read-only, one runs beside the holder.
    Ov reader(root.Path(), "reader", suite);
    ASSERT_TRUE(reader.Start({"--read-only"}));
    EXPECT_TRUE(reader.WaitForMainLoop()) << reader.Dialogs() << reader.Err();
    EXPECT_EQ(reader.Stop(), 0) << reader.Err();

    // Killed outright, the holder leaves its lock file but not its lock.
    EXPECT_EQ(first.Stop(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(suite / "OVNODE1.LCK"));
    Ov next(root.Path(), "next", suite);
    ASSERT_TRUE(next.Start());
    EXPECT_TRUE(next.WaitForMainLoop()) << next.Dialogs() << next.Err();
    for (const char* name : kOurLeftovers) {
        EXPECT_FALSE(fs::exists(suite / name)) << name;
        EXPECT_NE(next.Err().find("ov: removed " + (suite / name).string()), std::string::npos)
            << next.Err();
    }
    for (const char* name : kNotOurs) EXPECT_EQ(ReadAll(suite / name), "someone else's") << name;
    EXPECT_EQ(next.Stop(), 0) << next.Err();
}

// Read-only, ov changes nothing in the suite: no save at the end, no folder or file
// made, no lock file, no leftovers removed; host mode, which the record starts,
// is refused with a box that says why.
TEST(OvSuiteReadOnly, ChangesNothingAndSaysWhyHostModeWillNotStart) {
    ov::test::TempDir root("ov-suite-read-only-");
    const fs::path suite = fs::path(root.Path()) / "suite";
    MakeSuite(suite, [](ov::config::ParameterRecord& r) { r.SetByte(fld::kHostAtStartup, 1); });
    std::ofstream(suite / "OV.PRM.tmpAbC123") << "half a save";
    const auto before = Snapshot(suite);

    Ov reader(root.Path(), "reader", suite);
    ASSERT_TRUE(reader.Start({"--read-only"}));
    ASSERT_TRUE(reader.WaitForMainLoop()) << reader.Dialogs() << reader.Err();
    EXPECT_TRUE(WaitFor(
        [&] {
            return reader.Dialogs().find(
                       "QMessageBox\t\tHost mode\tHost mode would change the "
                       "suite, and the suite is open read-only") != std::string::npos;
        },
        std::chrono::seconds(20)))
        << reader.Dialogs();
    EXPECT_EQ(reader.Stop(), 0) << reader.Err();
    EXPECT_EQ(Snapshot(suite), before);

    // A suite that does not exist is not made.
    Ov nowhere(root.Path(), "nowhere", fs::path(root.Path()) / "missing");
    ASSERT_TRUE(nowhere.Start({"--read-only"}));
    EXPECT_EQ(nowhere.WaitForEnd(std::chrono::seconds(30)), 18) << nowhere.Err();
    EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "missing"));
}

}  // namespace
