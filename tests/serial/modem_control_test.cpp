// Modem control over a fake line: what the command notation sends, the waits around a
// command and a hang-up, the start-up and menu strings, the questions, and how the
// modem's responses and connect rates are read.
#include "serial/modem_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "config/parameter_file.h"
#include "platform/message_box.h"

namespace ov::serial::testing {
namespace {

using config::Prm;

// The cast to uint8_t keeps a byte such as 0x80 at 128; a signed char would give -128 as the
// step's value.
std::vector<CommandStep> Bytes(std::string_view s) {
    std::vector<CommandStep> out;
    for (char c : s) out.push_back({.pause = false, .value = static_cast<uint8_t>(c)});
    return out;
}
CommandStep Pause(int ticks) { return {.pause = true, .value = ticks}; }
// Strings pauses and byte runs together into one list, in the order given.
std::vector<CommandStep> Join(std::initializer_list<std::vector<CommandStep>> parts) {
    std::vector<CommandStep> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ModemCommandText, TranslatesTheNotation) {
    struct Row {
        std::string_view text;
        std::vector<CommandStep> steps;
    };
    // After a "^" the letter is raised to upper case and 64 is taken off: "^m" is 77 - 64 = 13, a
    // CR, and "^~" is 126 - 64 = 62, which is ">". Without the "^", "~" is a pause of 18 ticks and
    // "`" one of 90.
    const Row rows[] = {
        {.text = "AT^m", .steps = Bytes("AT\r")},  // lower case works like upper case
        {.text = "AT^M", .steps = Bytes("AT\r")},
        {.text = "^[[A", .steps = Bytes("\x1b[A")},
        {.text = "ATZ^", .steps = Bytes("ATZ")},  // a "^" at the end is dropped
        {.text = "^", .steps = {}},
        {.text = "+++~ATH0", .steps = Join({Bytes("+++"), {Pause(18)}, Bytes("ATH0")})},
        {.text = "`AT", .steps = Join({{Pause(90)}, Bytes("AT")})},
        {.text = "~~", .steps = {Pause(18), Pause(18)}},
        {.text = "^@A", .steps = Bytes("A")},       // a NUL is not sent
        {.text = "^^", .steps = Bytes("\x1e")},     // "^" itself as the letter
        {.text = "^~", .steps = Bytes(">")},        // no pause after a "^"
        {.text = "^1", .steps = Bytes("1")},        // below 64: kept as it is
        {.text = "^\x80", .steps = Bytes("\x40")},  // 128 less 64
        {.text = "a\rb", .steps = Bytes("a\rb")},
    };
    for (const Row& r : rows) EXPECT_EQ(TranslateCommandText(r.text), r.steps) << r.text;
    // Text one character over the limit gives no steps at all; it is not cut to the part that
    // fits.
    EXPECT_TRUE(TranslateCommandText(std::string(kMaxCommandText + 1, 'A')).empty());
    EXPECT_EQ(TranslateCommandText(std::string(kMaxCommandText, 'A')).size(), kMaxCommandText);
}

// The channel with a default record and a modem state whose waits are recorded
// beside what the line had been sent and the DTR line at that moment.
class ModemControlTest : public SerialChannelTest {
protected:
    void SetUp() override {
        SerialChannelTest::SetUp();
        config::FillDefaults();
        Prm().SetWord(fld::kPortNumber, 0);
        Prm().SetWord(fld::kCaptureHandle, -1);
        modem.delay = [this](int ticks, const std::function<bool()>&) {
            trace += "[" + std::to_string(ticks) + (line.dtr ? "" : " dtr off") + "]";
        };
        platform::InstallMessageBoxes(&boxes);
        OpenPort();
        line.written.clear();
    }
    void TearDown() override {
        platform::InstallMessageBoxes(nullptr);
        SerialChannelTest::TearDown();
    }
    // What was written since the last call, with the waits between.
    std::string Sent() {
        for (uint8_t b : line.written) trace.push_back(static_cast<char>(b));
        line.written.clear();
        std::string out = trace;
        trace.clear();
        return out;
    }

    ModemState modem;
    // Built from modem, so it is declared after it and destroyed first.
    platform::ScopedInstall<ModemState> modemInstalled{modem};
    platform::ScriptedMessageBoxes boxes;
    std::string trace;
};

// The delay hook sees the trace as it was when the wait began: the bytes written
// before a wait are put into the trace first. A wait for the modem's answer receives
// the next of answers (as the modem answering while it runs) and shows "answered" when
// that ended it.
class TracingModemTest : public ModemControlTest {
protected:
    void SetUp() override {
        ModemControlTest::SetUp();
        modem.delay = [this](int ticks, const std::function<bool()>& until) {
            for (uint8_t b : line.written) trace.push_back(static_cast<char>(b));
            line.written.clear();
            if (until && !answers.empty()) {
                Receive(answers.front());
                answers.erase(answers.begin());
            }
            trace += "[" + std::to_string(ticks) + (until && until() ? " answered" : "") +
                     (line.dtr ? "" : " dtr off") + "]";
        };
    }
    std::vector<std::string> answers;
};

TEST_F(TracingModemTest, ACommandWaitsAroundItselfAndEndsWithTheTerminator) {
    SendModemCommand("+++~ATH0");
    EXPECT_EQ(Sent(), "+++[18]ATH0\r[20]");
    EXPECT_TRUE(line.dtr);
    // A modem that saw DTR down gets three ticks to see it rise.
    SetDtr(0);
    SendModemCommand("AT");
    EXPECT_EQ(Sent(), "[3]AT\r[20]");
    EXPECT_TRUE(line.dtr);
}

// A pause after a command line inside a text ends with the modem's answer to that
// line; a pause after anything else (the escape's guard time) lasts its whole length.
TEST_F(TracingModemTest, APauseAfterACommandLineEndsWithItsAnswer) {
    answers = {"\r\nOK\r\n", "\r\nOK\r\n"};
    SendCommandText("ATH0^M~ATZ^M~+++~ATS0=1^M");
    EXPECT_EQ(Sent(), "ATH0\r[18 answered]ATZ\r[18 answered]+++[18]ATS0=1\r");
    answers = {"ATZ\r"};  // only the echo: the pause runs out
    SendCommandText("ATZ^M`AT");
    EXPECT_EQ(Sent(), "ATZ\r[90]AT");
}

// The wait after a command ends when the modem's answer is in; the answer stays on
// the line for the next reader. What is no answer (an echo, a ring, a line not yet
// ended, text before the command) leaves the wait its whole length.
TEST_F(TracingModemTest, TheWaitAfterACommandEndsWithTheModemsAnswer) {
    struct Row {
        std::string answer;
        bool ends;
    };
    const Row rows[] = {
        {.answer = "ATZ\r\r\nOK\r\n", .ends = true},
        {.answer = "\r\nERROR\r\n", .ends = true},
        {.answer = "ATDT555\r\r\nCONNECT 57600\r\n", .ends = true},
        {.answer = "\r\nNO CARRIER\r", .ends = true},
        {.answer = "\r\n BUSY\n", .ends = true},
        {.answer = "ATZ\r", .ends = false},
        {.answer = "\r\nRING\r\n", .ends = false},
        {.answer = "\r\nOK", .ends = false},
        {.answer = "\r\nNOT OK\r\n", .ends = false},
        {.answer = "", .ends = false},
    };
    for (const Row& r : rows) {
        answers = {r.answer};
        SendModemCommand("ATZ");
        EXPECT_EQ(Sent(), r.ends ? "ATZ\r[20 answered]" : "ATZ\r[20]") << r.answer;
        std::string left(static_cast<size_t>(ReceiveCount()), '\0');
        left.resize(static_cast<size_t>(
            ReadBlock(reinterpret_cast<uint8_t*>(left.data()), static_cast<int>(left.size()))));
        EXPECT_EQ(left, r.answer) << "the answer is still there to read";
    }
    // An answer that came before the command is not its answer.
    Receive("\r\nOK\r\n");
    answers = {"ATZ\r"};
    SendModemCommand("ATZ");
    EXPECT_EQ(Sent(), "ATZ\r[20]");
    EXPECT_EQ(ReceiveCount(), 10);
}

TEST_F(TracingModemTest, LineFeedFollowsEveryCarriageReturnWhenAsked) {
    Prm().SetWord(fld::kLfAfterCr, 1);
    SendModemCommand("ATZ^M");
    EXPECT_EQ(Sent(), "ATZ\r\n\r\n[20]");
}

TEST_F(TracingModemTest, ASetupStringEndingInACaretSendsWhatComesBeforeIt) {
    Prm().SetText(fld::kModemSetup, "AT&F^");
    SendSetupString();
    EXPECT_EQ(Sent(), "AT&F\r[20]");
}

TEST_F(TracingModemTest, OnlyTheTerminatorsFirstFortyCharactersAreUsed) {
    Prm().SetText(fld::kModemTerminator, std::string(40, 'x') + "yz");
    SendModemCommand("AT");
    EXPECT_EQ(Sent(), "AT" + std::string(40, 'x') + "[20]");
}

TEST_F(TracingModemTest, HangingUpDropsDtrForEighteenTicksFirst) {
    HangUp();
    // DTR is up again before the command's own wait of 3 ticks, which carries no "dtr off" mark.
    EXPECT_EQ(Sent(), "[18 dtr off][3]+++ATH0\r[20]");
}

// An empty string is a bare return, which no modem answers: nothing waits on it.
TEST_F(TracingModemTest, TheInitCommandSendsAllThreeStringsEmptyOnesAsABareReturn) {
    Prm().SetText(fld::kModemInit1, "ATZ");
    Prm().SetText(fld::kModemInit2, "");
    Prm().SetText(fld::kModemInit3, "");
    SendMenuModemString(MenuModemString::kInit);
    EXPECT_EQ(Sent(), "ATZ\r[20]\r\r");
}

TEST_F(TracingModemTest, MenuStringsSendTheirFields) {
    struct Row {
        MenuModemString which;
        std::string sent;
    };
    const Row rows[] = {
        {.which = MenuModemString::kSetup, .sent = "+++ATH0\r[18]AT&C1&D2&K3\r[20]"},
        {.which = MenuModemString::kBusy, .sent = "+++ATH1\r[20]"},
        {.which = MenuModemString::kUnBusy, .sent = "+++ATH0\r[20]"},
        {.which = MenuModemString::kAnswer, .sent = "ATA\r[20]"},
    };
    for (const Row& r : rows) {
        SendMenuModemString(r.which);
        EXPECT_EQ(Sent(), r.sent) << static_cast<int>(r.which);
    }
}

TEST_F(TracingModemTest, StartupInitStringsFollowTheHostSelectionAndThePort) {
    Prm().SetText(fld::kModemInit1, "I1");
    Prm().SetText(fld::kModemInit2, "I2");
    Prm().SetText(fld::kModemInit3, "I3");
    Prm().SetText(fld::kModemHostInit1, "H1");
    Prm().SetText(fld::kModemHostInit2, "");
    Prm().SetText(fld::kModemHostInit3, "H3");
    SendInitStrings();
    EXPECT_EQ(Sent(), "I1\r[20]I2\r[20]I3\r[20]");
    Prm().SetByte(fld::kHostInitSelect, 1);
    SendInitStrings();
    EXPECT_EQ(Sent(), "H1\r[20]\rH3\r[20]");
    // DTR that was down is raised with two ticks for the modem to see it.
    SetDtr(0);
    SendInitStrings();
    EXPECT_EQ(Sent(), "[2]H1\r[20]\rH3\r[20]");
    // COM5 and above get nothing at start-up but DTR.
    Prm().SetWord(fld::kPortNumber, 4);
    SetDtr(0);
    SendInitStrings();
    SendSetupString();
    EXPECT_EQ(Sent(), "[2]");
    EXPECT_TRUE(line.dtr);
    // No port open: nothing at all.
    Close();
    SendInitStrings();
    SendSetupString();
    EXPECT_EQ(Sent(), "");
}

TEST_F(TracingModemTest, RecordingIsOffWhileACommandIsSentAndPutBackAfter) {
    std::string recorded;
    std::vector<int> recordingSeen;
    // The recorder notes the flag together with each byte, which shows it off during the sending
    // and not just afterwards.
    SetSendRecorder([&](uint8_t b) {
        recorded.push_back(static_cast<char>(b));
        recordingSeen.push_back(Prm().Byte(fld::kScriptRecording));
    });
    Prm().SetByte(fld::kScriptRecording, 1);
    SendCommandText("AT^M");
    EXPECT_EQ(recorded, "AT\r");
    // One entry for each byte sent: A, T and the CR.
    EXPECT_EQ(recordingSeen, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Prm().Byte(fld::kScriptRecording), 1);
    // The recorder refers to this test's local variables, so it has to be removed before they go
    // out of scope.
    SetSendRecorder({});
}

TEST_F(TracingModemTest, HangUpAsksFirstAndSendsOnlyOnYes) {
    // Answers are used up in order, one for each question. After No nothing is sent and DTR is not
    // touched, so the trace stays empty.
    boxes.answers = {platform::kIdNo, platform::kIdYes};
    EXPECT_FALSE(HangUpWithConfirm());
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(HangUpWithConfirm());
    EXPECT_EQ(Sent(), "[18 dtr off][3]+++ATH0\r[20]");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Confirm, Hang up modem?");
    EXPECT_EQ(boxes.shown[0].caption, "?");
    EXPECT_EQ(boxes.shown[0].buttons, platform::BoxButtons::YesNo);
}

TEST_F(TracingModemTest, OnLineRepairSendsItsCommandAndReadsCarrierAgain) {
    line.modemStatus = kCarrierBit;
    CarrierPresent();
    boxes.answers = {platform::kIdNo, platform::kIdYes};
    EXPECT_FALSE(AskOnLineRepair());
    EXPECT_EQ(Sent(), "");
    line.modemStatus = 0;  // the modem now reports carrier properly
    int readsBefore = line.statusReads;
    EXPECT_TRUE(AskOnLineRepair());
    EXPECT_EQ(Sent(), "+++ATH0&C1\r[20]");
    EXPECT_GT(line.statusReads, readsBefore);
    EXPECT_EQ(Channel().carrierState, 0);
    EXPECT_EQ(boxes.shown[1].text, kOnLineRepairQuestion);
}

TEST_F(ModemControlTest, ResponsesAreMatchedInTableOrderFromTheHistory) {
    struct Row {
        std::string_view received;
        ModemResult result;
        std::string text;  // the kept response text
    };
    const Row rows[] = {
        {.received = "\nCONNECT 9600/ARQ\r\n",
         .result = ModemResult::kConnect1,
         .text = "CONNECT 9600/ARQ\r"},
        {.received = "\nOK\r\n", .result = ModemResult::kNone, .text = ""},
        {.received = "\nNO CARRIER\r\n", .result = ModemResult::kNoCarrier, .text = "NO CARRIER\r"},
        {.received = "\nBUSY\r\n", .result = ModemResult::kBusy, .text = "BUSY\r"},
        {.received = "\nRING\r\n", .result = ModemResult::kRing, .text = "RING\r"},
        {.received = "\nCARRIER 14400\r\n",
         .result = ModemResult::kConnect2,
         .text = "CARRIER 14400\r"},
        {.received = "+FCON\r\n", .result = ModemResult::kFcon, .text = "FCON\r"},
    };
    for (const Row& r : rows) {
        // Matching looks through the received history, so the previous row's text has to go first.
        ResetHistory();
        Receive(r.received);
        const ModemResponse* got = ReadModemResponse();
        // A line with no entry in the response table, such as OK, gives a null pointer rather than
        // a result.
        if (r.result == ModemResult::kNone) {
            EXPECT_EQ(got, nullptr) << r.received;
            continue;
        }
        ASSERT_NE(got, nullptr) << r.received;
        EXPECT_EQ(got->result, r.result) << r.received;
        // The kept text starts where the response string was found, not at the start of the line:
        // "+FCON" is kept as "FCON" and the CR.
        EXPECT_EQ(got->text, r.text) << r.received;
        // Reading stopped after the CR: the LF stays with the line.
        EXPECT_EQ(ReceiveCount(), 1) << r.received;
        FlushReceive();
    }
    // Left by the CARRIER 14400 row; the FCON row after it has no rate and leaves the value alone.
    EXPECT_EQ(ConnectionRate(), "14400");
}

TEST_F(ModemControlTest, OneCallReadsOneLine) {
    Receive("ATDT555\r\nCONNECT 9600/ARQ\r\n");
    // A call stops after the first CR, so the CONNECT line is still waiting. A caller has to keep
    // calling to get past an echo.
    EXPECT_EQ(ReadModemResponse(), nullptr);  // the echo
    const ModemResponse* got = ReadModemResponse();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->result, ModemResult::kConnect1);
    EXPECT_EQ(ConnectionRate(), "9600");
}

TEST_F(ModemControlTest, AnEmptyResponseStringNeverMatches) {
    // An empty string is found in every text, so without a special rule this entry would match
    // each line.
    Prm().SetText(fld::kResponseRing, "");
    Receive("RING\r");
    EXPECT_EQ(ReadModemResponse(), nullptr);
}

TEST_F(ModemControlTest, AResponseOlderThanThirtyCharactersIsGone) {
    Receive("CONNECT 2400\r");
    ASSERT_NE(ReadModemResponse(), nullptr);
    // Thirty more characters fill the part of the history that is searched and push the CONNECT
    // out.
    Receive(std::string(30, '.'));
    // Takes the dots into the history; the call after it is the one that is checked.
    ReadModemResponse();
    EXPECT_EQ(ReadModemResponse(), nullptr);
}

TEST_F(ModemControlTest, ConnectRatesAreTheNumberAfterTheWord) {
    struct Row {
        std::string_view text;
        std::string rate;
    };
    // The order matters at the end: the 19200 of the last row is the value that the checks after
    // the loop expect to find unchanged. Digits may follow the word directly, and what comes after
    // them, such as "/ARQ", is left off.
    const Row rows[] = {
        {.text = "CONNECT 14400", .rate = "14400"},
        {.text = "CONNECT 2400\r", .rate = "2400"},
        {.text = "CONNECT 31200", .rate = "31200"},
        {.text = "CONNECT 33600/ARQ/V42BIS", .rate = "33600"},
        {.text = "connect 115200", .rate = "115200"},
        {.text = "CONNECT9600", .rate = "9600"},
        {.text = "CARRIER 28800", .rate = "28800"},
        // No number after the word: the first rate of the list found in the text.
        {.text = "CONNECT ARQ 4800", .rate = "4800"},
        {.text = "CONNECT FAST/19200", .rate = "19200"},
    };
    for (const Row& r : rows) {
        ParseConnectRate(r.text);
        EXPECT_EQ(ConnectionRate(), r.rate) << r.text;
    }
    // Neither: the text keeps its value.
    ParseConnectRate("CONNECT");
    EXPECT_EQ(ConnectionRate(), "19200");
    ParseConnectRate("NO CARRIER");
    EXPECT_EQ(ConnectionRate(), "19200");
    // A number too long for the field is cut to it.
    ParseConnectRate("CONNECT " + std::string(40, '7'));
    EXPECT_EQ(ConnectionRate(), std::string(kConnectRateLimit, '7'));
}

}  // namespace
}  // namespace ov::serial::testing
