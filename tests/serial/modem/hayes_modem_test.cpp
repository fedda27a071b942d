// The modem's command and data states, driven with bytes and a clock of our own.

#include "serial/modem/hayes_modem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ov::modem {
namespace {

// The modem's whole output lands here. Successive writes to one side run together into one string,
// so tests check the exact bytes but not how they were split into calls. Actions keep their order,
// and nothing is carried out: a test must report the outcome of a dial itself.
struct Recorder : ModemSink {
    std::string dte;
    std::string line;
    std::vector<std::string> actions;
    void ToDte(std::string_view b) override { dte += b; }
    void ToLine(std::string_view b) override { line += b; }
    void Dial(const DialTarget& t) override {
        actions.push_back("dial " + t.host + ":" + std::to_string(t.port) +
                          (t.protocol == LineProtocol::kRaw      ? " raw"
                           : t.protocol == LineProtocol::kTelnet ? " telnet"
                                                                 : ""));
    }
    void Answer() override { actions.push_back("answer"); }
    void HangUp() override { actions.push_back("hangup"); }
};

// A modem on a clock that stands still until a test moves it. Type and Advance tick the modem at
// each of its deadlines, so seconds of guard time or ringing pass without real waiting.
class ModemFixture {
public:
    ModemFixture() : modem(sink) {
        // This rate is what the tests expect back in "CONNECT 57600", or as 18 when results are
        // numeric.
        modem.SetRate(57600);
        // The lookup compares the whole string, so "(555) 123-4" plus the final digits only
        // matches if the modem passes bare digits. Any other number is unlisted, which the dial
        // cases expect to end in NO DIALTONE, or NO CARRIER under X0.
        modem.SetDialTable([](const std::string& digits) -> std::optional<std::string> {
            if (digits == "5551234") return "bbs.example.org:2323";
            return std::nullopt;
        });
        sink.actions.clear();
    }
    // Types text at the current time, then lets time pass.
    std::string Type(std::string_view text, int64_t afterMs = 0) {
        // Only the terminal side is cleared, so the result holds the echo and answers of this call
        // alone. Line bytes and actions pile up until a test clears them.
        sink.dte.clear();
        modem.DteBytes(text, now);
        // Even with afterMs at 0 this ticks the modem once, so anything due at the current time
        // happens before the result is returned.
        Advance(afterMs);
        return sink.dte;
    }
    // Steps from deadline to deadline rather than jumping to the end, so a timer that sets the
    // next one, such as a repeated ring, runs at its proper time. Each Tick must clear or move the
    // deadline it was called for, or the loop would not finish.
    void Advance(int64_t ms) {
        int64_t end = now + ms;
        while (true) {
            std::optional<int64_t> next = modem.NextDeadline();
            // A deadline that falls exactly on the end still fires: after Advance(1000), a timer
            // due in 1000 ms has run.
            if (!next || *next > end) break;
            // A deadline may already have passed; the clock must not run backwards to meet it.
            now = std::max(now, *next);
            modem.Tick(now);
        }
        now = end;
        modem.Tick(now);
    }
    // Dials and connects, leaving the modem in data state.
    void GoOnline() {
        // Echo goes off first, and stays off for the rest of the test, so later answers hold no
        // typed text.
        Type("ATE0\r");
        Type("ATDT127.0.0.1:2323\r");
        modem.Connected(now);
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(modem.Mode(), ModemMode::kOnline);
        sink.dte.clear();
        sink.line.clear();
        sink.actions.clear();
    }

    // Must stay declared before modem: members are built in declaration order, and the modem's
    // constructor is given the sink.
    Recorder sink;
    HayesModem modem;
    int64_t now = 100000;
};

// One typed line and its exact answer. Rows use designated initialisers, so fields must be named
// in this order; setup and action may be left out, but typed and response have no default and
// would be null.
struct CommandCase {
    const char* name;
    const char* setup = "";  // typed first, its answer ignored
    const char* typed;
    const char* response;     // everything the DTE receives for typed
    const char* action = "";  // the last line action asked for, if any
};

class CommandStateTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandStateTest, AnswersAsAModemDoes) {
    const CommandCase& c = GetParam();
    ModemFixture f;
    f.Type(c.setup);
    // The setup may have asked for actions of its own; only those caused by typed count.
    f.sink.actions.clear();
    EXPECT_EQ(f.Type(c.typed), c.response);
    // With no action this is the empty string, the default of CommandCase::action, so a row that
    // names no action also checks that none was asked for.
    std::string last = f.sink.actions.empty() ? "" : f.sink.actions.back();
    EXPECT_EQ(last, c.action);
}

// Each row starts from a new modem with echo on, which is why PlainAt gets "AT\r" back before its
// OK and most rows switch echo off first. Commands on a line run from left to right: in
// ErrorStopsTheLine, J fails, S0=1 is never reached, and the next line reads S0 as 000. In
// Backspace, "ATJ\bE0" is left as "ATE0". RepeatLast has no CR, since "A/" acts at once.
const CommandCase kCommandCases[] = {
    {.name = "PlainAt", .typed = "AT\r", .response = "AT\r\r\nOK\r\n"},
    {.name = "LowerCase", .setup = "ATE0\r", .typed = "at\r", .response = "\r\nOK\r\n"},
    {.name = "MixedCaseIsNoAttention",
     .setup = "ATE0\r",
     .typed = "aT\r",
     .response = "\r\nOK\r\n"},
    {.name = "NoiseBeforeAttention",
     .setup = "ATE0\r",
     .typed = "+++xyATH0\r",
     .response = "\r\nOK\r\n"},
    {.name = "EchoOff", .typed = "ATE0\r", .response = "ATE0\r\r\nOK\r\n"},
    {.name = "Chained", .setup = "ATE0\r", .typed = "AT&C1&D2Q0&K3\r", .response = "\r\nOK\r\n"},
    {.name = "Unknown", .setup = "ATE0\r", .typed = "ATJ\r", .response = "\r\nERROR\r\n"},
    {.name = "UnknownAmpersand", .setup = "ATE0\r", .typed = "AT&Z\r", .response = "\r\nERROR\r\n"},
    {.name = "BadValue", .setup = "ATE0\r", .typed = "ATE2\r", .response = "\r\nERROR\r\n"},
    {.name = "ErrorStopsTheLine",
     .setup = "ATE0\r",
     .typed = "ATJS0=1\rATS0?\r",
     .response = "\r\nERROR\r\n\r\n000\r\n\r\nOK\r\n"},
    {.name = "Numeric", .setup = "ATE0\r", .typed = "ATV0\r", .response = "0\r"},
    {.name = "NumericError", .setup = "ATE0V0\r", .typed = "ATJ\r", .response = "4\r"},
    {.name = "Quiet", .setup = "ATE0\r", .typed = "ATQ1\r", .response = ""},
    {.name = "QuietAgain", .setup = "ATE0Q1\r", .typed = "ATQ0\r", .response = "\r\nOK\r\n"},
    {.name = "RegisterSet",
     .setup = "ATE0\r",
     .typed = "ATS7=30S7?\r",
     .response = "\r\n030\r\n\r\nOK\r\n"},
    {.name = "RegisterRange",
     .setup = "ATE0\r",
     .typed = "ATS7=256\r",
     .response = "\r\nERROR\r\n"},
    {.name = "RegisterNumberRange",
     .setup = "ATE0\r",
     .typed = "ATS99=1\r",
     .response = "\r\nERROR\r\n"},
    {.name = "GuardDefault",
     .setup = "ATE0\r",
     .typed = "ATS12?\r",
     .response = "\r\n050\r\n\r\nOK\r\n"},
    {.name = "NumericRegister", .setup = "ATE0V0\r", .typed = "ATS2?\r", .response = "043\r\n0\r"},
    {.name = "ResetRestoresEcho",
     .setup = "ATE0V0\r",
     .typed = "ATZ\rAT\r",
     .response = "\r\nOK\r\nAT\r\r\nOK\r\n"},
    {.name = "FactoryRestoresEcho",
     .setup = "ATE0\r",
     .typed = "AT&F\rAT\r",
     .response = "\r\nOK\r\nAT\r\r\nOK\r\n"},
    {.name = "Identity",
     .setup = "ATE0\r",
     .typed = "ATI\r",
     .response = "\r\nOrvane network modem\r\n\r\nOK\r\n"},
    {.name = "TelephoneSettingsAccepted",
     .setup = "ATE0\r",
     .typed = "ATM1L2B0&W\\N3%C1\r",
     .response = "\r\nOK\r\n"},
    {.name = "ExtendedAccepted",
     .setup = "ATE0\r",
     .typed = "AT+MS=V34;E0\r",
     .response = "\r\nOK\r\n"},
    {.name = "Backspace", .setup = "ATE0\r", .typed = "ATJ\bE0\r", .response = "\r\nOK\r\n"},
    {.name = "RepeatLast",
     .setup = "ATE0\rATS0?\r",
     .typed = "A/",
     .response = "\r\n000\r\n\r\nOK\r\n"},
    {.name = "TooLong",
     .setup = "ATE0\r",
     .typed =
         "AT"
         "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE"
         "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE"
         "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE"
         "\r",
     .response = "\r\nERROR\r\n"},
    {.name = "DialHostPort",
     .setup = "ATE0\r",
     .typed = "ATDT 127.0.0.1:2323\r",
     .response = "",
     .action = "dial 127.0.0.1:2323"},
    {.name = "DialHostDefaultPort",
     .setup = "ATE0\r",
     .typed = "ATDbbs.example.org\r",
     .response = "",
     .action = "dial bbs.example.org:23"},
    {.name = "DialPulse",
     .setup = "ATE0\r",
     .typed = "atdp localhost:99\r",
     .response = "",
     .action = "dial localhost:99"},
    {.name = "DialIpv6",
     .setup = "ATE0\r",
     .typed = "ATDT[::1]:2323\r",
     .response = "",
     .action = "dial ::1:2323"},
    {.name = "DialRaw",
     .setup = "ATE0\r",
     .typed = "ATDTraw:127.0.0.1:7\r",
     .response = "",
     .action = "dial 127.0.0.1:7 raw"},
    {.name = "DialTelnet",
     .setup = "ATE0\r",
     .typed = "ATDtelnet:127.0.0.1\r",
     .response = "",
     .action = "dial 127.0.0.1:23 telnet"},
    {.name = "DialTable",
     .setup = "ATE0\r",
     .typed = "ATDT (555) 123-4\r",
     .response = "",
     .action = "dial bbs.example.org:2323"},
    {.name = "DialUnlisted",
     .setup = "ATE0\r",
     .typed = "ATDT5550000\r",
     .response = "\r\nNO DIALTONE\r\n"},
    {.name = "DialUnlistedX0",
     .setup = "ATE0X0\r",
     .typed = "ATDT5550000\r",
     .response = "\r\nNO CARRIER\r\n"},
    {.name = "DialBadPort",
     .setup = "ATE0\r",
     .typed = "ATDThost:99999\r",
     .response = "\r\nNO DIALTONE\r\n"},
    {.name = "DialNothing", .setup = "ATE0\r", .typed = "ATDT\r", .response = "\r\nERROR\r\n"},
    {.name = "RedialNothing", .setup = "ATE0\r", .typed = "ATDL\r", .response = "\r\nERROR\r\n"},
    {.name = "OnlineWithoutConnection",
     .setup = "ATE0\r",
     .typed = "ATO\r",
     .response = "\r\nNO CARRIER\r\n"},
};

// The row's name becomes part of the test's name, so names must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Commands, CommandStateTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// X0 leaves the rate out and V0 turns words into a number, so the same connection is reported as
// "CONNECT 57600", 18, "CONNECT" or 1.
TEST(HayesModemTest, ConnectReportsThePortRateInWordsAndDigits) {
    struct Row {
        const char* setup;
        const char* expected;
    } rows[] = {
        {.setup = "ATE0\r", .expected = "\r\nCONNECT 57600\r\n"},
        {.setup = "ATE0V0\r", .expected = "18\r"},
        {.setup = "ATE0X0\r", .expected = "\r\nCONNECT\r\n"},
        {.setup = "ATE0X0V0\r", .expected = "1\r"},
    };
    for (const Row& r : rows) {
        // A new modem for each row, so that V0 or X0 from one row does not reach the next.
        ModemFixture f;
        f.Type(r.setup);
        f.Type("ATDT127.0.0.1:1\r");
        f.sink.dte.clear();
        f.modem.Connected(f.now);
        EXPECT_EQ(f.sink.dte, r.expected) << r.setup;
        EXPECT_TRUE(f.modem.Carrier());
    }
}

// With no call at any point, the carrier is down by default, forced up by &C0, and down again once
// &C1 makes it follow the connection.
TEST(HayesModemTest, CarrierFollowsTheConnectionUnlessAmpersandC0) {
    ModemFixture f;
    EXPECT_FALSE(f.modem.Carrier());
    f.Type("AT&C0\r");
    EXPECT_TRUE(f.modem.Carrier());
    f.Type("AT&C1\r");
    EXPECT_FALSE(f.modem.Carrier());
}

TEST(HayesModemTest, DataPassesBothWaysAndRemoteCloseGivesNoCarrier) {
    ModemFixture f;
    f.GoOnline();
    std::string all;
    // Every byte value, including NUL, CR and a single '+', must pass unchanged. The counter is an
    // int because an 8-bit one could never reach 256.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    f.modem.DteBytes(all, f.now);
    EXPECT_EQ(f.sink.line, all);
    f.modem.LineBytes(all, f.now);
    EXPECT_EQ(f.sink.dte, all);
    f.sink.dte.clear();
    f.modem.RemoteClosed(f.now);
    EXPECT_EQ(f.sink.dte, "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(f.modem.Carrier());
    EXPECT_EQ(f.modem.Mode(), ModemMode::kCommand);
    EXPECT_EQ(f.Type("AT\r"), "\r\nOK\r\n");
}

TEST(HayesModemTest, DialFailureAndTimeout) {
    ModemFixture f;
    f.Type("ATE0\r");
    f.Type("ATDT127.0.0.1:1\r");
    f.sink.dte.clear();
    // Takes the place of the network's answer; the modem reports the result it is given and
    // returns to command state.
    f.modem.DialFailed(Result::kNoCarrier, f.now);
    EXPECT_EQ(f.sink.dte, "\r\nNO CARRIER\r\n");
    EXPECT_EQ(f.modem.Mode(), ModemMode::kCommand);

    // S7 is the wait for a connection in seconds. With 5, nothing has come after 4900 ms, and the
    // next 200 ms pass the 5000 ms limit.
    f.Type("ATS7=5DT10.0.0.1\r");
    EXPECT_EQ(f.Type("", 4900), "");
    EXPECT_EQ(f.Type("", 200), "\r\nNO ANSWER\r\n");
    // On a timeout the modem itself must call off the dial it had asked for.
    EXPECT_EQ(f.sink.actions.back(), "hangup");

    // A key pressed while dialling abandons the call; the LF after the CR does not.
    f.Type("ATDT10.0.0.1\r\n");
    EXPECT_EQ(f.modem.Mode(), ModemMode::kDialing);
    EXPECT_EQ(f.Type("x"), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(f.modem.Mode(), ModemMode::kCommand);
    // The abandoned call still counts as the last one dialled, so L repeats it, with the default
    // port 23.
    f.Type("ATDL\r");
    EXPECT_EQ(f.sink.actions.back(), "dial 10.0.0.1:23");
}

struct EscapeCase {
    const char* name;
    // Bytes typed in data state, each with the quiet time before it in ms.
    std::vector<std::pair<int, char>> typed;
    int afterMs;   // quiet time after the last byte
    bool escapes;  // back in command state with OK
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, GuardTimeDecides) {
    const EscapeCase& c = GetParam();
    ModemFixture f;
    f.GoOnline();
    // Quiet time after connecting, added to the first byte's own gap. The guard before a first
    // byte is therefore met in every row; NoGuardBefore needs its leading 'a' to break it.
    f.Advance(2000);
    std::string sent;
    for (auto [gap, ch] : c.typed) {
        f.Advance(gap);
        // Bytes go in one at a time, each at its own clock time, because the modem judges the gaps
        // between them.
        f.modem.DteBytes(std::string_view(&ch, 1), f.now);
        sent += ch;
    }
    f.Advance(c.afterMs);
    EXPECT_EQ(f.sink.line, sent);  // the escape characters go to the far end as data
    EXPECT_EQ(f.modem.Mode(), c.escapes ? ModemMode::kOnlineCommand : ModemMode::kOnline);
    EXPECT_EQ(f.sink.dte, c.escapes ? "\r\nOK\r\n" : "");
    // Escaping to command state keeps the call, so the carrier stays up whether or not the escape
    // succeeds.
    EXPECT_TRUE(f.modem.Carrier());
}

// S12 counts fiftieths of a second, so its default of 50 is a 1000 ms guard. Exactly 1000 ms after
// the last '+' is enough (TypedTogether), 900 is not (NoGuardAfterYet), and a gap of 1000 between
// two of them breaks the sequence (TooSlowBetween). In FourPlus the fourth '+' follows the third
// too soon and spoils the guard.
const EscapeCase kEscapeCases[] = {
    {.name = "WithGuards",
     .typed = {{1100, '+'}, {100, '+'}, {100, '+'}},
     .afterMs = 1100,
     .escapes = true},
    {.name = "TypedTogether",
     .typed = {{1000, '+'}, {0, '+'}, {0, '+'}},
     .afterMs = 1000,
     .escapes = true},
    {.name = "NoGuardBefore",
     .typed = {{1100, 'a'}, {10, '+'}, {10, '+'}, {10, '+'}},
     .afterMs = 2000,
     .escapes = false},
    {.name = "ByteAfter",
     .typed = {{1100, '+'}, {10, '+'}, {10, '+'}, {500, 'x'}},
     .afterMs = 2000,
     .escapes = false},
    {.name = "NoGuardAfterYet",
     .typed = {{1100, '+'}, {10, '+'}, {10, '+'}},
     .afterMs = 900,
     .escapes = false},
    {.name = "TooSlowBetween",
     .typed = {{1100, '+'}, {1000, '+'}, {10, '+'}},
     .afterMs = 2000,
     .escapes = false},
    {.name = "FourPlus",
     .typed = {{1100, '+'}, {10, '+'}, {10, '+'}, {10, '+'}},
     .afterMs = 2000,
     .escapes = false},
    {.name = "OtherCharacter",
     .typed = {{1100, '-'}, {10, '-'}, {10, '-'}},
     .afterMs = 2000,
     .escapes = false},
};

INSTANTIATE_TEST_SUITE_P(Escapes, EscapeTest, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HayesModemTest, EscapeThenHangUpOrReturn) {
    ModemFixture f;
    f.GoOnline();
    // Gives the guard before the "+++"; the 1500 ms passed to Type gives the one after it.
    f.Advance(1500);
    f.Type("+++", 1500);
    ASSERT_EQ(f.modem.Mode(), ModemMode::kOnlineCommand);
    // Received bytes wait in the connection while commands are typed.
    EXPECT_FALSE(f.modem.WantsLineData());
    EXPECT_EQ(f.Type("ATO\r"), "\r\nCONNECT 57600\r\n");
    EXPECT_EQ(f.modem.Mode(), ModemMode::kOnline);
    // Back in data state, a second escape needs a quiet guard of its own.
    f.Advance(1500);
    f.Type("+++", 1500);
    EXPECT_EQ(f.Type("ATH\r"), "\r\nOK\r\n");
    EXPECT_EQ(f.sink.actions.back(), "hangup");
    EXPECT_FALSE(f.modem.Carrier());
}

TEST(HayesModemTest, ChangedEscapeCharacterAndGuard) {
    ModemFixture f;
    // 45 is '-', and 10 fiftieths of a second make a 200 ms guard, so the 300 ms pauses below are
    // long enough.
    f.Type("ATS2=45S12=10\r");
    f.Type("ATDT127.0.0.1:1\r");
    f.modem.Connected(f.now);
    f.Advance(300);
    f.sink.dte.clear();
    f.Type("+++", 300);
    EXPECT_EQ(f.modem.Mode(), ModemMode::kOnline);
    // The 300 ms that followed "+++" also serve as the guard before these bytes.
    f.Type("---", 300);
    EXPECT_EQ(f.modem.Mode(), ModemMode::kOnlineCommand);
    // An escape character above 127 turns the escape off.
    f.Type("ATS2=200O\r");
    f.Advance(300);
    // Three bytes of 200 with full guards match the register's value, yet must pass as data.
    f.Type(std::string(3, static_cast<char>(200)), 300);
    EXPECT_EQ(f.modem.Mode(), ModemMode::kOnline);
}

struct DtrCase {
    const char* name;
    const char* setting;
    ModemMode after;
    bool hungUp;
};

class DtrTest : public ::testing::TestWithParam<DtrCase> {};

TEST_P(DtrTest, DropFollowsAmpersandD) {
    const DtrCase& c = GetParam();
    ModemFixture f;
    f.Type(c.setting);
    f.Type("ATDT127.0.0.1:1\r");
    f.modem.Connected(f.now);
    // Removes the recorded dial, so that only what the DTR drop causes is checked.
    f.sink.actions.clear();
    f.modem.SetDtr(false, f.now);
    EXPECT_EQ(f.modem.Mode(), c.after);
    // The emptiness test comes first because back() on an empty vector is undefined.
    EXPECT_EQ(!f.sink.actions.empty() && f.sink.actions.back() == "hangup", c.hungUp);
}

// &D1 keeps the call and only leaves data state, while &D2 and &D3 both hang up and end in command
// state. These checks see no difference between those last two.
const DtrCase kDtrCases[] = {
    {.name = "Ignored", .setting = "AT&D0\r", .after = ModemMode::kOnline, .hungUp = false},
    {.name = "CommandState",
     .setting = "AT&D1\r",
     .after = ModemMode::kOnlineCommand,
     .hungUp = false},
    {.name = "HangUp", .setting = "AT&D2\r", .after = ModemMode::kCommand, .hungUp = true},
    {.name = "Reset", .setting = "AT&D3E0\r", .after = ModemMode::kCommand, .hungUp = true},
};

INSTANTIATE_TEST_SUITE_P(Dtr, DtrTest, ::testing::ValuesIn(kDtrCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HayesModemTest, RingsAndAnswersAfterS0Rings) {
    ModemFixture f;
    f.Type("ATE0S0=2\r");
    f.sink.dte.clear();
    // The first ring sounds at once, without waiting for a tick.
    ASSERT_TRUE(f.modem.IncomingCall(f.now));
    EXPECT_EQ(f.sink.dte, "\r\nRING\r\n");
    EXPECT_TRUE(f.modem.Ringing());
    f.Advance(2500);
    EXPECT_FALSE(f.modem.Ringing());  // between rings
    EXPECT_EQ(f.modem.Register(1), 1);
    // A second caller while the first rings is turned away.
    EXPECT_FALSE(f.modem.IncomingCall(f.now));
    // This brings the time since the call to 6000 ms, by which the second ring has come. It
    // reaches S0=2, so the modem answers on that ring. Advance leaves sink.dte alone, so the text
    // below also holds the first ring.
    f.Advance(3500);
    EXPECT_EQ(f.sink.dte, "\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 57600\r\n");
    EXPECT_EQ(f.sink.actions.back(), "answer");
    EXPECT_EQ(f.modem.Mode(), ModemMode::kOnline);
    EXPECT_FALSE(f.modem.IncomingCall(f.now));
}

TEST(HayesModemTest, AtaAnswersARingingCallAndWaitsForOne) {
    ModemFixture f;
    // With S0=5 the modem would not yet answer by itself, so the CONNECT below is the work of ATA.
    f.Type("ATE0S0=5\r");
    f.modem.IncomingCall(f.now);
    EXPECT_EQ(f.Type("ATA\r"), "\r\nCONNECT 57600\r\n");
    EXPECT_EQ(f.sink.actions.back(), "answer");

    ModemFixture g;
    g.Type("ATE0\r");
    // With nobody calling, ATA prints nothing and waits; the next caller is then connected at
    // once, without a RING.
    EXPECT_EQ(g.Type("ATA\r"), "");
    EXPECT_EQ(g.modem.Mode(), ModemMode::kAnswering);
    g.sink.dte.clear();
    ASSERT_TRUE(g.modem.IncomingCall(g.now));
    EXPECT_EQ(g.sink.dte, "\r\nCONNECT 57600\r\n");

    ModemFixture h;
    // S7 limits this wait too: after 3 seconds without a caller it ends in NO CARRIER, where a
    // dial would give NO ANSWER.
    h.Type("ATE0S7=3\r");
    h.Type("ATA\r");
    EXPECT_EQ(h.Type("", 3100), "\r\nNO CARRIER\r\n");
}

TEST(HayesModemTest, CallerLeavingStopsTheRinging) {
    ModemFixture f;
    f.Type("ATE0S0=3\r");
    f.modem.IncomingCall(f.now);
    f.modem.CallerGone(f.now);
    EXPECT_FALSE(f.modem.Ringing());
    // Long enough for the three rings at which S0=3 would have answered, so silence shows that the
    // ring timer has stopped.
    EXPECT_EQ(f.Type("", 20000), "");
    // S1 counts the rings and must be back at zero for the next caller.
    EXPECT_EQ(f.Type("ATS1?\r"), "\r\n000\r\n\r\nOK\r\n");
    EXPECT_TRUE(f.modem.IncomingCall(f.now));
}

// A caller rings whatever S0 says, as on a telephone line: without auto-answer the
// terminal answers (a reset meanwhile keeps him), and with DTR down the modem never
// answers by itself.
TEST(HayesModemTest, EveryCallerRingsAndS0OnlyDecidesWhoAnswers) {
    ModemFixture f;
    f.Type("ATE0\r");
    f.sink.dte.clear();
    ASSERT_TRUE(f.modem.IncomingCall(f.now));
    EXPECT_EQ(f.sink.dte, "\r\nRING\r\n");
    // Type has cleared the first ring, so these are the second and third. S0 is 0 by default, so
    // no CONNECT follows however long it rings.
    EXPECT_EQ(f.Type("", 12500), "\r\nRING\r\n\r\nRING\r\n");
    EXPECT_EQ(f.modem.Mode(), ModemMode::kCommand);
    // A reset in the terminal's start-up strings leaves the caller ringing.
    EXPECT_EQ(f.Type("ATZ\r"), "\r\nOK\r\n");
    // ATZ has turned echo on again, so "ATE0" is echoed; it takes effect before ATA is read, which
    // is not.
    EXPECT_EQ(f.Type("ATE0\rATA\r"), "ATE0\r\r\nOK\r\n\r\nCONNECT 57600\r\n");
    EXPECT_EQ(f.sink.actions.back(), "answer");

    ModemFixture g;
    g.Type("ATE0S0=1\r");
    // S0=1 would answer on the first ring, but with DTR down the call only rings.
    g.modem.SetDtr(false, g.now);
    g.sink.dte.clear();
    ASSERT_TRUE(g.modem.IncomingCall(g.now));
    EXPECT_EQ(g.sink.dte, "\r\nRING\r\n");
    EXPECT_EQ(g.modem.Mode(), ModemMode::kCommand);
    g.modem.SetDtr(true, g.now);
    // Once DTR is up, the same caller is answered at the next ring, since S0=1 has already been
    // reached.
    EXPECT_EQ(g.Type("", 6000), "\r\nRING\r\n\r\nCONNECT 57600\r\n");
    EXPECT_EQ(g.modem.Mode(), ModemMode::kOnline);
}

}  // namespace
}  // namespace ov::modem
