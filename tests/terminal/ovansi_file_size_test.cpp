// ovansi under a file-size limit its cell dump does not fit: the write fails and the
// program says so (exit 1) instead of being killed by SIGXFSZ, and leaves no file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_dir.h"
#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;

TEST(TerminalOvansiLimits, ACellDumpOverTheFileSizeLimitFailsCleanly) {
    ov::test::TempDir dir("ovansi-fsize-");
    std::ofstream(dir / "in.ans", std::ios::binary) << "\x1B[1;33mHello\x1B[0m\r\n";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = ov::platform::Spawn({"prlimit", "--fsize=1000", "--", OV_BIN_DIR "/ovansi",
                                     "--cells", dir / "out.cells", dir / "in.ans"})
                    .pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ov::platform::WaitChild(pid), 1);
    std::string names;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        names += e.path().filename().string() + " ";
    EXPECT_EQ(names, "in.ans ");
}

}  // namespace
