// The handshakes against Debian's ifcico over TCP on 127.0.0.1: ifcico calling our
// answering side, and our calling side reaching ifcico answering under socat. ifcico's
// own log says how it read our EMSI_DAT and whether our session password matched.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "emsi/emsi_handshake.h"
#include "ifcico_support.h"

namespace ov::emsi {
namespace {

namespace fs = std::filesystem;

using test::ConnectLoopback;
using test::FreePort;
using test::IfcicoSetup;
using test::kIfcico;
using test::kSocat;
using test::Reap;
using test::Spawn;

// Start, Tick, Receive and Deadline must all use this one clock, since Drive subtracts its
// readings from the deadline.
Millis Now() { return test::NowMs(); }

// Runs a started handshake on a socket until it ends or limit passes. With
// corruptFirstDat, one character of the first EMSI_DAT we send is changed on the way,
// as line noise would.
int Drive(EmsiHandshake& h, int fd, EmsiOutput& out, Millis limit, bool corruptFirstDat = false) {
    // Each turn sends what the handshake has queued, waits for input or the next deadline, and
    // passes on what happened, which may queue more output. The return value is the number of
    // EMSI_DAT packets sent, repeats included.
    Millis end = Now() + limit;
    int datsSent = 0;
    while (true) {
        // The count goes up before corruptFirstDat is looked at, so undamaged packets are counted
        // too. Offset 20 is past the name (10), the length (4) and "{EMSI}" (6): it is the '{'
        // before the address, which becomes 'z', so the CRC no longer fits.
        for (std::size_t at = 0; (at = out.send.find("**EMSI_DAT", at)) != std::string::npos;
             at += 10)
            if (datsSent++ == 0 && corruptFirstDat) out.send[at + 20] ^= 0x01;
        if (!out.send.empty()) {
            EXPECT_EQ(write(fd, out.send.data(), out.send.size()),
                      static_cast<ssize_t>(out.send.size()));
            // Clearing the buffer keeps the next turn from sending and counting the same packets
            // again.
            out.send.clear();
        }
        // This check comes after the write so that the last bytes queued by a handshake that has
        // just ended still reach the peer.
        if (!h.Running() || Now() > end) return datsSent;
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        Millis now = Now();
        // A deadline 40 ms away waits 40 ms, one 5 s away waits 100 ms so that the overall limit
        // is still noticed, and one already past gives 0 so that Tick runs at once.
        int wait =
            h.Deadline() > now ? static_cast<int>(std::min<Millis>(h.Deadline() - now, 100)) : 0;
        if (poll(&p, 1, wait) > 0) {
            uint8_t buf[512];
            ssize_t n = read(fd, buf, sizeof buf);
            // A read of 0 means the peer closed the connection; an error is treated the same way.
            if (n <= 0)
                h.CarrierLost(out);
            else
                h.Receive({buf, static_cast<std::size_t>(n)}, Now(), out);
        }
        h.Tick(Now(), out);
    }
}

// The address has to be 2:270/17, because that is the node IfcicoSetup writes the password for and
// the one ifcico is told to call.
OurEmsiData Ours(const std::string& password) {
    return {.address = "2:270/17",
            .password = password,
            .systemName = "Orvane interop",
            .location = "Loopback",
            .sysop = "Test Operator",
            .phone = "-Unpublished-",
            .baud = "33600",
            .flags = "XA"};
}

class IfcicoInterop : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test bodies from running where ifcico is not installed.
    void SetUp() override {
        if (access(kIfcico, X_OK) != 0)
            GTEST_SKIP() << "skipped: needs Debian's ifcico (" << kIfcico << ")";
    }
};

TEST_F(IfcicoInterop, IfcicoCallsOurAnsweringSide) {
    // ifcico presents "Secret" for us; we expect each row's password from it.
    struct Row {
        const char* expected;
        HandshakeResult result;
    } rows[] = {
        {.expected = "sECRET", .result = HandshakeResult::Session},
        {.expected = "", .result = HandshakeResult::Session},
        {.expected = "other", .result = HandshakeResult::BadPassword},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        IfcicoSetup setup("Secret");
        int listener = -1;
        uint16_t port = FreePort(listener);
        // Listening starts before ifcico does, so its connection is queued even if it arrives
        // before accept.
        ASSERT_EQ(listen(listener, 1), 0);
        // f17.n270.z2 is the domain form of 2:270/17, our address.
        pid_t pid = Spawn({kIfcico, "-I" + setup.Config(), "-r1",
                           "-a127.0.0.1:" + std::to_string(port), "f17.n270.z2"});
        pollfd p{.fd = listener, .events = POLLIN, .revents = 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        int fd = accept(listener, nullptr, nullptr);
        close(listener);
        std::vector<std::string> asked;
        // The handshake hands over the caller's addresses and gets back the password to expect.
        // Keeping the addresses lets the test check which ones were asked about.
        EmsiAnswer answer(Ours(""), [&](const std::vector<std::string>& addresses) {
            asked = addresses;
            return std::string(row.expected);
        });
        EmsiOutput out;
        Millis started = Now();
        answer.Start(started, out);
        Drive(answer, fd, out, 30000);
        Millis took = Now() - started;
        // Closing the socket first lets ifcico see the hangup and exit by itself. The log is read
        // after Reap, when ifcico has stopped writing to it.
        close(fd);
        Reap(pid);
        std::string log = setup.Log();
        ASSERT_EQ(answer.Result(), row.result) << log;
        EXPECT_EQ(asked, std::vector<std::string>{"2:999/999"});
        // The presented password is kept as sent, also in the row where the session is refused.
        EXPECT_EQ(answer.Remote()->password, "Secret");
        EXPECT_EQ(answer.Remote()->mailerName, "ifcico");
        EXPECT_NE(log.find("remote   system: Orvane interop"), std::string::npos) << log;
        EXPECT_NE(log.find("remote operator: Test Operator"), std::string::npos) << log;
        std::cout << "ifcico calling us, expecting \"" << row.expected << "\": handshake " << took
                  << " ms\n";
    }
}

TEST_F(IfcicoInterop, WeCallIfcicoAnsweringUnderSocat) {
    if (access(kSocat, X_OK) != 0) GTEST_SKIP() << "skipped: needs socat";
    struct Row {
        const char* what;
        std::string theirs, ours;
        bool accepted;
        bool corrupt = false;
    } rows[] = {
        {.what = "same password", .theirs = "Secret", .ours = "Secret", .accepted = true},
        {.what = "other case", .theirs = "Secret", .ours = "SECRET", .accepted = true},
        {.what = "different", .theirs = "Secret", .ours = "wrong", .accepted = false},
        {.what = "unset", .theirs = "", .ours = "", .accepted = true},
        {.what = "first DAT damaged",
         .theirs = "Secret",
         .ours = "Secret",
         .accepted = true,
         .corrupt = true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        IfcicoSetup setup(row.theirs);
        int probe = -1;
        uint16_t port = FreePort(probe);
        // Only the port number is needed here: socat has to bind the port itself, so the probe
        // socket must be closed first.
        close(probe);
        // socat accepts the connection and joins it to ifcico's standard input and output. The pid
        // is therefore socat's.
        pid_t pid =
            Spawn({kSocat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                   "EXEC:" + std::string(kIfcico) + " -I" + setup.Config()});
        // socat may not be listening yet, so the connection is retried.
        int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        EmsiCall call(Ours(row.ours));
        EmsiOutput out;
        Millis started = Now();
        call.Start(started, out);
        int datsSent = Drive(call, fd, out, 30000, row.corrupt);
        Millis took = Now() - started;
        close(fd);
        Reap(pid);
        std::string log = setup.Log();
        std::cout << "calling ifcico, " << row.what << ": handshake " << took << " ms, " << datsSent
                  << " DAT sent\n";
        // ifcico answers a damaged DAT with NAK and we send it again.
        EXPECT_EQ(datsSent, row.corrupt ? 2 : 1);
        // ifcico read our DAT field by field.
        EXPECT_NE(log.find("remote   system: Orvane interop"), std::string::npos) << log;
        EXPECT_NE(log.find("remote    flags: XA"), std::string::npos) << log;
        if (row.accepted) {
            ASSERT_EQ(call.Result(), HandshakeResult::Session) << log;
            EXPECT_EQ(call.Remote()->addresses, std::vector<std::string>{"2:999/999"});
            // With no password set, the passwds file is empty and there is no match in the log to
            // look for.
            if (!row.theirs.empty()) {
                EXPECT_NE(log.find("remote gave correct password"), std::string::npos) << log;
            }
        } else {
            // ifcico still sends its DAT, with the link code HAT: the session must end.
            EXPECT_EQ(call.Result(), HandshakeResult::BadPassword);
            EXPECT_NE(log.find("bad password presented"), std::string::npos) << log;
            // Remote must be set before its link codes are read below.
            ASSERT_TRUE(call.Remote());
            EXPECT_TRUE(ListHasCode(call.Remote()->linkCodes, "HAT"));
        }
    }
}

}  // namespace
}  // namespace ov::emsi
