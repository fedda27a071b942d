// The network modem driver against real peers on 127.0.0.1: a libtelnet server, socat
// as a raw server and as a flood, callers on plain sockets.

#include "platform/modem_driver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <netdb.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "modem_peers.h"

namespace ov::platform {
namespace {

using test::DriverLine;
using test::FreePort;
using test::PeerProcess;

// Gives 256 bytes per repeat and ten more, so 8 repeats make 2058 bytes.
std::string AllBytes(int repeat) {
    std::string s;
    for (int r = 0; r < repeat; ++r)
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    // The sequences telnet treats specially: CR NUL, CR LF, doubled IAC, IAC commands.
    s += std::string("\r\0\r\n\xff\xff\xff\xfb\x01\r", 10);
    return s;
}

// A socat server on a free port, up and accepting (fork: each connection its own).
std::unique_ptr<PeerProcess> SocatServer(const std::string& what, int& port) {
    // Tries to connect up to 200 times, 10 ms apart, and returns after about two seconds at the
    // latest even if no try succeeded. Each try is a real connection that socat serves; without
    // fork the successful one would use up the server. The caller has to keep the returned
    // pointer, since the process ends with it.
    port = FreePort();
    auto p = std::make_unique<PeerProcess>(std::vector<std::string>{
        "socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", what});
    for (int i = 0; i < 200; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return p;
}

// The resident size of this process.
long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Returns a connected socket that the caller must close, or -1 when refused. The kernel completes
// a loopback connection for a listening port by itself, so this can succeed before the driver has
// looked at the caller.
int ConnectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a socket receives within ms.
std::string ReceiveFor(int fd, int ms) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // Waiting in slices of 20 ms lets the loop notice its deadline. A closed or failed socket
        // ends it sooner, with whatever has arrived by then.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char b[4096];
        ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
        if (n <= 0) break;
        got.append(b, static_cast<size_t>(n));
    }
    return got;
}

// Whether the modem closes fd within ms, the modem's line being served meanwhile.
bool ClosedByModem(int fd, test::DriverLine& line, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        line.Collect(20);
        char c;
        // A result of 0 means an orderly close, while -1 usually means nothing has come yet.
        // Peeking leaves a waiting byte in place, where it would hide a close behind it, so this
        // suits a connection on which the modem sends nothing.
        ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        if (n == 0) return true;
    }
    return false;
}

class ModemDriverTest : public ::testing::Test {
protected:
    void SetUp() override { Open({}); }
    // Opens the driver, sets the rate that the CONNECT messages will report and turns the command
    // echo off, so that later checks see only the modem's replies. It is separate from SetUp so
    // that a derived fixture can pass its own configuration.
    void Open(NetworkModemConfig config) {
        CommError error = CommError::kNone;
        m_driver = OpenNetworkModem(config, error);
        ASSERT_NE(m_driver, nullptr);
        DeviceControl dc;
        dc.baudRate = 57600;
        ASSERT_EQ(m_driver->SetState(dc), CommError::kNone);
        m_line = std::make_unique<DriverLine>(*m_driver);
        m_line->Send("ATE0\r");
        ASSERT_TRUE(m_line->WaitFor("OK\r\n"));
    }
    bool Carrier() { return (m_driver->ModemStatus() & kMsrCarrier) != 0; }
    // Three escape characters inside guard times of silence.
    void Escape() {
        // Only listening for 1100 ms makes the silence before the escape. The 3000 ms allowed for
        // OK cover the silence that must follow it.
        m_line->Collect(1100);
        m_line->Send("+++");
        ASSERT_TRUE(m_line->WaitFor("\r\nOK\r\n", 3000));
    }
    std::string ReceiveExactly(size_t n, int timeoutMs = 10000) {
        // Waits for n bytes or the timeout and returns all that is there, so callers compare the
        // length or contents themselves. The buffer is emptied for the next check.
        m_line->Await(n, timeoutMs);
        std::string got = m_line->Got();
        m_line->Got().clear();
        return got;
    }

    // The line is built on the driver. Members are destroyed in reverse order, so the line goes
    // first and this order must stay.
    std::unique_ptr<SerialDriver> m_driver;
    std::unique_ptr<DriverLine> m_line;
};

TEST_F(ModemDriverTest, TelnetCarriesEveryByteBothWaysInBinaryMode) {
    PeerProcess peer({OV_TELNET_PEER, "--echo"});
    // The peer picks its own port and prints it as its first line, so reading it also waits until
    // the peer has started.
    std::string port = peer.ReadLine();
    ASSERT_FALSE(port.empty());
    m_line->Send("ATDT 127.0.0.1:" + port + "\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    EXPECT_TRUE(Carrier());
    m_line->Collect(200);  // negotiation settles
    // Option requests and replies belong to the driver and must not reach the terminal side as
    // data.
    EXPECT_EQ(m_line->Got(), "");
    const std::string all = AllBytes(8);
    m_line->Send(all);
    std::string back = ReceiveExactly(all.size());
    EXPECT_EQ(back.size(), all.size());
    // A plain comparison keeps two kilobytes of binary data out of the failure message.
    EXPECT_TRUE(back == all) << "the echo differs";
    Escape();
    m_line->Send("ATH0\r");
    ASSERT_TRUE(m_line->WaitFor("OK\r\n"));
    EXPECT_FALSE(Carrier());
    // The peer has to finish before its report is read. The report confirms that binary mode was
    // agreed in both directions.
    peer.Wait();
    EXPECT_EQ(peer.Stderr(), "binary-in binary-out\n");
}

TEST_F(ModemDriverTest, AFarEndThatNeverNegotiatesGetsRawBytes) {
    int port = 0;
    // cat returns its input unchanged and knows nothing of telnet, so bytes such as 0xFF must come
    // back as they were sent.
    auto server = SocatServer("EXEC:cat", port);
    m_line->Send("ATDT127.0.0.1:" + std::to_string(port) + "\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    const std::string all = AllBytes(4);
    m_line->Send(all);
    std::string back = ReceiveExactly(all.size());
    EXPECT_TRUE(back == all) << "raw echo differs, " << back.size() << " bytes";
}

TEST_F(ModemDriverTest, AClosedPortAnswersNoCarrierAtOnce) {
    // The port was free a moment ago and nobody listens on it, so the connection is refused and
    // the answer need not wait for a dial timeout.
    m_line->Send("ATDT127.0.0.1:" + std::to_string(FreePort()) + "\r");
    EXPECT_TRUE(m_line->WaitFor("\r\nNO CARRIER\r\n", 3000));
    m_line->Send("AT\r");
    EXPECT_TRUE(m_line->WaitFor("\r\nOK\r\n"));
}

TEST_F(ModemDriverTest, ANameThatDoesNotResolveAnswersNoCarrier) {
    // S7=10 limits the wait for a carrier to ten seconds, and the 12000 ms below outlast it. The
    // .invalid domain is reserved and never resolves.
    m_line->Send("ATS7=10DT no-such-host.invalid\r");
    EXPECT_TRUE(m_line->WaitFor("\r\nNO CARRIER\r\n", 12000));
    m_line->Send("AT\r");
    EXPECT_TRUE(m_line->WaitFor("\r\nOK\r\n"));
}

// The threads of this process.
int ThreadCount() {
    int threads = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
        std::fclose(f);
    }
    return threads;
}

// A resolver that never answers (a dead name server): each dial of a name is abandoned
// by a key. However many are abandoned, only a few lookups run at once, the modem keeps
// answering, and once the resolver answers the threads are gone.
TEST_F(ModemDriverTest, AbandonedDialsOfAHungResolverLeaveNoThreadsBehind) {
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        int running = 0, most = 0, calls = 0;
    };
    auto gate = std::make_shared<Gate>();
    NetworkModemConfig config;
    config.lookup = [gate](const char*, const char*, const addrinfo*, addrinfo**) {
        std::unique_lock<std::mutex> lock(gate->m);
        ++gate->calls;
        gate->most = std::max(gate->most, ++gate->running);
        gate->cv.wait(lock, [&] { return gate->open; });
        --gate->running;
        return EAI_AGAIN;
    };
    const int before = ThreadCount();
    Open(config);
    for (int i = 0; i < 300; ++i) {
        m_line->Send("ATDT slow-" + std::to_string(i) + ".example:23\r");
        m_line->Send(" ");  // a key abandons the dial
        ASSERT_TRUE(m_line->WaitFor("NO CARRIER\r\n")) << "dial " << i;
    }
    EXPECT_LE(ThreadCount() - before, 4 + 1);
    m_line->Send("AT\r");
    EXPECT_TRUE(m_line->WaitFor("OK\r\n"));
    {
        std::lock_guard<std::mutex> lock(gate->m);
        EXPECT_LE(gate->most, 4);
        EXPECT_LT(gate->calls, 300) << "abandoned dials were still looked up";
        gate->open = true;
    }
    gate->cv.notify_all();
    // A dial after the resolver came back is looked up and answered.
    m_line->Send("ATDT slow-last.example:23\r");
    EXPECT_TRUE(m_line->WaitFor("NO CARRIER\r\n"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() > before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(ThreadCount(), before);
}

TEST_F(ModemDriverTest, AFloodingRemoteStillLetsTheEscapeAndHangUpThrough) {
    int port = 0;
    auto server = SocatServer("EXEC:cat /dev/zero", port);
    m_line->Send("ATDT127.0.0.1:" + std::to_string(port) + "\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    m_line->KeepOnly(65536);
    m_line->ReadAtMost(1024);
    m_line->Collect(300);
    const long before = ResidentBytes();
    m_line->Collect(1500);
    // The modem holds a bounded queue whatever the far end sends: what it takes from
    // the socket waits there until the terminal side has read it.
    EXPECT_LT(ResidentBytes() - before, 64L << 20) << "after " << m_line->Total() << " bytes";
    EXPECT_GT(m_line->Total(), 1000000u);
    Escape();
    m_line->Send("ATH\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nOK\r\n"));
    m_line->Got().clear();
    m_line->Send("ATI\r");
    ASSERT_TRUE(m_line->WaitFor("OK\r\n"));
    EXPECT_EQ(m_line->Got(), "");
    EXPECT_FALSE(Carrier());
}

// A telnet server that floods option negotiation and never reads what we answer: the
// replies wait within a bounded queue (the socket holds the rest back), and the escape
// and the hang-up still work.
TEST_F(ModemDriverTest, AFarEndFloodingNegotiationThatNeverReadsHoldsABoundedQueue) {
    int listener = -1;
    const int port = test::FreePort(listener);
    ASSERT_GT(port, 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::atomic<int> served{-1};
    std::thread server([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        served = fd;
        // Each terminal-type request and each turn of the window-size option asks for
        // an answer.
        std::string flood("\xff\xfd\x18", 3);
        for (int i = 0; i < 2048; ++i)
            flood += std::string("\xff\xfa\x18\x01\xff\xf0\xff\xfd\x1f\xff\xfe\x1f", 12);
        while (fd >= 0 && ::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL) > 0) {}
    });
    m_line->Send("ATDT127.0.0.1:" + std::to_string(port) + "\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    m_line->Collect(300);
    const long before = ResidentBytes();
    m_line->Collect(1500);
    EXPECT_LT(m_driver->Status().transmitCount, 1 << 20);
    EXPECT_LT(ResidentBytes() - before, 64L << 20);
    Escape();
    m_line->Send("ATH\r");
    EXPECT_TRUE(m_line->WaitFor("\r\nOK\r\n"));
    EXPECT_FALSE(Carrier());
    if (served >= 0) ::shutdown(served, SHUT_RDWR);
    server.join();
    if (served >= 0) ::close(served);
    ::close(listener);
}

TEST_F(ModemDriverTest, TheFarEndLeavingInCommandStateGivesNoCarrier) {
    // Held by pointer so that the test can end the far end in the middle of the call.
    auto peer = std::make_unique<PeerProcess>(std::vector<std::string>{OV_TELNET_PEER, "--echo"});
    std::string port = peer->ReadLine();
    m_line->Send("ATDT127.0.0.1:" + port + "\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    Escape();
    m_line->Send("ATS7?");  // half a command when the far end goes
    peer.reset();
    EXPECT_TRUE(m_line->WaitFor("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(Carrier());
    // The leading CR finishes whatever is left of the half command, so that AT starts on a fresh
    // line.
    m_line->Send("\rAT\r");
    EXPECT_TRUE(m_line->WaitFor("\r\nOK\r\n"));
}

TEST_F(ModemDriverTest, DtrDropHangsUp) {
    PeerProcess peer({OV_TELNET_PEER, "--echo"});
    std::string port = peer.ReadLine();
    // &D2 makes the loss of DTR hang up the call. The dial command follows on the same line.
    m_line->Send("AT&D2DT127.0.0.1:" + port + "\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    EXPECT_TRUE(Carrier());
    m_driver->SetDtr(false);
    EXPECT_TRUE(m_line->WaitFor("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(Carrier());
    EXPECT_EQ(peer.Wait(), 0);  // it saw the connection close
}

TEST_F(ModemDriverTest, AFarEndThatStopsReadingStillLetsTheEscapeThrough) {
    // A listener that never accepts: the kernel completes the connection and buffers
    // until the window is full, then nothing moves.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is left at 0, so the system chooses one, and getsockname then reads it back for the
    // dial string.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_line->Send("ATDTraw:127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    // Fill until nothing has been taken for longer than the guard time.
    const std::string block(65536, 'x');
    // Holds the time of the last write that took any bytes.
    auto refusedSince = std::chrono::steady_clock::now();
    bool stuck = false;
    // The count is only a stop for a far end that never fills up; the assertion after the loop
    // reports that case.
    for (int i = 0; i < 20000 && !stuck; ++i) {
        int n = m_driver->Write(reinterpret_cast<const uint8_t*>(block.data()),
                                static_cast<int>(block.size()));
        if (n > 0) refusedSince = std::chrono::steady_clock::now();
        // While bytes still move, the loop goes straight on. Once they are refused, it waits 20 ms
        // a turn instead of spinning.
        m_line->Collect(n > 0 ? 0 : 20);
        stuck = std::chrono::steady_clock::now() - refusedSince > std::chrono::milliseconds(1200);
    }
    ASSERT_TRUE(stuck) << "the far end never filled up";
    // The 1200 ms without an accepted byte already served as the silence before the escape, so
    // Escape with its own wait is not needed.
    m_line->Send("+++");
    ASSERT_TRUE(m_line->WaitFor("\r\nOK\r\n", 3000));
    m_line->Send("ATH\r");
    EXPECT_TRUE(m_line->WaitFor("\r\nOK\r\n"));
    EXPECT_FALSE(Carrier());
    ::close(listener);
}

// Opens the modem with a listen address, so the tests can play the caller. The port is chosen
// first because the configuration needs it when the driver opens.
class ModemAnswerTest : public ModemDriverTest {
protected:
    void SetUp() override {
        m_port = FreePort();
        NetworkModemConfig config;
        config.listen = "127.0.0.1:" + std::to_string(m_port);
        Open(config);
    }
    int m_port = 0;
};

// The line is reachable from the start, auto-answer or not: the caller rings, and the
// terminal answers.
TEST_F(ModemAnswerTest, RingsAndAnswersOnAta) {
    int caller = ConnectTo(m_port);
    ASSERT_GE(caller, 0);
    ASSERT_TRUE(m_line->WaitFor("\r\nRING\r\n"));
    EXPECT_NE(m_driver->ModemStatus() & kMsrRing, 0);
    EXPECT_FALSE(Carrier());
    m_line->Send("ATA\r");
    ASSERT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    EXPECT_TRUE(Carrier());

    // A second caller is turned away while one is connected.
    int second = ConnectTo(m_port);
    if (second >= 0) {
        EXPECT_TRUE(ClosedByModem(second, *m_line, 3000));
        ::close(second);
    }

    ASSERT_EQ(::send(caller, "hello", 5, 0), 5);
    ASSERT_TRUE(m_line->WaitFor("hello"));
    m_line->Send("world");
    m_line->Collect(100);
    std::string got = ReceiveFor(caller, 500);
    EXPECT_NE(got.find("world"), std::string::npos);

    ::close(caller);
    EXPECT_TRUE(m_line->WaitFor("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(Carrier());
}

TEST_F(ModemAnswerTest, AutoAnswerAfterS0Rings) {
    m_line->Send("ATS0=1\r");
    ASSERT_TRUE(m_line->WaitFor("OK\r\n"));
    int caller = ConnectTo(m_port);
    ASSERT_GE(caller, 0);
    // With S0=1 the first ring is also the last, so CONNECT follows it directly.
    ASSERT_TRUE(m_line->WaitFor("\r\nRING\r\n\r\nCONNECT 57600\r\n"));
    // A caller's telnet is answered and offered binary mode.
    std::string offer = ReceiveFor(caller, 300);
    EXPECT_NE(offer.find("\xff\xfb\x00"), std::string::npos);  // IAC WILL BINARY
    ::close(caller);
    EXPECT_TRUE(m_line->WaitFor("\r\nNO CARRIER\r\n"));
}

TEST_F(ModemAnswerTest, ACallerLeavingWhileRingingStopsTheRings) {
    // Five rings leave time for the caller to go before the modem would answer by itself.
    m_line->Send("ATS0=5\r");
    ASSERT_TRUE(m_line->WaitFor("OK\r\n"));
    int caller = ConnectTo(m_port);
    ASSERT_TRUE(m_line->WaitFor("\r\nRING\r\n"));
    ::close(caller);
    m_line->Collect(300);
    m_line->Send("ATS1?\r");
    // S1 counts the rings and is back at zero once the caller has gone. Register values are shown
    // with three digits.
    EXPECT_TRUE(m_line->WaitFor("\r\n000\r\n"));
    // The next caller rings again.
    caller = ConnectTo(m_port);
    EXPECT_TRUE(m_line->WaitFor("\r\nRING\r\n"));
    ::close(caller);
}

TEST_F(ModemAnswerTest, AtaWithNobodyWaitingTakesTheNextCaller) {
    m_line->Send("ATS7=10A\r");
    m_line->Collect(100);
    EXPECT_EQ(m_line->Got(), "");
    int caller = ConnectTo(m_port);
    ASSERT_GE(caller, 0);
    EXPECT_TRUE(m_line->WaitFor("\r\nCONNECT 57600\r\n"));
    EXPECT_TRUE(Carrier());
    ::close(caller);
    EXPECT_TRUE(m_line->WaitFor("\r\nNO CARRIER\r\n"));
    // The line stays reachable: the next caller rings.
    caller = ConnectTo(m_port);
    ASSERT_GE(caller, 0);
    EXPECT_TRUE(m_line->WaitFor("\r\nRING\r\n"));
    ::close(caller);
}

TEST(ModemDriverSplit, HostPort) {
    // A number alone is a port on 127.0.0.1. Brackets keep the colons of an IPv6 address apart
    // from the one before the port, and are removed. The port needs digits only and may not exceed
    // 65535.
    struct Row {
        const char* text;
        bool ok;
        const char* host;
        const char* port;
    } rows[] = {
        {.text = "127.0.0.1:2323", .ok = true, .host = "127.0.0.1", .port = "2323"},
        {.text = "2323", .ok = true, .host = "127.0.0.1", .port = "2323"},
        {.text = "[::1]:23", .ok = true, .host = "::1", .port = "23"},
        {.text = "0.0.0.0:65535", .ok = true, .host = "0.0.0.0", .port = "65535"},
        {.text = "host:65536", .ok = false, .host = "", .port = ""},
        {.text = "host:", .ok = false, .host = "", .port = ""},
        {.text = "host:x1", .ok = false, .host = "", .port = ""},
    };
    for (const Row& r : rows) {
        std::string host, port;
        ASSERT_EQ(SplitHostPort(r.text, host, port), r.ok) << r.text;
        // After a failure the contents of host and port are left open, so only the return value is
        // checked.
        if (!r.ok) continue;
        EXPECT_EQ(host, r.host);
        EXPECT_EQ(port, r.port);
    }
}

}  // namespace
}  // namespace ov::platform
