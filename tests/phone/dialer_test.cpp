// The dialer: its dial strings, and its step machine against a scripted modem on an
// exec: line (a real pseudo-terminal and a real program answering AT commands).

#include <poll.h>

#include <chrono>
#include <fstream>
#include <iostream>

#include "channel_modem.h"
#include "loopback_board.h"
#include "phone/call_log.h"
#include "phone/dialer.h"
#include "phone_fixture.h"
#include "platform/clock.h"
#include "platform/modem_driver.h"
#include "serial/channel_state.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"

namespace ov::phone::testing {
namespace {

using config::Prm;

// The dialled string is prefix, number and suffix, and an entry's own prefix replaces the modem's.
// With the filter flag set, a modifier is looked for in the number; whatever follows its first
// blank takes the place of the match and of all before it. So "1-602- 9," turns "1-602-555" into
// "9,555", and without a blank the match is just dropped.
TEST(DialString, Table) {
    struct Case {
        const char* name;
        const char* number;
        const char* entryPrefix;
        bool ldFilter;
        const char* modifier1;
        const char* modifier2;
        const char* suffix;
        const char* dialled;
    } cases[] = {
        {.name = "modem prefix",
         .number = "555-0100",
         .entryPrefix = "",
         .ldFilter = false,
         .modifier1 = "1-602-",
         .modifier2 = "",
         .suffix = "",
         .dialled = "ATDT555-0100"},
        {.name = "entry prefix, blanks dropped",
         .number = "  555",
         .entryPrefix = "  ATDP",
         .ldFilter = false,
         .modifier1 = "",
         .modifier2 = "",
         .suffix = ";",
         .dialled = "ATDP555;"},
        {.name = "filter off: modifiers not consulted",
         .number = "1-602-555",
         .entryPrefix = "",
         .ldFilter = false,
         .modifier1 = "1-602-",
         .modifier2 = "",
         .suffix = "",
         .dialled = "ATDT1-602-555"},
        {.name = "modifier without a blank strips",
         .number = "1-602-555",
         .entryPrefix = "",
         .ldFilter = true,
         .modifier1 = "1-602-",
         .modifier2 = "",
         .suffix = "",
         .dialled = "ATDT555"},
        {.name = "modifier with a blank replaces",
         .number = "1-602-555",
         .entryPrefix = "",
         .ldFilter = true,
         .modifier1 = "1-602- 9,",
         .modifier2 = "",
         .suffix = "",
         .dialled = "ATDT9,555"},
        {.name = "match in the middle drops what came before",
         .number = "9,1-602-555",
         .entryPrefix = "",
         .ldFilter = true,
         .modifier1 = "1-602-",
         .modifier2 = "",
         .suffix = "",
         .dialled = "ATDT555"},
        {.name = "first matching modifier wins",
         .number = "1-800-555",
         .entryPrefix = "",
         .ldFilter = true,
         .modifier1 = "1-602-",
         .modifier2 = "1-800- *70,",
         .suffix = "",
         .dialled = "ATDT*70,555"},
        {.name = "network address",
         .number = "127.0.0.1:2323",
         .entryPrefix = "",
         .ldFilter = true,
         .modifier1 = "1-602-",
         .modifier2 = "",
         .suffix = "",
         .dialled = "ATDT127.0.0.1:2323"},
    };
    config::ParameterRecord& prm = Prm();
    for (const Case& c : cases) {
        // The parameter record is shared, so it is cleared for each case; otherwise a suffix or
        // modifier from one row would carry over into the next.
        prm.Clear();
        prm.SetText(fld::kModemDialPrefix, "ATDT");
        // The modifiers are tried in this order. For "1-800-555" the first, "1-602-", is not
        // found, so the second applies and gives "*70,555".
        prm.SetText(fld::kDialModifiers[0], c.modifier1);
        prm.SetText(fld::kDialModifiers[1], c.modifier2);
        prm.SetText(fld::kModemDialSuffix, c.suffix);
        PhoneEntry e = Named("x", c.number);
        e.dialPrefix = c.entryPrefix;
        if (c.ldFilter) e.flags |= kFlagLdFilter;
        EXPECT_EQ(BuildDialString(e, prm), c.dialled) << c.name;
    }
}

// The parts add up to 70 + 3 + 30 = 103 characters. Prefix and number take 73, so only 6 of the
// suffix's 30 letters are kept.
TEST(DialString, IsCutAt79Characters) {
    config::ParameterRecord& prm = Prm();
    prm.Clear();
    prm.SetText(fld::kModemDialPrefix, std::string(70, 'P'));
    prm.SetText(fld::kModemDialSuffix, std::string(30, 'S'));
    EXPECT_EQ(BuildDialString(Named("x", "555"), prm).size(), 79u);
}

// The wait is stored in one byte. Read as a signed value, 200 would become -56 and the wait would
// be over before it began.
TEST(DialWait, LongWaitsAreNotNegative) {
    config::ParameterRecord& prm = Prm();
    prm.SetByte(fld::kDialWait, 200);
    EXPECT_EQ(DialWaitSeconds(prm), 200);
}

TEST(ManualDial, StartsFromAnEmptyEntry) {
    // Forty digits are more than the number field takes, so the entry keeps the first 26.
    const PhoneEntry e = ManualEntry(std::string(40, '5'), 126);
    EXPECT_EQ(e.phoneNumber.size(), 26u);
    EXPECT_EQ(e.systemName, "Manual dial");
    EXPECT_EQ(e.captureFile, "Manual");
    EXPECT_TRUE(e.password.empty());
    EXPECT_TRUE(e.alias.empty());
    EXPECT_TRUE(e.id.empty());
    EXPECT_EQ(e.flags, kFlagWritten) << "no capture, auto-login or EMSI of another entry";
    EXPECT_TRUE(IsManualEntry(e));
}

// Runs a dialer against a modem program on COM1. The program takes its behaviour from the number
// dialled: "BUSY2", "SILENT" or "HANGUP" are not real numbers but choose what it answers. What the
// dialer asks of its session is only recorded here, for the tests to compare.
class ScriptedDial : public PhoneTest {
protected:
    void SetUp() override {
        PhoneTest::SetUp();
        config::ParameterRecord& prm = Prm();
        prm.SetWord(fld::kCaptureHandle, -1);
        // Port number 0 is COM1, the one port that OpenScriptedModem maps.
        prm.SetWord(fld::kPortNumber, 0);
        prm.SetByte(fld::kBaudIndex, 7);
        // A default that keeps a lost answer from using up a test's time limit; tests that depend
        // on the wait set their own value after SetUp.
        prm.SetByte(fld::kDialWait, 5);
        prm.SetText(fld::kDialModifiers[0], "");
        // The port and speed fields have to be set before this, since it loads the line settings
        // and opens the port.
        ASSERT_TRUE(OpenScriptedModem(temp.Path(), modemLog));
        session.ClearScreen = [this] { ++cleared; };
        session.RunMacro = [this](const std::string& text) { macros.push_back(text); };
        session.OpenCapture = [this](const std::string& name) { captures.push_back(name); };
    }
    void TearDown() override {
        serial::Close();
        // The log shows which commands reached the modem, which tells a dialer that sent nothing
        // from a modem that answered wrongly.
        if (HasFailure()) std::cerr << "modem log:\n" << ReadText(modemLog) << "\n";
    }

    // Steps the dialer as the main loop would, waiting on the line between turns,
    // until it connects, makes more than maxTries attempts or seconds run out.
    bool DialUntil(Dialer& dialer, int maxTries, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const StepReport r = dialer.Step();
            if (r.resultShown) results.push_back(r.resultText);
            if (r.connected) return true;
            // Tries counts attempts begun, so with maxTries = 2 the loop ends as the third one
            // starts. That is why tests of endless redialling expect 3.
            if (dialer.Tries() > maxTries) return false;
            // Wakes as soon as the line has something to read, and after 20 ms at the latest, so
            // that the dialer can also notice a wait that has run out.
            pollfd p{serial::PollDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
        return false;
    }
    // The dial commands the modem has received, once it has logged at least want of
    // them (or after two seconds).
    std::vector<std::string> Dials(size_t want = 1) {
        // The modem is another process and writes its log in its own time, so a command just sent
        // may not be there yet. 100 turns of 20 ms make the two seconds.
        for (int wait = 0; wait < 100 && ReadDials().size() < want; ++wait) ::poll(nullptr, 0, 20);
        return ReadDials();
    }
    std::vector<std::string> ReadDials() {
        std::vector<std::string> out;
        std::ifstream in(modemLog);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("ATDT")) out.push_back(line);
        return out;
    }
    // Makes entry slot of a directory the current one, as the directory window does.
    void Choose(const std::vector<PhoneEntry>& entries, int slot) {
        WriteDirectory(entries);
        // OpenPhoneDirectory returns the number of entries, so the slot must be below it before
        // LoadEntry may use it.
        ASSERT_GT(OpenPhoneDirectory(), slot);
        LoadEntry(slot);
        phone.header.currentIndex = static_cast<uint16_t>(slot);
        PublishEntryTexts();
        // The directory is not kept open during the call. A test that looks at phone.block
        // afterwards has to open it again, and so sees what was written to disk.
        ReleaseDirectory();
    }

    std::string modemLog = temp / "modem.log";
    serial::ChannelState channel;
    // Declared after channel, so it is constructed later and destroyed first: the channel is never
    // installed before it exists or after it is gone.
    platform::ScopedInstall<serial::ChannelState> channelInstalled{channel};
    DialerSession session;
    int cleared = 0;
    std::vector<std::string> macros;
    std::vector<std::string> captures;
    std::vector<std::string> results;
};

TEST_F(ScriptedDial, ConnectUpdatesTheEntryAndArmsItsAutomation) {
    PhoneEntry board = Named("Board", "555");
    board.flags |= kFlagCapture | kFlagAutoLogin | kFlagIemsi;
    board.captureFile = "BD[MODA]";
    // The board is put in slot 1 so that an update that went to the first entry by mistake would
    // show.
    Choose({Named("Other", "1"), board}, 1);
    Dialer dialer(ChannelModem(), session);
    dialer.Start();
    ASSERT_TRUE(DialUntil(dialer, 1, 10));
    EXPECT_EQ(dialer.Tries(), 1);
    EXPECT_EQ(dialer.LastResult(), ModemResult::Connect1);
    ASSERT_FALSE(results.empty());
    // Only the beginning is compared, since the result text runs on from the match for up to 40
    // characters of the receive history and may include what came after it.
    EXPECT_TRUE(results.back().starts_with("CONNECT 57600")) << results.back();
    EXPECT_EQ(Dials(), std::vector<std::string>{"ATDT555"});
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(captures, std::vector<std::string>{"BD[MODA]"});
    EXPECT_TRUE(macros.empty());
    EXPECT_EQ(Prm().Byte(fld::kAutoLoginArmed), 1);
    EXPECT_EQ(Prm().Byte(fld::kEmsiReplyAllowed), 1);
    EXPECT_EQ(phone.copies.entry.systemName, "Board");
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    // The fixed test clock makes the date exact. Entry 0 was not called, so its date must still be
    // 0.
    EXPECT_EQ(phone.block[1].lastDate, static_cast<uint32_t>(FixedNow()));
    EXPECT_EQ(phone.block[0].lastDate, 0u);
}

// A connection is acted on as its CONNECT arrives, not at the next second or after a
// pause, and what the board sent with it is left, every byte, for the terminal.
TEST_F(ScriptedDial, ConnectIsActedOnAtOnceAndWhatFollowsItStaysUnread) {
    Choose({Named("Board", "WELCOME")}, 0);
    Dialer dialer(ChannelModem(), session);
    const auto start = std::chrono::steady_clock::now();
    dialer.Start();
    ASSERT_TRUE(DialUntil(dialer, 1, 10));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // A step that looked at the line only once a second, or paused after connecting, would risk
    // going over this limit.
    EXPECT_LT(took.count(), 1.5) << "seconds from the dial to the connection";
    EXPECT_EQ(cleared, 1);
    std::string rest;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The text can arrive in several pieces, so they are gathered until the prompt is complete or
    // five seconds have passed.
    while (rest.find("Name? ") == std::string::npos && std::chrono::steady_clock::now() < end) {
        uint8_t buffer[256];
        const int n = serial::ReadBlock(buffer, sizeof buffer);
        rest.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        if (n == 0) {
            pollfd p{serial::PollDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
    }
    // The modem's answer is read up to its CR, so the line feed that ends the CONNECT line is
    // still waiting and comes first here.
    EXPECT_EQ(rest, "\nWelcome\r\nName? ");
}

TEST_F(ScriptedDial, BusyRedialsUntilItConnects) {
    // The modem answers BUSY twice and connects on the third dial, well within the five tries
    // allowed.
    Choose({Named("Board", "BUSY2")}, 0);
    Dialer dialer(ChannelModem(), session);
    dialer.Start();
    ASSERT_TRUE(DialUntil(dialer, 5, 15));
    EXPECT_EQ(dialer.Tries(), 3);
    EXPECT_EQ(Dials(3).size(), 3u);
    ASSERT_GE(results.size(), 3u);
    EXPECT_TRUE(results[0].starts_with("BUSY"));
}

TEST_F(ScriptedDial, NoCarrierRedialsAndNeverConnects) {
    Choose({Named("Board", "NOCARRIER")}, 0);
    // Longer than the 15 seconds this test may run, so the redials can only come from the NO
    // CARRIER answer and not from the wait running out.
    Prm().SetByte(fld::kDialWait, 30);
    Dialer dialer(ChannelModem(), session);
    dialer.Start();
    EXPECT_FALSE(DialUntil(dialer, 2, 15));
    EXPECT_EQ(dialer.Tries(), 3);
    EXPECT_EQ(dialer.LastResult(), ModemResult::NoCarrier);
    EXPECT_EQ(cleared, 0);
    // No connection was made, so there must be no entry to charge a call to.
    EXPECT_TRUE(phone.copies.path.empty());
}

TEST_F(ScriptedDial, SilenceRedialsWhenTheWaitRunsOut) {
    Choose({Named("Board", "SILENT")}, 0);
    // Even a wait of 0 must leave the modem some time, or the dialer would redial on every step.
    Prm().SetByte(fld::kDialWait, 0);
    Dialer dialer(ChannelModem(), session);
    dialer.Start();
    const uint32_t start = platform::TickCount();
    EXPECT_FALSE(DialUntil(dialer, 2, 10));
    EXPECT_EQ(dialer.Tries(), 3);
    // The third attempt starts after two full waits. A second is about 18 ticks, so at least 36
    // ticks must have passed.
    EXPECT_GE(platform::TickCount() - start, 2u * 18) << "each wait lasts at least a second";
    // A wait that runs out is not an answer from the modem, so no result is shown for it.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(Dials(3).size(), 3u);
}

TEST_F(ScriptedDial, ManualDialLeavesTheDirectoryAlone) {
    WriteDirectory({Named("Board", "555")});
    const std::vector<uint8_t> before = ReadBytes(path);
    // Set directly rather than through Choose, so there is no directory slot behind the entry. The
    // file on disk is there to prove that a connection does not write to it.
    phone.current = ManualEntry("777", 126);
    Dialer dialer(ChannelModem(), session);
    dialer.Start();
    ASSERT_TRUE(DialUntil(dialer, 1, 10));
    EXPECT_EQ(Dials(), std::vector<std::string>{"ATDT777"});
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(phone.copies.path.empty()) << "nothing to charge the call to";
    EXPECT_TRUE(macros.empty());
}

TEST_F(ScriptedDial, RecorderRunningArmsNothing) {
    PhoneEntry board = Named("Board", "555");
    board.flags |= kFlagAutoLogin | kFlagIemsi;
    Choose({board}, 0);
    Prm().SetByte(fld::kScriptRecording, 1);
    // Set beforehand, so that the 0 expected below shows the dialer cleared it and did not merely
    // leave it unset.
    Prm().SetByte(fld::kAutoLoginArmed, 1);
    Dialer dialer(ChannelModem(), session);
    dialer.Start();
    ASSERT_TRUE(DialUntil(dialer, 1, 10));
    EXPECT_EQ(Prm().Byte(fld::kAutoLoginArmed), 0);
    EXPECT_EQ(Prm().Byte(fld::kEmsiReplyAllowed), 0);
}

TEST_F(ScriptedDial, RemoteHangUpIsLoggedAndCounted) {
    Choose({Named("Board", "HANGUP")}, 0);
    Dialer dialer(ChannelModem(), session);
    dialer.Start();
    ASSERT_TRUE(DialUntil(dialer, 1, 10));
    // The status line's part: wait for the carrier to drop, then log the call.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The modem program connects first and hangs up by itself a little later; the call may be
    // logged only once the carrier is gone.
    while (serial::CarrierPresent() && std::chrono::steady_clock::now() < end)
        platform::TickDelay(1);
    ASSERT_EQ(serial::CarrierPresent(), 0);
    const std::string log = temp / "OV.LOG";
    WriteCallLogAt(LocalNow(), platform::TickCount(), log);
    const std::string text = ReadText(log);
    // The last digit of the time is left open because the length of the call varies; anything
    // under ten seconds fits.
    EXPECT_NE(text.find("\r\nBoard                 |  HANGUP                |  00:00:0"),
              std::string::npos)
        << text;
    ASSERT_EQ(OpenPhoneDirectory(), 1);
    EXPECT_GT(phone.block[0].lastLineTime, 0u);
    // This is the entry's first call, so the month's total must equal the time of that one call.
    EXPECT_EQ(phone.block[0].monthTotals[11], phone.block[0].lastLineTime);
}

TEST_F(PhoneTest, NetworkModemDialsAHostAndPortEntry) {
    serial::ChannelState channel;
    // This test uses the plain phone fixture, which has no channel of its own, so it installs one.
    // channel is declared first because the installation refers to it until the end of the test.
    platform::ScopedInstall<serial::ChannelState> installed(channel);
    LoopbackBoard board;
    ASSERT_GT(board.Port(), 0);
    config::ParameterRecord& prm = Prm();
    prm.SetWord(fld::kCaptureHandle, -1);
    prm.SetByte(fld::kDialWait, 20);
    serial::InitChannel();
    // Listening on port 0 lets the system choose a free one, so the test does not depend on a
    // fixed port being unused.
    std::ofstream(temp / "PORTS.INI") << "COM1=modem\nLISTEN=127.0.0.1:0\n";
    serial::SetPortMapFile(temp / "PORTS.INI");
    // Must come before Open, which finds COM1 mapped to "modem" and needs the driver for it.
    platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
    serial::LoadLineSettings(serial::Settings());
    ASSERT_EQ(serial::Open(serial::Settings()), 0);

    // The board's port is known only at run time, so the directory entry is made here. The number
    // goes into the dial string unchanged, colon and all.
    const std::string address = "127.0.0.1:" + std::to_string(board.Port());
    WriteDirectory({Named("Loopback", address)});
    ASSERT_EQ(OpenPhoneDirectory(), 1);
    ASSERT_TRUE(SelectEntryForDial(0));
    DialerSession session;
    Dialer dialer(ChannelModem(), session);
    dialer.Start();
    EXPECT_EQ(dialer.DialString(), "ATDT" + address);
    bool connected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!connected && std::chrono::steady_clock::now() < end) {
        // The loop ends as soon as this turns true, so a later step cannot overwrite the result.
        connected = dialer.Step().connected;
        pollfd p{serial::PollDescriptor(), POLLIN, 0};
        ::poll(&p, 1, 20);
    }
    ASSERT_TRUE(connected);
    EXPECT_EQ(dialer.Tries(), 1);
    EXPECT_EQ(board.Callers(), 1);
    // The board stays on the line until it hangs up; the modem keeps carrier meanwhile.
    ASSERT_EQ(serial::CarrierPresent(), serial::kCarrierBit);
    board.HangUp();
    const auto drop = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (serial::CarrierPresent() && std::chrono::steady_clock::now() < drop) {
        uint8_t buffer[256];
        serial::ReadBlock(buffer, sizeof buffer);
        platform::TickDelay(1);
    }
    ASSERT_EQ(serial::CarrierPresent(), 0) << "the board hung up";
    // The status line is not running here, so the test logs the call itself, after the carrier has
    // dropped.
    WriteCallLogAt(LocalNow(), platform::TickCount(), temp / "OV.LOG");
    EXPECT_NE(ReadText(temp / "OV.LOG").find("\r\nLoopback"), std::string::npos);
    serial::Close();
    // The driver is registered for the whole process, so it is taken out again, or later tests
    // would still have it.
    platform::RegisterModemDriver(nullptr);
}

}  // namespace
}  // namespace ov::phone::testing
