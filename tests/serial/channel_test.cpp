/*
 * Drives the serial channel against a fake line and checks what the line, the history, the capture
 * block and the hooks have seen. A typical test sets the record fields or the settings, installs
 * its hooks, opens the port, queues bytes with Receive or ReceiveN and then reads them by block,
 * by byte or by terminal poll. What is read passes through the history and the listeners before it
 * goes into the capture block, and a running file transfer keeps it from all of them. The tests
 * share the two file-level capture counters, so a test that checks one resets it first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "platform/message_box.h"

namespace ov::serial::testing {
namespace {

using config::Prm;

// ---- Receive history and capture block through ReadBlock ------------------------

TEST_F(SerialChannelTest, HistoryAfterFortyCharacters) {
    OpenPort();
    std::string forty;
    // The characters run from '0' to 'W' without a repeat, so a history window shifted by one
    // place could not pass.
    for (int i = 0; i < 40; ++i) forty += static_cast<char>('0' + i);  // 40 distinct
    Receive(forty);
    uint8_t buffer[64];
    ASSERT_EQ(ReadBlock(buffer, sizeof buffer), 40);
    // The history keeps the last 30 characters, so the first 10 of the 40 have dropped out.
    EXPECT_EQ(std::string(History().Text()), forty.substr(10));
    EXPECT_EQ(History().Length(), 30);
    EXPECT_EQ(LastReceivedChar(), static_cast<uint8_t>(forty[39]));
    // The result is a position: 0 means found at the front of the history, -1 means not found.
    EXPECT_EQ(HistoryContains(forty.substr(10, 5)), 0);
    EXPECT_EQ(HistoryContains(forty.substr(0, 10)), -1);
}

// These live at file level because the hook is a plain function, which has no object to count in.
size_t g_captureWrites = 0;
size_t g_capturedBytes = 0;
void CountCaptureWrite(size_t n) {
    ++g_captureWrites;
    g_capturedBytes += n;
}

TEST_F(SerialChannelTest, CaptureBlockWithoutFileIsDiscardedEvery1025Bytes) {
    g_captureWrites = 0;
    SetCaptureWrittenHook(&CountCaptureWrite);
    OpenPort();
    // 2100 bytes are two blocks of 1025 and a rest of 50. The rest starts with byte 2050 of the
    // pattern, which is what the loop below compares.
    ReceiveN(2100);
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(ReadBlock(buffer.data(), 4096), 2100);
    ASSERT_EQ(Capture().Count(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Capture().Bytes()[i], static_cast<uint8_t>(2050 + i));
    EXPECT_EQ(g_captureWrites, 0u);  // nothing was written anywhere
}

// Gives the channel a real temporary file as its capture target and counts the writes to it.
// Reading the file back by its path leaves the offset of the open descriptor alone.
class SerialCaptureFileTest : public SerialChannelTest {
protected:
    void SetUp() override {
        // The base goes first, so that the descriptor and the hook are installed on a channel that
        // is already set up.
        SerialChannelTest::SetUp();
        std::string path =
            (std::filesystem::temp_directory_path() / "ov-serial-capture-XXXXXX").string();
        // mkstemp replaces the XXXXXX in place, so it needs a writable string, and the final name
        // is known only after the call.
        m_fd = ::mkstemp(path.data());
        ASSERT_GE(m_fd, 0);
        m_path = path;
        // The lambda reads m_fd when it is called, so the channel does not keep a copy of the
        // number.
        SetCaptureDescriptor([this] { return m_fd; });
        g_captureWrites = 0;
        g_capturedBytes = 0;
        SetCaptureWrittenHook(&CountCaptureWrite);
    }
    void TearDown() override {
        // The base tears down while the descriptor is still open, so a capture write made on the
        // way out would still have its file.
        SerialChannelTest::TearDown();
        ::close(m_fd);
        std::filesystem::remove(m_path);
    }
    std::vector<uint8_t> FileBytes() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    int m_fd = -1;
    std::string m_path;
};

TEST_F(SerialCaptureFileTest, FullBlocksGoOutAs1025ByteWrites) {
    OpenPort();
    ReceiveN(2100);
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(ReadBlock(buffer.data(), 4096), 2100);
    // Just the two full blocks are on disk. The last 50 bytes stay in memory until the port is
    // closed.
    EXPECT_EQ(FileBytes().size(), 2050u);
    EXPECT_EQ(g_captureWrites, 2u);
    EXPECT_EQ(g_capturedBytes, 2050u);
}

TEST_F(SerialCaptureFileTest, CloseWritesThePartialBlockOnceAndReopenWritesNothing) {
    OpenPort();
    // The pattern starts at 7 here, so byte i of the file must be 7 + i, cut to eight bits.
    ReceiveN(1100, 7);
    std::vector<uint8_t> buffer(4096);
    // Two reads fill one block: 600 bytes and then 425 of the next 500 reach 1025 and are written.
    // The remaining 75 wait for Close.
    ASSERT_EQ(ReadBlock(buffer.data(), 600), 600);
    ASSERT_EQ(ReadBlock(buffer.data(), 4096), 500);
    EXPECT_EQ(FileBytes().size(), 1025u);
    Close();
    Close();  // a second close has nothing more to write
    OpenPort();
    Close();
    const std::vector<uint8_t> bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 1100u);
    for (int i = 0; i < 1100; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(7 + i)) << i;
    // One write of 1025 bytes and one of 75. The second Close and the reopening must not add a
    // third.
    EXPECT_EQ(g_captureWrites, 2u);
    EXPECT_EQ(Capture().Count(), 0u);
}

TEST_F(SerialChannelTest, AFullDiskLosesCaptureBlocksButNotTheLine) {
    // On Linux, /dev/full accepts the open but fails each write for lack of space, so the capture
    // fails while the line goes on.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    SetCaptureDescriptor([full] { return full; });
    g_captureWrites = 0;
    SetCaptureWrittenHook(&CountCaptureWrite);
    OpenPort();
    ReceiveN(2100);
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(ReadBlock(buffer.data(), 4096), 2100);
    // The last byte still reaches the caller, so a failed capture write does not cut the read
    // short.
    EXPECT_EQ(buffer[2099], static_cast<uint8_t>(2099));
    // A block that could not be written is emptied all the same. Otherwise the block would stay
    // full and more than 2100 - 2 * 1025 = 50 bytes would be left.
    EXPECT_EQ(Capture().Count(), 50u);
    EXPECT_EQ(g_captureWrites, 0u);  // nothing went to the file, so nothing is counted
    Close();
    EXPECT_EQ(Capture().Count(), 0u);
    ::close(full);
}

TEST_F(SerialCaptureFileTest, DuringATransferBytesReachNobodyElse) {
    struct Seen {
        int count = 0;
    } seen;
    // One counter serves all three hooks, so three bytes that reach everybody count as nine.
    ByteSink counter = [&seen](uint8_t) { ++seen.count; };
    bool transfer = true;
    SetTransferActiveTest([&transfer] { return transfer; });
    // The script listens and auto-login is armed, so nothing but the transfer can be what keeps
    // the bytes from the hooks.
    SetScriptListeningTest([] { return true; });
    SetScriptWatcher(counter);
    SetAutoLoginMatcher(counter);
    SetAutoEngageMatcher(counter);
    Prm().SetByte(fld::kAutoLoginArmed, 1);
    OpenPort();

    ReceiveN(3000);
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(ReadBlock(buffer.data(), 4096), 3000);
    EXPECT_EQ(buffer[2999], static_cast<uint8_t>(2999));
    EXPECT_EQ(seen.count, 0);
    EXPECT_EQ(History().Length(), 0);
    EXPECT_EQ(Capture().Count(), 0u);
    // With an empty block there is nothing to write on closing, and the file stays empty.
    Close();
    EXPECT_TRUE(FileBytes().empty());

    // The channel's test reads this variable by reference, so the change takes effect without
    // installing the hook again.
    transfer = false;  // the same path with the transfer over reaches everyone
    OpenPort();
    Receive("xyz");
    ASSERT_EQ(ReadBlock(buffer.data(), 4096), 3);
    EXPECT_EQ(seen.count, 9);
    EXPECT_EQ(HistoryContains("xyz"), 0);
}

// ---- Fan-out order ----------------------------------------------------------

struct Event {
    char who;
    uint8_t byte;
    int historyLength;
    size_t captureCount;
    // EXPECT_EQ on two vectors of events needs this comparison.
    bool operator==(const Event&) const = default;
};

// Its sinks write back into this object, so it must outlive the reads made while they are
// installed.
struct Recorder {
    std::vector<Event> events;
    ByteSink Sink(char who) {
        return [this, who](uint8_t b) {
            events.push_back({who, b, History().Length(), Capture().Count()});
        };
    }
};

TEST_F(SerialChannelTest, HooksGetEveryByteInOrderBeforeTheCaptureBlock) {
    struct Case {
        bool scriptListening;
        uint8_t armed;
        const char* who;  // listeners reached for each byte, in order
    };
    const Case cases[] = {
        {.scriptListening = true, .armed = 1, .who = "WLE"},
        {.scriptListening = false, .armed = 1, .who = "LE"},
        {.scriptListening = true, .armed = 0, .who = "WE"},
        {.scriptListening = false, .armed = 2, .who = "E"},  // only the value 1 arms auto-login
    };
    // The hooks of each round replace those of the round before, whose recorder is gone by then.
    for (const Case& c : cases) {
        Recorder rec;
        bool waiting = c.scriptListening;
        SetScriptListeningTest([&waiting] { return waiting; });
        SetScriptWatcher(rec.Sink('W'));
        SetAutoLoginMatcher(rec.Sink('L'));
        SetAutoEngageMatcher(rec.Sink('E'));
        Prm().SetByte(fld::kAutoLoginArmed, c.armed);
        OpenPort();
        Receive("AB\r");
        uint8_t buffer[16];
        ASSERT_EQ(ReadBlock(buffer, sizeof buffer), 3);

        std::vector<Event> expected;
        int n = 0;
        // For "AB\r" each listener must see history lengths 1, 2 and 3, so a byte is recorded
        // before it is passed on. The capture count stays 0 throughout, as the block is added
        // after the last byte has gone round. Starting again at 1 in each case also needs the
        // history to be empty after reopening.
        for (uint8_t b : {'A', 'B', '\r'}) {
            ++n;
            for (const char* w = c.who; *w; ++w) expected.push_back({*w, b, n, 0});
        }
        EXPECT_EQ(rec.events, expected) << c.who;
        EXPECT_EQ(Capture().Count(), 3u);  // the block goes in after the matchers
        Close();
    }
}

TEST_F(SerialChannelTest, ScriptWatcherStopsMidBlockWhenTheWaitEnds) {
    struct Watch {
        std::string got;
        bool waiting = true;
    } watch;
    // The channel has to ask this for each byte, not once per block. The colon ends the wait, and
    // " guest" from the same read must not reach the watcher.
    SetScriptListeningTest([&watch] { return watch.waiting; });
    SetScriptWatcher([&watch](uint8_t b) {
        watch.got += static_cast<char>(b);
        if (b == ':') watch.waiting = false;
    });
    OpenPort();
    Receive("login: guest");
    uint8_t buffer[32];
    ReadBlock(buffer, sizeof buffer);
    EXPECT_EQ(watch.got, "login:");
}

// ---- Line settings on the driver ----------------------------------------------

TEST_F(SerialChannelTest, LockBaudReplacesTheRateIndex) {
    struct Case {
        uint8_t lock;
        uint8_t recordIndex;
        uint16_t entryIndex;
        uint16_t resultIndex;
        uint32_t bps;
        int rateWord;
    };
    // With the lock at 1 the index in the record wins, so 4 replaces the entry's 8 and gives 9600.
    // With the lock at 0 the entry's 8 stands and gives 115200. The pairs with 7 and 0 check that
    // an index of 0 is treated as a real choice in both directions.
    const Case cases[] = {
        {.lock = 1,
         .recordIndex = 4,
         .entryIndex = 8,
         .resultIndex = 4,
         .bps = 9600,
         .rateWord = 0xFF16},
        {.lock = 0,
         .recordIndex = 4,
         .entryIndex = 8,
         .resultIndex = 8,
         .bps = 115200,
         .rateWord = 0xFF23},
        {.lock = 1,
         .recordIndex = 7,
         .entryIndex = 0,
         .resultIndex = 7,
         .bps = 57600,
         .rateWord = 0xFF1F},
        {.lock = 0,
         .recordIndex = 7,
         .entryIndex = 0,
         .resultIndex = 0,
         .bps = 300,
         .rateWord = 0xFF11},
    };
    for (const Case& c : cases) {
        Prm().SetByte(fld::kLockBaud, c.lock);
        Prm().SetByte(fld::kBaudIndex, c.recordIndex);
        Settings().rateIndex = c.entryIndex;
        OpenPort();
        // Open writes the index it used back into the settings, so later readers see the rate
        // actually set.
        EXPECT_EQ(Settings().rateIndex, c.resultIndex);
        EXPECT_EQ(line.state.baudRate, c.bps);
        EXPECT_EQ(CurrentRate(), c.rateWord);
        Close();
    }
    // Without an open port there is no current rate, and the answer is 0.
    EXPECT_EQ(CurrentRate(), 0);
}

TEST_F(SerialChannelTest, LineFormatAndFlowComeFromSettingsAndRecord) {
    // 3 has its lowest bit set and switches the flow control on, while the 2 in the next field
    // does not.
    Prm().SetByte(fld::kRtsCts, 3);  // only the lowest bit counts
    Prm().SetByte(fld::kDsrDtr, 2);
    Prm().SetByte(fld::kXonXoff, 1);
    Prm().SetByte(fld::kXonChar, 0x01);
    Prm().SetByte(fld::kXoffChar, 0x02);
    Prm().SetByte(fld::kParityCheck, 1);
    // In order: port, rate index, parity, data bits and stop bits, then a sixth value that this
    // test does not check. Index 2 stands for 2400.
    Settings() = {0, 2, 3, 7, 2, 0};
    OpenPort();
    const platform::DeviceControl& dc = line.state;
    EXPECT_EQ(dc.baudRate, 2400u);
    EXPECT_EQ(dc.parity, 3);
    EXPECT_EQ(dc.dataBits, 7);
    EXPECT_EQ(dc.stopBits, 2);
    EXPECT_TRUE(dc.rtsCts);
    EXPECT_FALSE(dc.dsrDtr);
    EXPECT_TRUE(dc.xonXoff);
    EXPECT_EQ(dc.xonChar, 0x01);
    EXPECT_EQ(dc.xoffChar, 0x02);
    EXPECT_TRUE(dc.parityCheck);
}

TEST_F(SerialChannelTest, DataBitsBelowFiveGiveEight) {
    // 0 is an unset value and 4 is the largest one below the limit, so both ends of the replaced
    // range are covered.
    for (uint8_t bits : {0, 4}) {
        Prm().SetByte(fld::kDataBits, bits);
        LoadLineSettings(Settings());
        OpenPort();
        EXPECT_EQ(line.state.dataBits, 8) << int(bits);
        Close();
    }
}

TEST_F(SerialChannelTest, RateIndexOutsideTheTableIsRefused) {
    // The highest index used in the tests above is 8, for 115200. A refused index must leave
    // neither the line nor the channel's flag open.
    Settings().rateIndex = 9;
    EXPECT_EQ(Open(Settings()), platform::CommCode(platform::CommError::kBaudRate));
    EXPECT_FALSE(line.open);
    EXPECT_EQ(Channel().openFlag, 0);
}

TEST_F(SerialChannelTest, ForceBinaryThenRestore) {
    Prm().SetByte(fld::kRtsCts, 1);
    // Parity 2 with 7 data bits and stop value 1 differs from the binary setting in all three, so
    // both the change and its reversal can be seen.
    Settings() = {0, 4, 2, 7, 1, 0};
    OpenPort();
    Receive("left over");
    Receive("");
    // Switching to binary also throws away unread input and the history, while the rate and the
    // flow control stay as they were.
    ASSERT_EQ(ForceBinaryLine(), platform::CommError::kNone);
    EXPECT_TRUE(line.incoming.empty());
    EXPECT_EQ(History().Length(), 0);
    EXPECT_EQ(line.state.parity, 0);
    EXPECT_EQ(line.state.dataBits, 8);
    EXPECT_EQ(line.state.stopBits, 0);
    EXPECT_EQ(line.state.baudRate, 9600u);
    EXPECT_TRUE(line.state.rtsCts);
    ASSERT_EQ(RestoreLine(), platform::CommError::kNone);
    EXPECT_EQ(line.state.parity, 2);
    EXPECT_EQ(line.state.dataBits, 7);
    EXPECT_EQ(line.state.stopBits, 1);
    Close();
    // With the port closed both calls report success instead of an error, so a caller need not
    // check first.
    EXPECT_EQ(ForceBinaryLine(), platform::CommError::kNone);
    EXPECT_EQ(RestoreLine(), platform::CommError::kNone);
}

// ---- Opening and its report ---------------------------------------------------

TEST_F(SerialChannelTest, MissingHardwareOnCom2IsReported) {
    platform::ScriptedMessageBoxes boxes;
    platform::InstallMessageBoxes(&boxes);
    InstallFakeDriver(line, {1});
    // Ports count from 0, so port 1 appears as COM2 in the message.
    Settings().port = 1;
    EXPECT_EQ(OpenWithReport(Settings()), platform::CommCode(platform::CommError::kHardware));
    // Taken out before the checks: a failing ASSERT leaves the test at once, and the installed
    // pointer would then outlive the local boxes.
    platform::InstallMessageBoxes(nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Hardware not present\r\n\r\non COM2");
    EXPECT_EQ(boxes.shown[0].caption, "");
    EXPECT_EQ(boxes.shown[0].icon, platform::BoxIcon::Stop);
    EXPECT_EQ(Channel().openFlag, 0);
    EXPECT_EQ(Channel().portId, -1);
    // No line: the poll reads nothing, sends are dropped, carrier is absent.
    EXPECT_EQ(PollTerminalReceive(), 0);
    EXPECT_EQ(WriteByte('A'), 0);
    EXPECT_EQ(CarrierPresent(), 0);
    EXPECT_EQ(ReceiveCount(), 0);
    EXPECT_EQ(ReadByte(), 0);
}

// Here the port itself opens, but applying the settings fails. The channel must close it again,
// and the error code goes to the caller as well as into the box.
TEST_F(SerialChannelTest, SettingsFailureIsReportedWithItsCodeAndClosesThePort) {
    struct Case {
        platform::CommError code;
        const char* text;
    };
    const Case cases[] = {
        {.code = platform::CommError::kByteSize, .text = "Invalid byte size\r\n\r\non COM1"},
        {.code = platform::CommError::kBaudRate, .text = "Unsupported baud rate\r\n\r\non COM1"},
        {.code = platform::CommError::kDefaults,
         .text = "Error in default parameters\r\n\r\non COM1"},
        {.code = static_cast<platform::CommError>(-7),
         .text = "Windows returned an un-define error,\r\n\r\non COM1"},
    };
    for (const Case& c : cases) {
        platform::ScriptedMessageBoxes boxes;
        platform::InstallMessageBoxes(&boxes);
        // Makes the fake driver answer the setting of the line state with this code.
        line.setStateResult = c.code;
        EXPECT_EQ(OpenWithReport(Settings()), platform::CommCode(c.code));
        platform::InstallMessageBoxes(nullptr);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_FALSE(line.open);
        EXPECT_EQ(Channel().openFlag, 0);
    }
}

TEST_F(SerialChannelTest, OpenFailureTexts) {
    EXPECT_EQ(OpenFailureText(-1), "Invalid or unsupported ID");
    EXPECT_EQ(OpenFailureText(-2), "Device already open");
    EXPECT_EQ(OpenFailureText(-3), "Device not open");
    EXPECT_EQ(OpenFailureText(-4), "Unable to allocate queues");
    EXPECT_EQ(OpenFailureText(-10), "Hardware not present");
    EXPECT_EQ(OpenFailureText(5), "Windows returned an un-define error,");
}

TEST_F(SerialChannelTest, PortNeverChosenIsReportedThoughItsCodeEqualsThePort) {
    platform::ScriptedMessageBoxes boxes;
    platform::InstallMessageBoxes(&boxes);
    // The number -1 is both this port and the bad-ID code. Taking a result equal to the port as
    // success would therefore miss the failure. The message adds one to the port, which gives
    // COM0.
    Settings().port = -1;
    EXPECT_EQ(OpenWithReport(Settings()), platform::CommCode(platform::CommError::kBadId));
    platform::InstallMessageBoxes(nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Invalid or unsupported ID\r\n\r\non COM0");
}

TEST_F(SerialChannelTest, PortOutsideTheMapIsAnInvalidId) {
    // One value below the map and two above it. Each must be refused without the line being
    // opened.
    for (int16_t port : {-1, 9, 300}) {
        Settings().port = port;
        EXPECT_EQ(Open(Settings()), platform::CommCode(platform::CommError::kBadId)) << port;
        EXPECT_FALSE(line.open);
    }
}

TEST_F(SerialChannelTest, SuccessfulOpenReportsNothingAndRunsThePortHook) {
    platform::ScriptedMessageBoxes boxes;
    platform::InstallMessageBoxes(&boxes);
    // Starts at a number the open cannot report here, so a hook that was not called would show.
    int opened = -1;
    SetPortOpenedHook([&opened](int port) { opened = port; });
    Settings().port = 3;
    // On success the result is the port number itself, not a plain yes or no.
    EXPECT_EQ(OpenWithReport(Settings()), 3);
    platform::InstallMessageBoxes(nullptr);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(Channel().openFlag, 1);
    EXPECT_EQ(Channel().portId, 3);
    EXPECT_EQ(Channel().receiveQueueSize, 16384);
    EXPECT_EQ(Channel().transmitQueueSize, 4096);
}

TEST_F(SerialChannelTest, OpeningAnOpenChannelKeepsThePortWorking) {
    OpenPort();
    // The second open fails with its own code but must leave the first one untouched, which the
    // write below confirms.
    EXPECT_EQ(Open(Settings()), platform::CommCode(platform::CommError::kOpen));
    EXPECT_TRUE(line.open);
    EXPECT_EQ(Channel().openFlag, 1);
    EXPECT_EQ(WriteByte('x'), 1);
}

TEST_F(SerialChannelTest, CloseFlushesBothQueues) {
    OpenPort();
    Close();
    // Both queues are emptied once each on closing, so nothing queued there is carried over to the
    // next session.
    EXPECT_EQ(line.transmitFlushes, 1);
    EXPECT_EQ(line.receiveFlushes, 1);
    EXPECT_FALSE(line.open);
    EXPECT_EQ(PollDescriptor(), -1);
}

TEST_F(SerialChannelTest, OperationTableReachesTheChannel) {
    const ChannelOperations& ops = Channel().operations;
    // Checked with ASSERT because the next line calls through this pointer, and a null one would
    // end the whole test program.
    ASSERT_NE(ops.Open, nullptr);
    EXPECT_EQ(ops.Open(Settings()), 0);
    Receive("Q");
    EXPECT_EQ(ops.ReceiveCount(), 1);
    EXPECT_EQ(ops.ReadByte(), 'Q');
    EXPECT_EQ(ops.WriteByte('R'), 1);
    EXPECT_EQ(ops.CurrentRate(), 0xFF1F);
    ops.Idle();
    ops.Close();
    EXPECT_FALSE(line.open);
}

// ---- Modem status ------------------------------------------------------------

TEST_F(SerialChannelTest, CarrierAndRingReadings) {
    EXPECT_EQ(CarrierPresent(), 0);
    EXPECT_EQ(RingSeen(), 0);
    OpenPort();
    line.modemStatus = 0;
    CarrierPresent();  // whatever an earlier line left as the carrier state
    struct Step {
        int status;
        int carrier;
        int changed;
        int ring;
    };
    // The carrier reading keeps just bit 0x80, so 0xB0 after 0x80 | 0x30 is no change. The step
    // with 0x04 drops the carrier and brings the ring edge together, so both answers differ from
    // the step before. A status of -1 must leave the stored carrier as it is.
    const Step steps[] = {
        {0x00, 0x00, 0, 0}, {0x80 | 0x30, 0x80, 1, 0},
        {0xB0, 0x80, 0, 0},                      // the same carrier again: no change
        {0x04, 0x00, 1, 4}, {0x40, 0x00, 0, 0},  // the ring level itself is not the trailing edge
        {-1, 0x00, 0, 0},                        // no status: nothing changes
    };
    for (const Step& s : steps) {
        // The changed flag stays set until cleared, so without this a change in one step would
        // show in the next.
        ClearCarrierChanged();
        line.modemStatus = s.status;
        EXPECT_EQ(CarrierPresent(), s.carrier) << s.status;
        EXPECT_EQ(Channel().carrierChanged, s.changed) << s.status;
        EXPECT_EQ(RingSeen(), s.ring) << s.status;
    }
}

TEST_F(SerialChannelTest, CarrierChangedStaysSetUntilCleared) {
    OpenPort();
    line.modemStatus = 0x80;
    CarrierPresent();
    // A second reading with the same carrier must not take the flag back, or a change could be
    // missed by whoever looks later.
    CarrierPresent();
    EXPECT_EQ(Channel().carrierChanged, 1);
    EXPECT_EQ(Channel().carrierState, 0x80);
    // Clears the flag but not the stored state. The next reading compares equal to that state and
    // does not set the flag again.
    ClearCarrierChanged();
    CarrierPresent();
    EXPECT_EQ(Channel().carrierChanged, 0);
}

TEST_F(SerialChannelTest, ARingEdgeShownOnceIsNotLostToTheCarrierReading) {
    OpenPort();
    line.modemStatus = 0;
    // The idle poll reads the carrier before the ring.
    line.edgeBits = platform::kMsrTrailingRing;
    EXPECT_EQ(PollTerminalReceive(), 0);
    EXPECT_EQ(Prm().Byte(fld::kRingSeen), 1);

    // The status line's carrier reading comes between two ring readings.
    Prm().SetByte(fld::kRingSeen, 0);
    line.edgeBits = platform::kMsrTrailingRing;
    // This reading meets the ring edge first. It has to keep the edge for RingSeen, which hands it
    // out once and then answers 0.
    EXPECT_EQ(CarrierPresent(), 0);
    EXPECT_EQ(RingSeen(), 4);
    EXPECT_EQ(RingSeen(), 0);  // one ring is reported once
    EXPECT_EQ(PollTerminalReceive(), 0);
    EXPECT_EQ(Prm().Byte(fld::kRingSeen), 0);

    // A ring of the closed port is not reported on the next one.
    line.edgeBits = platform::kMsrTrailingRing;
    // Picks up the edge and leaves it unclaimed, so that it would come up after reopening if it
    // were kept across the close.
    CarrierPresent();
    Close();
    OpenPort();
    EXPECT_EQ(RingSeen(), 0);
}

// DTR is raised from the open on, and the channel knows how it last set it.
TEST_F(SerialChannelTest, DtrAndRts) {
    EXPECT_FALSE(DtrRaised()) << "no port";
    OpenPort();
    EXPECT_TRUE(DtrRaised());
    SetDtr(1);
    // Anything but zero counts as on, not just 1.
    SetRts(5);
    EXPECT_TRUE(line.dtr);
    EXPECT_TRUE(line.rts);
    EXPECT_TRUE(DtrRaised());
    SetDtr(0);
    SetRts(0);
    EXPECT_FALSE(line.dtr);
    EXPECT_FALSE(line.rts);
    EXPECT_FALSE(DtrRaised());
    Close();
    OpenPort();
    // The earlier SetDtr(0) is not remembered across the close: opening raises the signal again.
    EXPECT_TRUE(DtrRaised());
    Close();
    EXPECT_FALSE(DtrRaised());
}

// ---- Terminal poll and byte readers -------------------------------------------

struct Screen {
    std::vector<std::vector<uint8_t>> blocks;
    BlockSink Sink() {
        return [this](const uint8_t* b, int n) { blocks.emplace_back(b, b + n); };
    }
};

TEST_F(SerialChannelTest, TerminalPollHandsAtMost1024BytesPerTurn) {
    Screen screen;
    SetTerminalDisplay(screen.Sink());
    OpenPort();
    ReceiveN(2500);
    EXPECT_EQ(PollTerminalReceive(), 1024);
    EXPECT_EQ(PollTerminalReceive(), 1024);
    EXPECT_EQ(PollTerminalReceive(), 452);
    ASSERT_EQ(screen.blocks.size(), 3u);
    EXPECT_EQ(screen.blocks[2].back(), static_cast<uint8_t>(2499));
    // Each poll asks for 1024, also the last one that gets just 452. The limit lies in the request
    // and does not depend on what is waiting.
    EXPECT_EQ(line.readSizes, (std::vector<int>{1024, 1024, 1024}));
    EXPECT_EQ(Capture().Count(), 2500u - 2 * 1025u);
}

TEST_F(SerialChannelTest, IdleTerminalPollTakesCarrierAndRing) {
    OpenPort();
    line.modemStatus = 0;
    // Takes a reading without carrier as the starting point, so the 0x80 below counts as a change.
    CarrierPresent();
    ClearCarrierChanged();
    line.modemStatus = 0x80 | 0x04;
    EXPECT_EQ(PollTerminalReceive(), 0);
    EXPECT_EQ(Channel().carrierState, 0x80);
    EXPECT_EQ(Channel().carrierChanged, 1);
    // The poll itself stores the ring in the record, so no separate RingSeen call is needed.
    EXPECT_EQ(Prm().Byte(fld::kRingSeen), 1);
}

TEST_F(SerialChannelTest, BytesAProtocolLeftBehindReachTheScreenFirst) {
    Screen screen;
    SetTerminalDisplay(screen.Sink());
    OpenPort();
    Receive("**B0100\r\nWelcome");
    // Reading one byte moves the whole waiting text into the local buffer, which leaves 15 of its
    // 16 characters there.
    EXPECT_EQ(ReadByte(), '*');
    Receive(" back");
    // The poll hands out the local rest by itself and does not join it with " back", which is
    // still with the driver and comes with the next poll.
    EXPECT_EQ(PollTerminalReceive(), 15);
    EXPECT_EQ(PollTerminalReceive(), 5);
    ASSERT_EQ(screen.blocks.size(), 2u);
    EXPECT_EQ(std::string(screen.blocks[0].begin(), screen.blocks[0].end()), "*B0100\r\nWelcome");
    EXPECT_EQ(std::string(screen.blocks[1].begin(), screen.blocks[1].end()), " back");
}

// Bytes looked at stay unread: they reach the history only when read, every reader
// takes them first and in order, and they go with a flush or a close.
TEST_F(SerialChannelTest, LookedAtBytesStayUnreadUntilAReaderTakesThem) {
    Screen screen;
    SetTerminalDisplay(screen.Sink());
    OpenPort();
    Receive("\r\nCONNECT 9600\r\nWelcome");
    EXPECT_EQ(LookAhead(), "\r\nCONNECT 9600\r\nWelcome");
    Receive(" back");
    EXPECT_EQ(HistoryContains("CONNECT"), -1) << "not read yet";
    // 23 bytes already looked at and 5 still with the driver: the count covers both places.
    EXPECT_EQ(ReceiveCount(), 28);
    EXPECT_EQ(ReadByteUnbuffered(), '\r');
    // Looking again adds what the driver has received since, behind the bytes already held.
    EXPECT_EQ(LookAhead(), "\nCONNECT 9600\r\nWelcome back");
    EXPECT_EQ(PollTerminalReceive(), 27);
    ASSERT_EQ(screen.blocks.size(), 1u);
    EXPECT_EQ(std::string(screen.blocks[0].begin(), screen.blocks[0].end()),
              "\nCONNECT 9600\r\nWelcome back");
    EXPECT_GE(HistoryContains("CONNECT"), 0);
    EXPECT_EQ(LookAhead(), "");

    // The look-ahead holds 1,024 bytes; the rest waits with the driver.
    ReceiveN(1500);
    EXPECT_EQ(LookAhead().size(), 1024u);
    EXPECT_EQ(ReceiveCount(), 1500);
    // The first poll takes the 1024 bytes held by the look-ahead, and the second gets the other
    // 476 from the driver.
    EXPECT_EQ(PollTerminalReceive(), 1024);
    EXPECT_EQ(PollTerminalReceive(), 476);
    EXPECT_EQ(screen.blocks.back().back(), static_cast<uint8_t>(1499 % 256));

    Receive("stale");
    LookAhead();
    // The flush has to drop the bytes already looked at too. Emptying just the driver's queue
    // would leave "stale" to be read.
    FlushReceive();
    EXPECT_EQ(ReceiveCount(), 0);
    Receive("gone");
    LookAhead();
    Close();
    OpenPort();
    // Empties the fake driver, so whatever LookAhead returned now could come only from bytes kept
    // across the close.
    line.incoming.clear();
    EXPECT_EQ(LookAhead(), "");
}

TEST_F(SerialChannelTest, ByteReadersRefillSizes) {
    OpenPort();
    Receive("OK\r\n");
    EXPECT_EQ(ReceiveCount(), 4);
    EXPECT_EQ(ReadByteUnbuffered(), 'O');
    EXPECT_EQ(ReceiveCount(), 3);  // the rest is still with the driver
    EXPECT_EQ(ReadByte(), 'K');
    EXPECT_EQ(ReceiveCount(), 2);  // now in the local buffer
    EXPECT_EQ(line.incoming.size(), 0u);
    EXPECT_EQ(ReadByteUnbuffered(), '\r');  // the local buffer is used up first
    EXPECT_EQ(ReadByte(), '\n');
    // With nothing left the reader returns 0, the same as a received zero byte. ReceiveCount is
    // what tells the two apart.
    EXPECT_EQ(ReadByte(), 0);
    // The unbuffered read asks the driver for 1 byte. ReadByte asks for 4096 and gets "K\r\n", the
    // next two reads come from that buffer, and the last one asks again in vain.
    EXPECT_EQ(line.readSizes, (std::vector<int>{1, 4096, 4096}));
    EXPECT_EQ(HistoryContains("OK\r\n"), 0);
}

TEST_F(SerialChannelTest, ReadErrorKeepsTheBytes) {
    OpenPort();
    Receive("noise");
    line.errorOnNextRead = true;
    const int before = line.statusReads;
    uint8_t buffer[16];
    EXPECT_EQ(ReadBlock(buffer, sizeof buffer), 5);
    // One extra status read answers the error, and the five bytes that came with it still count as
    // received.
    EXPECT_EQ(line.statusReads, before + 1);
    EXPECT_EQ(HistoryContains("noise"), 0);
}

TEST_F(SerialChannelTest, LastReceiveTimeFollowsNonEmptyReads) {
    OpenPort();
    uint8_t buffer[4];
    Receive("x");
    ReadBlock(buffer, sizeof buffer);
    const uint32_t first = LastReceiveTime();
    EXPECT_NE(first, 0u);
    // An empty read must not move the time, since a quiet line is measured from the last real
    // byte.
    EXPECT_EQ(ReadBlock(buffer, sizeof buffer), 0);
    EXPECT_EQ(LastReceiveTime(), first);
}

TEST_F(SerialChannelTest, DiscardAndFlushReceiveFanOutThenEmpty) {
    // Without an open port there is nothing to discard, and the result is 0 instead of 1.
    EXPECT_EQ(DiscardInput(), 0);
    struct Count {
        int n = 0;
    } engaged;
    SetAutoEngageMatcher([&engaged](uint8_t) { ++engaged.n; });
    OpenPort();
    ReceiveN(10000);
    EXPECT_EQ(DiscardInput(), 1);
    // Discarded bytes are still shown to the matcher, all 10000 of them. The history is emptied
    // only afterwards.
    EXPECT_EQ(engaged.n, 10000);
    EXPECT_EQ(ReceiveCount(), 0);
    EXPECT_EQ(History().Length(), 0);

    Receive("abc");
    // Pulls "abc" into the local buffer, so the flush finds "bc" there and "def" with the driver
    // and has to pass on both.
    EXPECT_EQ(ReadByte(), 'a');
    Receive("def");
    EXPECT_EQ(FlushReceive(), 1);
    EXPECT_EQ(line.receiveFlushes, 1);
    EXPECT_EQ(ReceiveCount(), 0);
    EXPECT_EQ(ReadByte(), 0);
    EXPECT_EQ(HistoryContains("abcdef"), 0);  // FlushReceive keeps the history
}

TEST_F(SerialChannelTest, DiscardInputEndsEvenWhenThePeerNeverStops) {
    OpenPort();
    // 2 MiB are waiting and the call gives up after 1 MiB, so a sender that never pauses cannot
    // hold the program in the loop.
    ReceiveN(2 * 1024 * 1024);
    EXPECT_EQ(DiscardInput(), 1);
    EXPECT_EQ(line.incoming.size(), 1024u * 1024u);
}

// ---- Sending -----------------------------------------------------------------

TEST_F(SerialChannelTest, SendBytesAddsLfAfterCrAndRecordsTheOriginal) {
    struct Case {
        int option;
        const char* sent;
    };
    // Only the value 1 adds the line feed, so 2 behaves like 0. The recorder gets the text without
    // the added characters in all three cases.
    const Case cases[] = {{.option = 1, .sent = "A\r\nB\r\n"},
                          {.option = 0, .sent = "A\rB\r"},
                          {.option = 2, .sent = "A\rB\r"}};
    for (const Case& c : cases) {
        std::string recorded;
        SetSendRecorder([&recorded](uint8_t b) { recorded += char(b); });
        Prm().SetWord(fld::kLfAfterCr, c.option);
        OpenPort();
        line.written.clear();
        SendBytes("A\rB\r");
        EXPECT_EQ(std::string(line.written.begin(), line.written.end()), c.sent);
        EXPECT_EQ(recorded, "A\rB\r");
        Close();
    }
}

TEST_F(SerialChannelTest, FullTransmitQueueIsWaitedOn) {
    OpenPort();
    // The fake driver turns down three attempts and takes the fourth, so the byte arrives late but
    // exactly once.
    line.refuseWrites = 3;
    EXPECT_EQ(WriteByte(0xE5), 1);
    EXPECT_EQ(line.written, (std::vector<uint8_t>{0xE5}));
    EXPECT_EQ(line.refuseWrites, 0);
}

TEST_F(SerialChannelTest, AStalledLineDropsBytesWithoutWaitingAgain) {
    SetSendWaitLimit(30);
    OpenPort();
    // Far more refusals than the short wait can use up, so the wait ends by its time limit.
    line.refuseWrites = 1000000;
    EXPECT_EQ(WriteByte('a'), 0);
    const int afterWait = line.refuseWrites;
    // After one wait that ran out, further bytes get a single attempt. Otherwise a long text on a
    // dead line would wait its full time for each character.
    EXPECT_EQ(WriteByte('b'), 0);
    EXPECT_EQ(line.refuseWrites, afterWait - 1);  // one attempt, no wait
    // The line takes bytes again, and the successful write of 'c' ends the stalled state. That is
    // why the two refusals set next are waited out.
    line.refuseWrites = 0;
    EXPECT_EQ(WriteByte('c'), 1);
    line.refuseWrites = 2;
    EXPECT_EQ(WriteByte('d'), 1);  // a line that recovered waits again
    EXPECT_EQ(line.written, (std::vector<uint8_t>{'c', 'd'}));
}

}  // namespace
}  // namespace ov::serial::testing
