// The serial channel on COM1=modem: the port map names the network modem, commands
// typed go through the channel, and a telnet server answers the dial.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_dir.h"
#include "config/parameter_record.h"
#include "platform/installed.h"
#include "platform/modem_driver.h"
#include "platform/modem_peers.h"
#include "serial/channel_state.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"

namespace ov::serial {
namespace {

namespace fld = config::fld;
using config::Prm;

// Spells bytes as hex pairs for failure messages. The loop variable is unsigned because a negative
// char would be widened and print as eight digits, which do not fit the buffer of two digits, a
// space and the NUL.
std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

class ModemChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver is handed a function rather than a path, so it can ask for the port map after
        // SetPortMapFile has named it below. It must be registered before Open, which needs it for
        // COM1=modem.
        platform::RegisterNetworkModem([] { return PortMapFile(); });
        config::ParameterRecord& prm = Prm();
        prm.Clear();
        prm.SetWord(fld::kCaptureHandle, -1);
        prm.SetWord(fld::kPortNumber, 0);
        prm.SetByte(fld::kBaudIndex, 8);
        prm.SetByte(fld::kDataBits, 8);
        // Locks the rate to index 8, which is 115200; the CONNECT messages in both tests report
        // it.
        prm.SetByte(fld::kLockBaud, 1);
        prm.SetByte(fld::kXonChar, 17);
        prm.SetByte(fld::kXoffChar, 19);
        m_dir = m_temp.Path();
        m_listen = platform::test::FreePort();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed over.
        std::ofstream(m_dir / "PORTS.INI") << "COM1=modem\nLISTEN=127.0.0.1:" << m_listen << "\n";
        SetPortMapFile((m_dir / "PORTS.INI").string());
        // Copies the record into the channel's settings, so it has to follow the assignments above
        // and come before Open.
        LoadLineSettings(Settings());
        ASSERT_EQ(Open(Settings()), 0);
        ASSERT_GE(PollDescriptor(), 0);
    }
    void TearDown() override {
        // The channel is closed while its driver is still registered.
        Close();
        platform::RegisterModemDriver(nullptr);
    }

    // What the channel receives until text has come or timeoutMs passed, waiting on
    // its descriptor as the main loop does.
    std::string ReceiveUntil(const std::string& text, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            // Reads a byte at a time and stops as soon as the text is complete; later bytes stay
            // in the channel for the next call. The 20 ms limit on each wait lets the loop look
            // again at the clock and at the channel.
            if (ReceiveCount() == 0) {
                pollfd p{PollDescriptor(), POLLIN, 0};
                ::poll(&p, 1, 20);
                continue;
            }
            m_got += static_cast<char>(ReadByte());
        }
        std::string got;
        // Hands over what was collected and leaves m_got empty. After a timeout the partial text
        // is returned, so the caller's comparison shows what did arrive.
        got.swap(m_got);
        return got;
    }

    // Declared before m_installed, which is built from it, so it is also destroyed after it.
    ChannelState m_channel;
    platform::ScopedInstall<ChannelState> m_installed{m_channel};
    ov::test::TempDir m_temp{"ov-modem-channel-"};
    std::filesystem::path m_dir;
    int m_listen = 0;
    std::string m_got;
};

TEST_F(ModemChannelTest, TypedDialReachesATelnetServer) {
    platform::test::PeerProcess peer({OV_TELNET_PEER, "--echo"});
    // The peer prints the port it listens on as its first line; waiting for that line also makes
    // sure it is ready to be dialled.
    std::string port = peer.ReadLine();
    ASSERT_FALSE(port.empty());
    SendBytes("ATE0\r");
    EXPECT_EQ(ReceiveUntil("OK\r\n"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(CarrierPresent(), 0);
    SendBytes("ATDT 127.0.0.1:" + port + "\r");
    // The channel's rate is the locked 115200 of the record.
    EXPECT_EQ(ReceiveUntil("CONNECT 115200\r\n"), "\r\nCONNECT 115200\r\n");
    EXPECT_EQ(CarrierPresent(), kCarrierBit);

    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    SendBytes(reinterpret_cast<const uint8_t*>(all.data()), static_cast<int>(all.size()));
    std::string echoed = ReceiveUntil(all);
    // Compared as a plain condition so that a failure prints hex instead of 256 raw bytes.
    EXPECT_TRUE(echoed == all) << Hex(echoed);

    ::poll(nullptr, 0, 1100);
    // The 1100 ms of real time before this exceed the default guard of 1000 ms, and the modem
    // needs as long again after the last '+' before its OK.
    SendBytes("+++");
    // The escape is data for the far end too, and the server echoes it.
    EXPECT_EQ(ReceiveUntil("OK\r\n", 3000), "+++\r\nOK\r\n");
    SendBytes("ATH\r");
    EXPECT_EQ(ReceiveUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(CarrierPresent(), 0);
}

TEST_F(ModemChannelTest, ACallerRingsTheChannel) {
    // S0=2 makes the modem listen on the LISTEN address, yet leaves time to type ATA after the
    // first ring.
    SendBytes("ATE0S0=2\r");
    ReceiveUntil("OK\r\n");
    int caller = -1;
    {
        caller = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(m_listen));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    EXPECT_EQ(ReceiveUntil("RING\r\n"), "\r\nRING\r\n");
    // The ring's trailing edge shows once the first ring is over.
    bool rang = false;
    // Bounded at 200 x 20 ms = 4 seconds, so a ring that is not seen fails the test instead of
    // hanging it.
    for (int i = 0; i < 200 && !rang; ++i) {
        ::poll(nullptr, 0, 20);
        rang = RingSeen() != 0;
    }
    EXPECT_TRUE(rang);
    SendBytes("ATA\r");
    EXPECT_EQ(ReceiveUntil("CONNECT 115200\r\n"), "\r\nCONNECT 115200\r\n");
    EXPECT_EQ(CarrierPresent(), kCarrierBit);
    ::close(caller);
    // Closing the caller's socket is what ends the call; no command was typed.
    EXPECT_EQ(ReceiveUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(CarrierPresent(), 0);
}

}  // namespace
}  // namespace ov::serial
