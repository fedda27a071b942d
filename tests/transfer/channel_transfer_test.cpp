// ZMODEM through the program's serial channel with lrzsz on the other end: the port
// map's exec: entry runs sz or rz on a pseudo-terminal, and the transfer runs one
// engine step per turn as the main loop drives it. A download lands in the download
// directory and in recv.log; an upload reaches rz.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "config/parameter_record.h"
#include "platform/installed.h"
#include "serial/channel_state.h"
#include "serial/line_settings.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"
#include "transfer/line/channel_transfer.h"
#include "transfer_test_support.h"

namespace ov::transfer {
namespace {

namespace fld = config::fld;
using test::ReadBytes;

Millis Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class ChannelTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::FindProgram("sz").empty()) GTEST_SKIP() << "lrzsz is not installed";
        config::ParameterRecord& prm = config::Prm();
        prm.Clear();
        prm.SetWord(fld::kCaptureHandle, -1);
        prm.SetWord(fld::kPortNumber, 0);
        prm.SetByte(fld::kBaudIndex, 8);
        prm.SetByte(fld::kDataBits, 8);
        prm.SetByte(fld::kLockBaud, 1);
        std::filesystem::create_directories(m_dir / "src");
        std::filesystem::create_directories(m_dir / "dst");
    }
    void TearDown() override { serial::Close(); }

    void OpenPeer(const std::string& command) {
        std::ofstream(m_dir / "PORTS.INI") << "COM1=exec:" << command << "\n";
        serial::SetPortMapFile(m_dir / "PORTS.INI");
        serial::LoadLineSettings(serial::Settings());
        ASSERT_EQ(serial::Open(serial::Settings()), 0);
    }

    // The main loop's part: a step per turn, waiting on the line when idle.
    void RunToEnd(ChannelTransfer& transfer) {
        Millis end = Now() + 60000;
        while (transfer.Active() && Now() < end) {
            transfer.Step(Now());
            if (!transfer.HasWork()) {
                pollfd p{serial::PollDescriptor(), POLLIN, 0};
                ::poll(&p, 1, 20);
            }
        }
        EXPECT_FALSE(transfer.Active());
    }

    serial::ChannelState m_channel;
    platform::ScopedInstall<serial::ChannelState> m_installed{m_channel};
    test::ScratchDir m_scratch;
    std::filesystem::path m_dir = m_scratch.Path();
};

TEST_F(ChannelTransferTest, DownloadLandsInTheDirectoryAndTheLog) {
    auto bytes = test::RandomBytes(200000, 9);
    test::WriteBytes(m_dir / "src/dl.bin", bytes);
    OpenPeer("cd '" + (m_dir / "src").string() + "' && exec sz -q dl.bin");
    ChannelTransfer transfer;
    ASSERT_TRUE(transfer.StartReceive(1, m_dir / "dst", m_dir / "recv.log", Now()));
    RunToEnd(transfer);
    EXPECT_TRUE(transfer.LastSucceeded());
    EXPECT_EQ(ReadBytes(m_dir / "dst/dl.bin"), bytes);
    auto log = ReadBytes(m_dir / "recv.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find("\r\nFILENAME: DL.BIN\r\nFILESIZE: 200000 "),
              std::string::npos);
}

TEST_F(ChannelTransferTest, UploadReachesRz) {
    auto bytes = test::RandomBytes(150000, 10);
    test::WriteBytes(m_dir / "src/up.bin", bytes);
    OpenPeer("cd '" + (m_dir / "dst").string() + "' && exec rz -q");
    ChannelTransfer transfer;
    ASSERT_TRUE(transfer.StartSend(1, {m_dir / "src/up.bin"}, Now()));
    RunToEnd(transfer);
    EXPECT_TRUE(transfer.LastSucceeded());
    // rz closes the file before it answers ZEOF; give it a moment to go.
    for (int i = 0; i < 100 && ReadBytes(m_dir / "dst/up.bin") != bytes; ++i) {
        ::poll(nullptr, 0, 20);
    }
    EXPECT_EQ(ReadBytes(m_dir / "dst/up.bin"), bytes);
}

TEST_F(ChannelTransferTest, ProtocolsWithoutEngineDoNotStart) {
    ChannelTransfer transfer;
    EXPECT_FALSE(transfer.StartReceive(5, m_dir / "dst", m_dir / "recv.log", Now()));
    EXPECT_FALSE(transfer.StartSend(0, {"x"}, Now()));
    EXPECT_FALSE(transfer.Active());
}

}  // namespace
}  // namespace ov::transfer
