// ovmodem as other programs use it: commands over standard input and output and a
// pseudo-terminal, and a ZMODEM transfer by lrzsz across it and a telnet server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "common/temp_dir.h"
#include "modem_peers.h"

namespace ov::platform {
namespace {

using test::PeerProcess;

// The path holds a slash, so posix_spawnp runs exactly this program and doesn't search PATH.
const std::string kOvmodem = std::string(OV_BIN_DIR) + "/ovmodem";

// Reads fd until text arrived or timeoutMs passed; everything read.
std::string ReadUntil(int fd, const std::string& text, int timeoutMs = 5000) {
    // All that has arrived is searched each time, so a text split over two reads is still found.
    // Bytes read beyond the text are returned too and aren't kept for the next call.
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Short waits keep the deadline checked while the descriptor is silent.
        if (::poll(&p, 1, 50) <= 0) continue;
        char b[4096];
        ssize_t n = ::read(fd, b, sizeof b);
        if (n <= 0) break;
        got.append(b, static_cast<size_t>(n));
    }
    return got;
}

void WriteText(int fd, const std::string& text) {
    // The texts are short enough for one write to take them whole. As in any void helper, a failed
    // ASSERT ends the helper and not the test.
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

struct StdioCase {
    const char* name;
    const char* typed;
    const char* response;
};

class OvmodemStdioTest : public ::testing::TestWithParam<StdioCase> {};

TEST_P(OvmodemStdioTest, AnswersCommands) {
    const StdioCase& c = GetParam();
    PeerProcess modem({kOvmodem, "--stdio"});
    ASSERT_TRUE(modem.Running());
    // Echo is still on while ATE0 itself is typed, so its own characters come back before its OK.
    // What follows isn't echoed, and the rows list responses alone.
    WriteText(modem.In(), std::string("ATE0\r") + c.typed);
    std::string want = std::string("ATE0\r\r\nOK\r\n") + c.response;
    std::string got = ReadUntil(modem.Out(), want, 3000);
    EXPECT_EQ(got, want);
    // Has to come before Wait, which has no time limit: the modem would go on waiting for input.
    modem.CloseInput();
    EXPECT_EQ(modem.Wait(), 0);  // end of input ends the program
}

// Numeric shows the switch taking effect at once: ATV0 is already answered with "0\r", without the
// leading CR LF, and the unknown ATJ then gives "4\r". Register sets and queries S12 in one
// command line and gets three digits, "025", with a single OK for the whole line. Unlisted dials
// without a port map, so there is no entry to turn the number into an address.
const StdioCase kStdioCases[] = {
    {.name = "Attention", .typed = "AT\r", .response = "\r\nOK\r\n"},
    {.name = "Chain", .typed = "AT&C1&D2Q0&K3X4V1\r", .response = "\r\nOK\r\n"},
    {.name = "Unknown", .typed = "ATJ1\r", .response = "\r\nERROR\r\n"},
    {.name = "Register", .typed = "ATS12=25S12?\r", .response = "\r\n025\r\n\r\nOK\r\n"},
    {.name = "Numeric", .typed = "ATV0\rATJ\r", .response = "0\r4\r"},
    {.name = "Identity", .typed = "ATI3\r", .response = "\r\nOrvane network modem\r\n\r\nOK\r\n"},
    {.name = "Unlisted", .typed = "ATDT555-0000\r", .response = "\r\nNO DIALTONE\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Commands, OvmodemStdioTest, ::testing::ValuesIn(kStdioCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OvmodemTest, ServesAPseudoTerminal) {
    PeerProcess modem({kOvmodem, "--pty"});
    std::string name = modem.ReadLine();
    ASSERT_EQ(name.rfind("/dev/pts/", 0), 0u) << name;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Raw mode has to be set before anything is typed. With the default settings the terminal
    // would turn each CR it delivers into LF, hold text back until a line is complete, and echo
    // the modem's answers back to it as input.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    WriteText(fd, "ATE0\rATS0?\r");
    EXPECT_EQ(ReadUntil(fd, "\r\n000\r\n\r\nOK\r\n"), "ATE0\r\r\nOK\r\n\r\n000\r\n\r\nOK\r\n");
    ::close(fd);
}

TEST(OvmodemTest, ServesASerialDevice) {
    // A pseudo-terminal stands in for the serial port: ovmodem opens its slave as the
    // device, the test is the DTE on the master.
    int master = -1, slave = -1;
    // openpty takes no length for the name, so the buffer has to be roomy enough on its own.
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // On Linux, attributes set through the master apply to the slave's line settings. They are in
    // place before the modem starts, so the terminal adds no echo to the modem's own.
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    // The test keeps its slave descriptor open too: on Linux a master whose slave is closed
    // everywhere reads EIO, and ReadUntil would stop before the modem had opened the device.
    PeerProcess modem({kOvmodem, "--device", name});
    WriteText(master, "ATE0\rATI3\r");
    EXPECT_EQ(ReadUntil(master, "network modem\r\n\r\nOK\r\n"),
              "ATE0\r\r\nOK\r\n\r\nOrvane network modem\r\n\r\nOK\r\n");
    ::close(master);
    ::close(slave);
}

TEST(OvmodemTest, DialsThroughTheDialTableOfAPortMap) {
    PeerProcess peer({OV_TELNET_PEER, "--echo"});
    std::string port = peer.ReadLine();
    ov::test::TempDir dir;
    dir.Write("PORTS.INI", "COM1=modem\nDIAL 555-1234=127.0.0.1:" + port + "\n");
    PeerProcess modem({kOvmodem, "--stdio", "--ports", dir / "PORTS.INI"});
    // Dialled with spaces though the map writes a hyphen: the two spellings have to match the same
    // entry.
    WriteText(modem.In(), "ATE0DT 555 1234\r");
    EXPECT_NE(ReadUntil(modem.Out(), "CONNECT").find("\r\nCONNECT 57600"), std::string::npos);
    // 0xFF is telnet's command byte and is doubled on the wire; it must come back from the echo as
    // a single byte.
    WriteText(modem.In(), "ping\xff");
    EXPECT_NE(ReadUntil(modem.Out(), "ping\xff").find("ping\xff"), std::string::npos);
}

TEST(OvmodemTest, AnswersOnItsListenPort) {
    int port = test::FreePort();
    PeerProcess modem({kOvmodem, "--stdio", "--listen", std::to_string(port)});
    WriteText(modem.In(), "ATE0\r");
    // Takes the echo and the OK out of the way, so that the exact comparison below starts at RING.
    ReadUntil(modem.Out(), "OK\r\n");
    int caller = -1;
    // Up to 100 tries, 20 ms apart, give the listener about two seconds to come up. Each try uses
    // a new socket, because one whose connect failed can't be relied on for another.
    for (int i = 0; i < 100 && caller < 0; ++i) {
        caller = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(caller);
            caller = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_GE(caller, 0);
    std::string got = ReadUntil(modem.Out(), "CONNECT 57600\r\n");
    // No answer command is typed: the modem goes from RING to CONNECT by itself.
    EXPECT_EQ(got, "\r\nRING\r\n\r\nCONNECT 57600\r\n");
    ::close(caller);
    EXPECT_NE(ReadUntil(modem.Out(), "NO CARRIER").find("NO CARRIER"), std::string::npos);
}

// Spawns argv with the given descriptors as its standard input and output.
pid_t SpawnOn(const std::vector<std::string>& argv, int in, int out, const std::string& cwd) {
    // The caller keeps its own copies of in and out and has to close them. Ends made by
    // PeerProcess are close-on-exec, so the program holds them only as descriptors 0 and 1, whose
    // copies dup2 makes without that flag.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The exit code of pid within timeoutMs, -1 otherwise (it is killed then).
int WaitWithin(pid_t pid, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    // With WNOHANG, 0 means the program is still running.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // Killed and then reaped, so that no zombie is left behind.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(OvmodemTest, CarriesAZmodemTransferOverTelnetIntact) {
    ov::test::TempDir send, receive;
    // Every byte value, runs of the ones telnet and ZMODEM escape, and noise.
    std::string data;
    // A fixed seed gives the same noise in each run. In all the file has 1024 + 6000 + 300000 =
    // 307024 bytes.
    std::mt19937 rng(9);
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 256; ++b) data += static_cast<char>(b);
    data += std::string(2000, '\xff') + std::string(2000, '\r') + std::string(2000, '\x18');
    for (int i = 0; i < 300000; ++i) data += static_cast<char>(rng() & 0xFF);
    send.Write("payload.bin", data);

    // The peer runs in the receiving directory and the command inherits it, so rz puts the file
    // there. The exec makes rz replace the shell, and its exit code becomes the command's.
    PeerProcess peer({OV_TELNET_PEER, "--exec", "exec rz -b -y -q"}, receive.Path());
    std::string port = peer.ReadLine();
    ASSERT_FALSE(port.empty());
    PeerProcess modem({kOvmodem, "--stdio"});
    WriteText(modem.In(), "ATE0DT127.0.0.1:" + port + "\r");
    ASSERT_NE(ReadUntil(modem.Out(), "CONNECT 57600\r\n").find("CONNECT 57600\r\n"),
              std::string::npos);
    // sz talks to the modem: its output is the modem's input and the other way round.
    int modemIn = modem.TakeIn();
    // PeerProcess no longer closes these ends. Once the test's copies are closed after the spawn,
    // sz alone holds them, and its exit is the end of input for the modem.
    int modemOut = modem.TakeOut();
    pid_t sz = SpawnOn({"sz", "-b", "-q", "payload.bin"}, modemOut, modemIn, send.Path());
    ::close(modemIn);
    ::close(modemOut);
    ASSERT_GT(sz, 0);
    EXPECT_EQ(WaitWithin(sz, 90000), 0);
    // The peer passes on the exit code of its command, so 0 means that rz finished well too.
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.Stderr(), "binary-in binary-out\n");
    std::string got = Slurp(receive / "payload.bin");
    EXPECT_EQ(got.size(), data.size());
    // A plain comparison, because EXPECT_EQ would print both binary strings on a mismatch.
    EXPECT_TRUE(got == data) << "the received file differs";
}

}  // namespace
}  // namespace ov::platform
