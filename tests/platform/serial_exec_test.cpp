/*
 * Runs shell commands as the far end of a serial line and checks that the driver treats them as a
 * modem would be treated. What a command prints is received, what is written reaches its input,
 * and its end shows up as loss of carrier with an exit code. Several tests follow process ids to
 * prove that dropping DTR or destroying the driver ends the whole process group. The helpers poll
 * with time limits, because processes start, write and end at moments the test cannot control.
 */
#include "platform/serial_exec.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "common/temp_dir.h"

namespace ov::platform {
namespace {

std::unique_ptr<ExecSerialDriver> Start(const std::string& command) {
    CommError error = CommError::kNone;
    auto d = ExecSerialDriver::Open(command, error);
    EXPECT_TRUE(d) << CommCode(error);
    return d;
}

// Returns fewer than want bytes if the line stays quiet for 3 seconds or hangs up, so a failure
// shows as a short vector and not as a stuck test.
std::vector<uint8_t> ReadFrom(SerialDriver& d, size_t want) {
    std::vector<uint8_t> got;
    while (got.size() < want) {
        pollfd p{d.PollDescriptor(), POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) break;
        uint8_t buf[512];
        int n = d.Read(buf, sizeof buf);
        // A hang-up can be reported while output still waits to be read. Only a hang-up together
        // with an empty read ends the loop, so the last bytes are not lost.
        if (n == 0 && (p.revents & (POLLHUP | POLLERR))) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

// Calls ModemStatus until the carrier is gone (the bound only stops a broken test).
bool CarrierGoes(SerialDriver& d) {
    for (int i = 0; i < 1000; ++i) {
        if (!(d.ModemStatus() & kMsrCarrier)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool Gone(pid_t pid) {
    // Signal 0 sends nothing and only tests whether the process exists. An error other than ESRCH
    // means that it does, so it counts as not gone.
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, comm, state;
    // The line starts with the pid, the name in brackets and the state letter. Splitting at blanks
    // works for names without blanks, such as "(sleep)". If the process vanishes before the file
    // is opened, state stays empty and the caller's next try sees ESRCH.
    stat >> pidText >> comm >> state;
    return state == "Z";  // ended, waiting for its reaper (not us: we reaped our child)
}

TEST(PlatformExecDriver, ItsOutputIsWhatTheLineReceivesByteForByte) {
    // No translation of line ends on the raw terminal.
    auto d = Start("printf 'CONNECT 2400\\n\\r\\033[0m'");
    std::vector<uint8_t> want = {'C', 'O', 'N', 'N',  'E',  'C',  'T', ' ', '2',
                                 '4', '0', '0', '\n', '\r', 0x1B, '[', '0', 'm'};
    EXPECT_EQ(ReadFrom(*d, want.size()), want);
    EXPECT_TRUE(CarrierGoes(*d));
    EXPECT_EQ(d->ExitCode(), 0);
    EXPECT_EQ(d->ChildPid(), -1);
}

TEST(PlatformExecDriver, OutputWaitingWhenTheCommandEndsIsStillDelivered) {
    auto d = Start("printf 'NO CARRIER\\r\\n'");
    // The carrier is awaited before anything is read, so the 12 bytes have to outlive the command
    // that printed them.
    EXPECT_TRUE(CarrierGoes(*d));
    std::string want = "NO CARRIER\r\n";
    EXPECT_EQ(ReadFrom(*d, want.size()), std::vector<uint8_t>(want.begin(), want.end()));
    uint8_t b;
    EXPECT_EQ(d->Read(&b, 1), 0);  // then nothing, without blocking or an error
}

TEST(PlatformExecDriver, EveryByteValueGoesThroughCatBothWays) {
    auto d = Start("cat");
    EXPECT_TRUE(d->ModemStatus() & kMsrCarrier);
    std::vector<uint8_t> bytes;
    for (int r = 0; r < 4; ++r)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<uint8_t>(b));
    size_t sent = 0;
    std::vector<uint8_t> got;
    // The 1024 bytes go out in pieces of at most 256, and each echo is read back before the next
    // write, so neither direction can fill up. Write may take less than offered; the loop goes on
    // from what was accepted.
    while (sent < bytes.size()) {
        int n = d->Write(bytes.data() + sent,
                         static_cast<int>(std::min<size_t>(256, bytes.size() - sent)));
        sent += static_cast<size_t>(n);
        std::vector<uint8_t> part = ReadFrom(*d, n);
        got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, bytes);
}

TEST(PlatformExecDriver, DroppingDtrHangsUpTheCommandAndWhatItStarted) {
    test::TempDir dir;
    // The shell starts one sleep in the background, stores its pid in the file through $!, and
    // then waits on a second sleep. That gives two known processes to check after the hang-up.
    auto d = Start("sleep 60 & echo $! > '" + (dir / "bg") + "'; sleep 60");
    ASSERT_TRUE(d->ModemStatus() & kMsrCarrier);
    pid_t shell = d->ChildPid();
    pid_t background = 0;
    for (int i = 0; i < 1000 && background == 0; ++i) {
        // The file may not exist or may still be empty; the pid then stays 0 and the read is tried
        // again.
        std::ifstream(dir / "bg") >> background;
        if (!background) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(background, 0);
    d->SetDtr(false);
    // One reading is kept for both checks: the carrier is off at the first call after DTR drops,
    // and the change bit is set with it.
    int msr = d->ModemStatus();
    EXPECT_FALSE(msr & kMsrCarrier);
    EXPECT_TRUE(msr & kMsrDeltaCarrier);
    // The end of the shell is not immediate, so ModemStatus is called repeatedly until ChildPid
    // becomes -1.
    for (int i = 0; i < 1000 && d->ChildPid() != -1; ++i) {
        d->ModemStatus();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(d->ChildPid(), -1);
    // Death by signal is reported as 128 plus the signal number, as shells do; SIGHUP is 1, which
    // gives 129.
    EXPECT_EQ(d->ExitCode(), 128 + SIGHUP);
    EXPECT_TRUE(Gone(shell));
    bool bgGone = false;
    for (int i = 0; i < 1000 && !(bgGone = Gone(background)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(bgGone);
    uint8_t b = 'x';
    EXPECT_EQ(d->Write(&b, 1), 1);  // nobody on the line: dropped, not refused
    // Raising DTR again does not bring the command back.
    d->SetDtr(true);
    EXPECT_FALSE(d->ModemStatus() & kMsrCarrier);
}

TEST(PlatformExecDriver, ClosingReapsACommandThatIgnoresTheHangUp) {
    pid_t pid;
    {
        // An ignored signal stays ignored in the programs a shell starts, so neither the shell nor
        // its sleep reacts to SIGHUP. Leaving this block destroys the driver, which must end them
        // by other means.
        auto d = Start("trap '' HUP; sleep 60");
        ASSERT_TRUE(d->ModemStatus() & kMsrCarrier);
        pid = d->ChildPid();
    }
    // A process that has ended but was not reaped would still answer signal 0. ESRCH right after
    // the block therefore shows that the destructor waited for its child.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// Pids written to a file by the command, once it has written them.
pid_t ReadPid(const std::string& path) {
    pid_t pid = 0;
    for (int i = 0; i < 1000 && pid == 0; ++i) {
        std::ifstream(path) >> pid;
        if (!pid) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
}

bool GoesWithin(pid_t pid, std::chrono::milliseconds bound) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (!Gone(pid)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The shell has ended and been reaped, but a program it started ignores the hang-up
// and still runs in its group: closing the line ends it all the same.
TEST(PlatformExecDriver, ClosingEndsTheGroupAfterItsLeaderWasReaped) {
    test::TempDir dir;
    pid_t survivor = 0;
    {
        // The shell ends only once the survivor's trap is set.
        const std::string bg = "'" + (dir / "bg") + "'";
        // The inner shell gets the file path as $1, ignores SIGHUP, writes its own pid and then
        // becomes sleep through exec. exec keeps both the pid and the ignored signal, so the
        // number in the file is that of the survivor. The outer shell exits once the file is no
        // longer empty.
        auto d = Start("sh -c 'trap \"\" HUP; echo $$ > \"$1\"; exec sleep 60' sh " + bg +
                       " & while [ ! -s " + bg + " ]; do sleep 0.01; done; exit 0");
        survivor = ReadPid(dir / "bg");
        ASSERT_GT(survivor, 0);
        ASSERT_TRUE(CarrierGoes(*d));
        ASSERT_EQ(d->ChildPid(), -1);
        EXPECT_FALSE(Gone(survivor));
    }
    EXPECT_TRUE(GoesWithin(survivor, std::chrono::seconds(3)));
    // Cleans up after a failed check, so that the sleep does not outlive the test.
    if (!Gone(survivor)) ::kill(survivor, SIGKILL);
}

TEST(PlatformExecDriver, CarrierFollowsTheCommandsEnd) {
    auto d = Start("read line; exit 5");
    EXPECT_TRUE(d->ModemStatus() & kMsrCarrier);
    const uint8_t line[] = "go\r";  // raw: CR does not end a line, so send LF too
    d->Write(line, 3);
    const uint8_t lf = '\n';
    d->Write(&lf, 1);
    EXPECT_TRUE(CarrierGoes(*d));
    EXPECT_EQ(d->ExitCode(), 5);
}

TEST(PlatformExecDriver, LineFormatsAreCheckedButTheTerminalStaysRaw) {
    auto d = Start("cat");
    DeviceControl dc;
    dc.baudRate = 115200;
    dc.dataBits = 7;
    dc.parity = 2;
    EXPECT_EQ(d->SetState(dc), CommError::kNone);
    EXPECT_EQ(d->GetState().dataBits, 7);
    dc.baudRate = 1234;
    EXPECT_EQ(d->SetState(dc), CommError::kBaudRate);
    // This byte has its top bit set. A line really cut to the 7 data bits accepted above would
    // deliver 0x69; the raw terminal returns 0xE9.
    const uint8_t high = 0xE9;
    ASSERT_EQ(d->Write(&high, 1), 1);
    EXPECT_EQ(ReadFrom(*d, 1), std::vector<uint8_t>{0xE9});
}

TEST(PlatformExecDriver, OpensThroughThePortEntry) {
    CommError error = CommError::kNone;
    auto d = OpenSerialDriver("exec:printf ok", error);
    ASSERT_TRUE(d) << CommCode(error);
    EXPECT_EQ(ReadFrom(*d, 2), (std::vector<uint8_t>{'o', 'k'}));
}

}  // namespace
}  // namespace ov::platform
