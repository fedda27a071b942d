/*
 * Tests the driver for real serial devices against a pseudo-terminal, so no hardware is needed.
 * The fixture opens both ends: the driver works on the slave by its path, the test sends and
 * receives on the master, and a second slave descriptor lets it read the settings the driver
 * applied. Formats a pseudo-terminal cannot hold are checked on the computed termios record
 * instead. The last tests cover the choice of driver from a port entry, including a modem factory
 * that is registered and later removed.
 */
#include "platform/serial_termios.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <vector>

#include "common/temp_dir.h"

namespace ov::platform {
namespace {

// A pseudo-terminal pair: the driver opens the slave by its path like a serial
// device; the test plays the far end on the master.
class PlatformPtyLine : public ::testing::Test {
protected:
    // The test keeps its own slave descriptor open so that it can read the line settings, and so
    // that the master does not see a hang-up whenever the driver closes its end. The master is set
    // to non-blocking, so a full or empty queue cannot stall the test.
    void SetUp() override {
        char name[128];
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        CommError error = CommError::kNone;
        driver = TermiosSerialDriver::Open(path, error);
        ASSERT_TRUE(driver) << CommCode(error);
    }
    void TearDown() override {
        // The driver goes first, while both ends of its line are still open.
        driver.reset();
        ::close(master);
        ::close(slave);
    }
    // Reads from the driver until want bytes came or the line stays quiet for 2 s.
    std::vector<uint8_t> DriverRead(size_t want) {
        std::vector<uint8_t> got;
        while (got.size() < want) {
            pollfd p{driver->PollDescriptor(), POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            uint8_t buf[512];
            int n = driver->Read(buf, sizeof buf);
            // A negative result from Read still carries data: its magnitude is the number of bytes
            // stored, so -5 appends five bytes.
            got.insert(got.end(), buf, buf + (n < 0 ? -n : n));
        }
        return got;
    }
    std::vector<uint8_t> MasterRead(size_t want) {
        std::vector<uint8_t> got;
        while (got.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            uint8_t buf[512];
            ssize_t n = ::read(master, buf, sizeof buf);
            // End of file and errors both end the loop, leaving a short result for the caller's
            // comparison.
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    termios LineTermios() {
        termios t{};
        // Settings belong to the terminal and not to a descriptor, so this shows what the driver
        // set through its own one.
        EXPECT_EQ(::tcgetattr(slave, &t), 0);
        return t;
    }
    int master = -1, slave = -1;
    std::string path;
    std::unique_ptr<TermiosSerialDriver> driver;
};

std::vector<uint8_t> EveryByte(int rounds) {
    std::vector<uint8_t> v;
    for (int r = 0; r < rounds; ++r)
        for (int b = 0; b < 256; ++b) v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST_F(PlatformPtyLine, EveryByteValuePassesBothWays) {
    std::vector<uint8_t> bytes = EveryByte(4);
    // All 1024 bytes go in before the driver reads any, so the line must hold them; a short write
    // fails here rather than as a puzzling mismatch later.
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(DriverRead(bytes.size()), bytes);

    size_t sent = 0;
    // Write may accept only part of the data, so the loop resumes at the first byte not yet taken.
    while (sent < bytes.size()) {
        int n = driver->Write(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        ASSERT_GT(n, 0);
        sent += static_cast<size_t>(n);
    }
    EXPECT_EQ(MasterRead(bytes.size()), bytes);
}

TEST(PlatformLineTermios, FormatsTable) {
    // The four numbers in dc are rate, data bits, parity and stop bits. Parity 0 to 4 means none,
    // odd, even, mark and space. Stop codes 1 and 2, for one and a half and two stop bits, both
    // set CSTOPB, as termios has no separate setting for the former.
    struct Row {
        DeviceControl dc;
        tcflag_t size, parityBits;
        bool twoStop;
        speed_t speed;
    } rows[] = {
        {.dc = {300, 8, 0, 0}, .size = CS8, .parityBits = 0, .twoStop = false, .speed = B300},
        {.dc = {2400, 7, 1, 0},
         .size = CS7,
         .parityBits = PARENB | PARODD,
         .twoStop = false,
         .speed = B2400},
        {.dc = {19200, 7, 2, 2},
         .size = CS7,
         .parityBits = PARENB,
         .twoStop = true,
         .speed = B19200},
        {.dc = {57600, 7, 3, 0},
         .size = CS7,
         .parityBits = PARENB | PARODD | CMSPAR,
         .twoStop = false,
         .speed = B57600},  // mark
        {.dc = {115200, 5, 4, 1},
         .size = CS5,
         .parityBits = PARENB | CMSPAR,
         .twoStop = true,
         .speed = B115200},  // space, 1.5 stop
        {.dc = {38400, 6, 0, 0}, .size = CS6, .parityBits = 0, .twoStop = false, .speed = B38400},
    };
    // The starting record has switched on what a raw line must not have. This catches an
    // implementation that only adds flags: the 300 baud row, for example, has no parity and must
    // lose the PARENB set here.
    termios cooked{};
    cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_iflag = ICRNL | IXON | ISTRIP;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS8 | PARENB | CRTSCTS;
    for (const Row& r : rows) {
        termios t = TermiosSerialDriver::LineTermios(cooked, r.dc);
        EXPECT_EQ(t.c_cflag & CSIZE, r.size) << r.dc.baudRate;
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), r.parityBits) << r.dc.baudRate;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, r.twoStop) << r.dc.baudRate;
        // CREAD enables the receiver, CLOCAL ignores the modem control lines, and HUPCL drops them
        // at the last close. All three are needed whatever the format.
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | HUPCL),
                  static_cast<tcflag_t>(CREAD | CLOCAL | HUPCL));
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(::cfgetospeed(&t), r.speed) << r.dc.baudRate;
        EXPECT_EQ(::cfgetispeed(&t), r.speed) << r.dc.baudRate;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP | INPCK), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        // With VMIN at 0 a raw read does not wait for a minimum number of bytes.
        EXPECT_EQ(t.c_cc[VMIN], 0);
    }
    DeviceControl checked{9600, 8, 2, 0};
    // Input parity checking follows this field alone. The rows above include parity formats, yet
    // INPCK stays off in them.
    checked.parityCheck = true;
    EXPECT_TRUE(TermiosSerialDriver::LineTermios(cooked, checked).c_iflag & INPCK);
}

TEST_F(PlatformPtyLine, TheRateAndStopBitsReachTheTerminal) {
    // A pseudo-terminal keeps rates and stop bits but forces 8 bits without parity.
    ASSERT_EQ(driver->SetState(DeviceControl{57600, 7, 3, 2}), CommError::kNone);
    termios t = LineTermios();
    EXPECT_EQ(::cfgetospeed(&t), B57600);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // The terminal could not keep mark parity, so 3 can only come from the record the driver
    // accepted. GetState reports what was requested, not what the device holds.
    EXPECT_EQ(driver->GetState().parity, 3);
}

TEST_F(PlatformPtyLine, FlowControlUsesTheRecordsCharacters) {
    DeviceControl dc;
    dc.rtsCts = true;
    dc.xonXoff = true;
    dc.xonChar = 0x01;
    dc.xoffChar = 0x02;
    ASSERT_EQ(driver->SetState(dc), CommError::kNone);
    termios t = LineTermios();
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(t.c_cc[VSTART], 0x01);
    EXPECT_EQ(t.c_cc[VSTOP], 0x02);
    // A default record has to remove both kinds of flow control again, which shows that SetState
    // replaces the earlier flags and does not add to them.
    ASSERT_EQ(driver->SetState(DeviceControl{}), CommError::kNone);
    t = LineTermios();
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

TEST_F(PlatformPtyLine, BadFormatsAreRefusedAndLeaveTheLineAsItWas) {
    // A known good rate is set first so that there is a state to compare with after the refusals.
    DeviceControl good;
    good.baudRate = 2400;
    ASSERT_EQ(driver->SetState(good), CommError::kNone);
    // Most rows sit just outside a limit: 4 and 9 around the 5 to 8 data bits, parity 5 after the
    // last code 4, and stop code 3 after 2. Rate and size have their own errors, while bad parity
    // and stop codes share kDefaults.
    struct Row {
        DeviceControl dc;
        CommError error;
    } rows[] = {
        {.dc = {12345, 8, 0, 0}, .error = CommError::kBaudRate},
        {.dc = {0, 8, 0, 0}, .error = CommError::kBaudRate},
        {.dc = {9600, 4, 0, 0}, .error = CommError::kByteSize},
        {.dc = {9600, 9, 0, 0}, .error = CommError::kByteSize},
        {.dc = {9600, 8, 5, 0}, .error = CommError::kDefaults},
        {.dc = {9600, 8, 0, 3}, .error = CommError::kDefaults},
    };
    for (const Row& r : rows) EXPECT_EQ(driver->SetState(r.dc), r.error);
    // Both copies of the state are checked, the driver's record and the terminal itself, since a
    // refusal must change neither.
    EXPECT_EQ(driver->GetState().baudRate, 2400u);
    termios t = LineTermios();
    EXPECT_EQ(::cfgetospeed(&t), B2400);
}

TEST_F(PlatformPtyLine, QueueCountsAndFlushes) {
    uint8_t bytes[100] = {};
    ASSERT_EQ(::write(master, bytes, sizeof bytes), 100);
    pollfd p{driver->PollDescriptor(), POLLIN, 0};
    // Bytes written to the master may take a moment to arrive at the slave, so the count is read
    // only after poll reports input.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    CommStatus s = driver->Status();
    EXPECT_EQ(s.receiveCount, 100);
    EXPECT_EQ(s.errorFlags, 0);
    driver->FlushReceive();
    EXPECT_EQ(driver->Status().receiveCount, 0);
    uint8_t buf[16];
    EXPECT_EQ(driver->Read(buf, sizeof buf), 0);  // nothing waits: no blocking
}

TEST_F(PlatformPtyLine, AFullTransmitQueueRefusesAndPollSaysWhenThereIsRoom) {
    std::vector<uint8_t> chunk(1024, 'x');
    size_t total = 0;
    int n;
    // Write returns 0 once the queue is full, which ends the loop. The limit of 64 MiB stops the
    // test if the queue never fills.
    while ((n = driver->Write(chunk.data(), static_cast<int>(chunk.size()))) > 0 &&
           total < (64u << 20))
        total += static_cast<size_t>(n);
    ASSERT_EQ(n, 0) << "the queue never filled";
    pollfd p{driver->PollDescriptor(), POLLOUT, 0};
    // A timeout of 0 asks for the state at this moment: no room to write.
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    // Reading exactly the accepted total on the far end shows that Write counted correctly, and it
    // makes the room that the next poll waits for.
    EXPECT_EQ(MasterRead(total).size(), total);
    EXPECT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_GT(driver->Write(chunk.data(), 1), 0);
}

TEST_F(PlatformPtyLine, ASecondOpenFindsThePortBusy) {
    CommError error = CommError::kNone;
    EXPECT_FALSE(TermiosSerialDriver::Open(path, error));
    EXPECT_EQ(error, CommError::kOpen);
    // Destroying the first driver must release its claim on the port, so that the same path opens
    // again.
    driver.reset();
    EXPECT_TRUE(TermiosSerialDriver::Open(path, error));
}

TEST(PlatformOpenSerialDriver, EntriesThatCannotOpen) {
    test::TempDir dir;
    dir.Write("plain");
    // A blank entry, a path that does not exist and a modem without a factory count as missing
    // hardware. An entry that exists but is no terminal, is not a known form, or has no command
    // after "exec:" is a bad id.
    struct Row {
        std::string entry;
        CommError error;
    } rows[] = {
        {.entry = "", .error = CommError::kHardware},
        {.entry = "   ", .error = CommError::kHardware},
        {.entry = "/dev/ttyNoSuchPort9", .error = CommError::kHardware},
        {.entry = dir / "nodir/ttyS0", .error = CommError::kHardware},
        {.entry = dir / "plain", .error = CommError::kBadId},  // no terminal device
        {.entry = "modem", .error = CommError::kHardware},     // no network modem installed
        {.entry = "COM1", .error = CommError::kBadId},
        {.entry = "exec:", .error = CommError::kBadId},
        {.entry = "exec:   ", .error = CommError::kBadId},
    };
    for (const Row& r : rows) {
        CommError error = CommError::kNone;
        std::string detail;
        EXPECT_FALSE(OpenSerialDriver(r.entry, error, &detail)) << r.entry;
        EXPECT_EQ(error, r.error) << r.entry;
        // Each refusal must also explain itself in the optional detail string.
        EXPECT_FALSE(detail.empty()) << r.entry;
    }
}

TEST(PlatformOpenSerialDriver, TheModemComesFromItsRegisteredFactory) {
    std::string seen = "none";
    // The factory stands in for a network modem: it records its options and fails with an error
    // that the opening code does not use for a missing modem, so the test can tell whose error
    // came back.
    RegisterModemDriver(
        [&](const std::string& options, CommError& error) -> std::unique_ptr<SerialDriver> {
            seen = options;
            error = CommError::kMemory;
            return nullptr;
        });
    CommError error = CommError::kNone;
    // Blanks around the entry are trimmed and the prefix matches in either case. What follows the
    // colon goes to the factory as options, and the factory's own error is passed on unchanged.
    EXPECT_FALSE(OpenSerialDriver(" MODEM:listen=2323 ", error));
    EXPECT_EQ(seen, "listen=2323");
    EXPECT_EQ(error, CommError::kMemory);
    EXPECT_FALSE(OpenSerialDriver("modem", error));
    // An entry without a colon still calls the factory, with empty options that replace the
    // earlier "listen=2323".
    EXPECT_EQ(seen, "");
    // The factory holds references to locals of this test, so it must be unregistered before they
    // go. Opening "modem" then gives kHardware again.
    RegisterModemDriver(nullptr);
    EXPECT_FALSE(OpenSerialDriver("modem", error));
    EXPECT_EQ(error, CommError::kHardware);
}

}  // namespace
}  // namespace ov::platform
