// The transfer commands on an exec: port: command 601 opens the dialog and starts the
// transfer, the loop's steps carry it through, and at the end the dialog closes, the
// run state clears and command 600 reaches the window. A download from sz; uploads
// to rz behind a line that corrupts one byte in 10,000 both ways, with several seeds.

#include <gtest/gtest.h>

#include <poll.h>
#include <chrono>

#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <map>

#include "config/parameter_record.h"
#include "platform/installed.h"
#include "serial/channel_state.h"
#include "serial/line_settings.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"
#include "transfer/ui/transfer_commands.h"
#include "transfer_test_support.h"

namespace ov::transfer::ui {
namespace {

namespace fld = config::fld;

QApplication& App() {
    static int argc = 1;
    static char name[] = "transfer_commands_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The window's side of the commands: its command table, the run state, the folders;
// the port maps COM1 to a command run in the scratch folder.
class TransferDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "src");
        std::filesystem::create_directories(m_dir / "dl");
        config::ParameterRecord& prm = config::Prm();
        prm.Clear();
        prm.SetWord(fld::kCaptureHandle, -1);
        prm.SetByte(fld::kBaudIndex, 8);
        prm.SetByte(fld::kDataBits, 8);
        prm.SetByte(fld::kLockBaud, 1);
    }
    void TearDown() override { serial::Close(); }

    void OpenPort(const std::string& command) {
        std::ofstream(m_dir / "PORTS.INI") << "COM1=exec:" << command << "\n";
        serial::SetPortMapFile(m_dir / "PORTS.INI");
        serial::LoadLineSettings(serial::Settings());
        ASSERT_EQ(serial::Open(serial::Settings()), 0);
    }

    // Command 601 with the choice made; the loop's steps until the dialog closes.
    void RunDialog(Direction direction, const std::string& file, const char* title) {
        m_ran.clear();
        EXPECT_TRUE(m_commands.count(kCmdReceiveFile) && m_commands.count(kCmdSendFile));
        m_transfers.SetChoice(direction, 1, file);
        m_commands[kCmdTransferDialog]();
        ASSERT_NE(m_transfers.Dialog(), nullptr);
        EXPECT_TRUE(m_active);
        EXPECT_EQ(m_transfers.Dialog()->windowTitle(), title);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_transfers.Dialog() && std::chrono::steady_clock::now() < end) {
            m_transfers.Step();
            if (!m_transfers.HasWork()) {
                pollfd p{serial::PollDescriptor(), POLLIN, 0};
                ::poll(&p, 1, 10);
            }
        }
        EXPECT_EQ(m_transfers.Dialog(), nullptr);
        EXPECT_FALSE(m_active);
        EXPECT_EQ(m_ran, std::vector<int>{kCmdBackgroundRestore});
    }

    QApplication& m_app = App();  // first: the window below needs it
    serial::ChannelState m_channel;
    platform::ScopedInstall<serial::ChannelState> m_installed{m_channel};
    test::ScratchDir m_scratch;
    std::filesystem::path m_dir = m_scratch.Path();
    std::map<int, std::function<void()>> m_commands;
    std::vector<int> m_ran;
    bool m_active = false;
    QWidget m_window;
    TransferCommands m_transfers{
        &m_window,
        TransferWiring{[this](int id, std::function<void()> f) { m_commands[id] = std::move(f); },
                       [this](int id) {
                           m_ran.push_back(id);
                           if (m_commands.count(id)) m_commands[id]();
                       },
                       [this](bool on) { m_active = on; }, [this] { return m_dir / "dl"; },
                       [this] { return m_dir / "src"; }, [this] { return m_dir / "recv.log"; }}};
};

TEST_F(TransferDialogTest, DownloadThroughTheDialog) {
    if (test::FindProgram("sz").empty()) GTEST_SKIP() << "lrzsz is not installed";
    auto bytes = test::RandomBytes(60000, 11);
    test::WriteBytes(m_dir / "src/get.zip", bytes);
    OpenPort("cd '" + (m_dir / "src").string() + "' && exec sz -q get.zip");
    RunDialog(Direction::kReceive, "", "Zmodem Recv");
    EXPECT_EQ(test::ReadBytes(m_dir / "dl/get.zip"), bytes);
    auto log = test::ReadBytes(m_dir / "recv.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find("FILENAME: GET.ZIP"), std::string::npos);
}

// Uploads of 300,000 bytes to rz behind the damaged line, with four seeds: each
// arrives whole, and the line carries less than 1.8 times the files both ways in all
// (sz sends rz 2.6 times the file on the median on such a line).
TEST_F(TransferDialogTest, UploadsReachRzWholeThroughANoisyLine) {
    if (test::FindProgram("rz").empty()) GTEST_SKIP() << "lrzsz is not installed";
    constexpr size_t kSize = 300000;
    constexpr uint32_t kSeeds = 4;
    unsigned long long wire = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto bytes = test::RandomBytes(kSize, seed);
        test::WriteBytes(m_dir / "src/up.bin", bytes);
        std::filesystem::remove_all(m_dir / "dst");
        std::filesystem::create_directories(m_dir / "dst");
        const std::string counts = m_dir / ("counts" + std::to_string(seed));
        OpenPort("cd '" + (m_dir / "dst").string() + "' && exec '" OV_CORRUPTING_LINE "' 1e-4 " +
                 std::to_string(seed) + " '" + counts + "' rz -q");
        RunDialog(Direction::kSend, m_dir / "src/up.bin", "Zmodem Send");
        EXPECT_TRUE(m_transfers.Transfer().LastSucceeded());
        // rz ends after its last answer, and then the line's end writes the counts (rz
        // may wait for a lost "OO" for up to half a minute).
        for (int i = 0; i < 2000 && !std::filesystem::exists(counts); ++i) ::poll(nullptr, 0, 20);
        serial::Close();
        EXPECT_TRUE(test::ReadBytes(m_dir / "dst/up.bin") == bytes);
        unsigned long long to = 0, back = 0;
        std::ifstream(counts) >> to >> back;
        EXPECT_GT(to, kSize);
        wire += to + back;
    }
    EXPECT_LT(static_cast<double>(wire), 1.8 * kSeeds * kSize) << wire << " bytes in all";
}

}  // namespace
}  // namespace ov::transfer::ui
