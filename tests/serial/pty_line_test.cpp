// The byte path through a real pseudo-terminal: the channel opens the slave side as
// COM1 through a port map, the test plays the remote end on the master side.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "common/temp_dir.h"
#include "config/parameter_record.h"
#include "serial/mapped_port.h"

namespace ov::serial::testing {
namespace {

using config::Prm;

// The fixture prepares the record, a temporary PORTS.INI and an open channel, so a test body only
// has to use m_master on one side and the channel's functions on the other. The helpers give up
// after a quiet second and return what they have, so lost bytes show up as a failed comparison and
// not as a hang.
class SerialPtyLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is shared beyond one test: LfAfterCrGoesOnTheLine sets kLfAfterCr and does
        // not take it back, so every set-up starts with Clear(). All fields must be in place
        // before LoadLineSettings below.
        config::ParameterRecord& prm = Prm();
        prm.Clear();
        prm.SetWord(fld::kCaptureHandle, -1);
        prm.SetWord(fld::kPortNumber, 0);
        prm.SetByte(fld::kBaudIndex, 8);
        prm.SetByte(fld::kDataBits, 8);
        prm.SetByte(fld::kLockBaud, 1);
        prm.SetByte(fld::kXonChar, 17);
        prm.SetByte(fld::kXoffChar, 19);

        char slave[256];
        // The name openpty fills in goes into the port map. The test also keeps m_slave open
        // itself, so the master does not report a hang-up merely because the channel has closed
        // its own descriptor.
        ASSERT_EQ(::openpty(&m_master, &m_slave, slave, nullptr, nullptr), 0);
        m_dir = m_temp.Path();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the map is read.
        std::ofstream(m_dir / "PORTS.INI") << "# test line\nCOM1=" << slave << "\n";
        SetPortMapFile((m_dir / "PORTS.INI").string());
        LoadLineSettings(Settings());
        // Port 0 is the COM1 entry, and Open is expected to return that number; the exec test
        // below gets 1 for COM2.
        ASSERT_EQ(Open(Settings()), 0);
        // poll() ignores a negative descriptor, so without this check a missing one would look
        // like a line that stays quiet.
        ASSERT_GE(PollDescriptor(), 0);
    }
    void TearDown() override {
        Close();
        ::close(m_master);
        ::close(m_slave);
    }

    // Everything the channel has for us, waiting on its descriptor between reads,
    // until want bytes came or the line stays quiet for a second.
    std::vector<uint8_t> ReceiveThroughChannel(size_t want) {
        std::vector<uint8_t> got;
        // Bounded: a descriptor that stays readable without bytes (a hang-up) must not
        // keep the loop going.
        for (int turns = 0; turns < 100000 && got.size() < want; ++turns) {
            // The count is asked before polling because bytes the channel has already taken in no
            // longer make the descriptor readable; polling first could wait out the second with
            // data at hand.
            if (ReceiveCount() == 0) {
                pollfd p{PollDescriptor(), POLLIN, 0};
                if (::poll(&p, 1, 1000) <= 0) break;
                if (ReceiveCount() == 0) continue;
            }
            got.push_back(static_cast<uint8_t>(ReadByte()));
        }
        return got;
    }

    std::vector<uint8_t> ReadMaster(size_t want) {
        std::vector<uint8_t> got;
        uint8_t buffer[512];
        // One read may return only part of what was sent, so reads are joined until enough came.
        // The last chunk is kept whole, so the result can be longer than want and an extra byte in
        // it fails the comparison.
        while (got.size() < want) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    static std::vector<uint8_t> AllBytes() {
        std::vector<uint8_t> bytes(256);
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
        return bytes;
    }

    ChannelState m_channel;
    // Must stay below m_channel, which it is given on construction; members are built in order of
    // declaration and destroyed in reverse.
    platform::ScopedInstall<ChannelState> m_installed{m_channel};
    int m_master = -1;
    int m_slave = -1;
    ov::test::TempDir m_temp{"ov-serial-pty-"};
    std::filesystem::path m_dir;
};

TEST_F(SerialPtyLineTest, EveryByteValueArrivesUnchanged) {
    // The values include CR, LF, 0x03 and the 17 and 19 set as XON and XOFF. A terminal in its
    // default mode would translate or act on some of these; here each must arrive as data.
    const std::vector<uint8_t> bytes = AllBytes();
    ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), 256);
    EXPECT_EQ(ReceiveThroughChannel(256), bytes);
    // The fan-out saw them too: the history holds the last 30 values.
    EXPECT_EQ(History().Length(), 30);
    EXPECT_EQ(LastReceivedChar(), 0xFF);
    // The last 30 of 256 values start at 256 - 30 = 226, which is 0xE2, so this sequence sits at
    // position 0.
    EXPECT_EQ(HistoryContains(std::string_view("\xE2\xE3\xE4", 3)), 0);
    EXPECT_EQ(Capture().Count(), 256u);
}

TEST_F(SerialPtyLineTest, EveryByteValueIsSentUnchanged) {
    const std::vector<uint8_t> bytes = AllBytes();
    SendBytes(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(ReadMaster(256), bytes);
}

TEST_F(SerialPtyLineTest, LfAfterCrGoesOnTheLine) {
    // Set after Open, so the option has to take effect on a line that is already running. Four
    // bytes are sent and five expected.
    Prm().SetWord(fld::kLfAfterCr, 1);
    SendBytes("ATZ\r");
    const std::vector<uint8_t> got = ReadMaster(5);
    EXPECT_EQ(std::string(got.begin(), got.end()), "ATZ\r\n");
}

TEST_F(SerialPtyLineTest, TerminalPollDeliversWhatTheRemoteSent) {
    std::string shown;
    SetTerminalDisplay(
        [&shown](const uint8_t* b, int n) { shown.append(reinterpret_cast<const char*>(b), n); });
    const std::string screen = "\x1b[2J\x1b[1;1HWelcome\r\nlogin: ";
    ASSERT_EQ(::write(m_master, screen.data(), screen.size()), static_cast<ssize_t>(screen.size()));
    // A single poll may deliver only part of the screen, so the loop runs until all of it was
    // shown or the line stays quiet.
    while (shown.size() < screen.size()) {
        pollfd p{PollDescriptor(), POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) break;
        PollTerminalReceive();
    }
    EXPECT_EQ(shown, screen);
    // The screen is 26 bytes long, so the 30-character history still holds all of it and the
    // prompt is found at 19.
    EXPECT_GE(HistoryContains("login: "), 0);
}

TEST_F(SerialPtyLineTest, LineRunsAtTheLockedRate) {
    EXPECT_EQ(CurrentRate(), 0xFF23);
    EXPECT_EQ(Settings().rateIndex, 8);
}

TEST(SerialExecLine, AProgramOnTheLineEchoesEveryByteValue) {
    ov::test::TempDir temp("ov-serial-exec-");
    const std::filesystem::path dir = temp.Path();
    std::ofstream(dir / "PORTS.INI") << "COM2=exec:cat\n";
    ChannelState channel;
    platform::ScopedInstall<ChannelState> installed(channel);
    SetPortMapFile((dir / "PORTS.INI").string());
    Prm().Clear();
    Prm().SetWord(fld::kCaptureHandle, -1);
    // The settings are given directly here, without LoadLineSettings; the leading 1 selects COM2.
    LineSettings settings{1, 4, 0, 8, 0, 0};
    ASSERT_EQ(Open(settings), 1);

    std::vector<uint8_t> sent(256);
    for (int i = 0; i < 256; ++i) sent[i] = static_cast<uint8_t>(i);
    SendBytes(sent.data(), 256);
    std::vector<uint8_t> echoed;
    for (int turns = 0; turns < 100000 && echoed.size() < sent.size(); ++turns) {
        if (ReceiveCount() == 0) {
            pollfd p{PollDescriptor(), POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            if (ReceiveCount() == 0) continue;
        }
        echoed.push_back(static_cast<uint8_t>(ReadByte()));
    }
    EXPECT_EQ(echoed, sent);
    Close();
}

TEST(SerialPortMap, UnmappedPortIsHardwareNotPresent) {
    ov::test::TempDir temp("ov-serial-map-");
    const std::filesystem::path dir = temp.Path();
    // An empty value and a path that does not exist both give kHardware, while a value of neither
    // known form gives kBadId. Ports count from 0, so COM3 is port 2.
    std::ofstream(dir / "PORTS.INI") << "COM1=\nCOM2=/nonexistent/ttyS9\nCOM3=bogus\n";
    ChannelState channel;
    platform::ScopedInstall<ChannelState> installed(channel);
    SetPortMapFile((dir / "PORTS.INI").string());
    platform::CommError error = platform::CommError::kNone;
    EXPECT_EQ(OpenMappedPort(0, error), nullptr);
    EXPECT_EQ(error, platform::CommError::kHardware);
    EXPECT_EQ(OpenMappedPort(1, error), nullptr);
    EXPECT_EQ(error, platform::CommError::kHardware);
    EXPECT_EQ(OpenMappedPort(2, error), nullptr);
    EXPECT_EQ(error, platform::CommError::kBadId);
}

}  // namespace
}  // namespace ov::serial::testing
