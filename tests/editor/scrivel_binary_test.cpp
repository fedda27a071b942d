// The real Scrivel binary, ended by a signal while a box about its file waits for an
// answer: it ends at once, as it would from its own Exit, instead of living on in the
// box's loop.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The end of pid within bound, or nothing (then it is killed).
std::optional<int> EndWithin(pid_t pid, std::chrono::seconds bound) {
    auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        if (std::optional<int> code = ov::platform::PollChild(pid)) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ov::platform::WaitChild(pid);
    return std::nullopt;
}

struct BoxCase {
    const char* name;
    int signal;
    void (*make)(const fs::path& file);
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

void TooLarge(const fs::path& file) {
    std::ofstream(file, std::ios::binary) << std::string((size_t{8} << 20) + 1, 'x');
}
void Directory(const fs::path& file) { fs::create_directory(file); }

class ScrivelBinary : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ScrivelBinary, ASignalEndsItWhileABoxIsOpen) {
    ov::test::TempDir dir("scrivel-binary-");
    const fs::path file = fs::path(dir.Path()) / "BIG.TXT";
    GetParam().make(file);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = ov::platform::Spawn({OV_BIN_DIR "/Scrivel", file.string()}, dir.Path()).pid;
    ASSERT_GT(pid, 0);
    // Long enough for the box to be up; a signal before it is handled the same way.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_FALSE(ov::platform::PollChild(pid)) << "Scrivel ended before the signal";
    ::kill(pid, GetParam().signal);
    EXPECT_EQ(EndWithin(pid, std::chrono::seconds(10)), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrivelBinary,
                         ::testing::Values(BoxCase{"TooLargeTerm", SIGTERM, TooLarge},
                                           BoxCase{"TooLargeInt", SIGINT, TooLarge},
                                           BoxCase{"NotAbleToOpenHup", SIGHUP, Directory}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
