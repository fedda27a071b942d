// The real ov binary, started the way a user starts it: in an empty directory, then
// ended with SIGTERM (and SIGINT), each while a start-up dialog waits for the user.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OvBinaryTest : public ::testing::TestWithParam<int> {};

TEST_P(OvBinaryTest, EndsInOrderOnASignalAndSavesTheRecord) {
    fs::path dir = fs::temp_directory_path() /
                   ("ov-binary-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = ov::platform::Spawn({OV_BIN_DIR "/ov"}, dir.string()).pid;
    ASSERT_GT(pid, 0);
    // The first start writes a default record (port -1), then asks for the port; the
    // record saved at the end has COM1 (0) chosen.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(fs::exists(dir / "OV.PRM") && fs::exists(dir / "PORTS.INI")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(dir / "OV.PRM"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, GetParam());
    EXPECT_EQ(ov::platform::WaitChild(pid), 0);
    std::string record = ReadAll(dir / "OV.PRM");
    ASSERT_EQ(record.size(), 45503u);
    EXPECT_EQ(record[410], 0);
    EXPECT_EQ(record[411], 0);
    EXPECT_EQ(fs::status(dir / "OV.PRM").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, OvBinaryTest, ::testing::Values(SIGTERM, SIGINT));

}  // namespace
