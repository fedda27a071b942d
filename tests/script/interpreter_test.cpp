// The interpreter driven as the main loop drives it: one turn a tick, the script step,
// then the line's bytes (in chunks of every size) through the receive history and the
// "<WaitStr>" watcher. What the commands did is logged with the whole second of the
// script's clock it happened in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "script/interpreter.h"
#include "serial/receive_history.h"

namespace ov::script {
namespace {

namespace fld = config::fld;
using namespace std::string_literals;

// Run hands an Arrival over once, in the first turn whose whole second has reached this number,
// and then erases it from its list.
struct Arrival {
    int second;  // when the line brings the bytes
    std::string bytes;
};

// Stands in for the main loop and for the services an Interpreter calls. The service lambdas
// capture this, so a Rig has to stay where it was built. Each action is appended to log with its
// second, and the clock moves only in Run and Advance, which makes the expected times exact.
class Rig {
public:
    explicit Rig(size_t chunk = 1) : m_chunk(chunk) {
        // These two fields are what [USER_NAME] and [PHO_PWD] expand to in the cases below.
        m_record.SetText(fld::kUserName, "Ann Smith");
        // The semicolon and the blank show whether an expanded value stays inside its quoted
        // argument. The RunProg case expects "pw;rm -rf file" as one element of argv.
        m_record.SetText(fld::kEntryPassword, "pw;rm -rf");
        ScriptServices s;
        s.now = [this] { return m_tick; };
        s.sendText = [this](std::string_view t) { Log("send " + std::string(t)); };
        s.runProgram = [this](const std::vector<std::string>& argv) {
            std::string line = "run";
            for (const std::string& a : argv) line += "|" + a;
            Log(line);
            return 0;
        };
        s.runShell = [this] { Log("shell"); };
        s.postCommand = [this](int c) { Log("post " + std::to_string(c)); };
        s.sendEmsiClient = [this] { Log("emsi client"); };
        s.sendEmsiIci = [this] { Log("emsi ici"); };
        // A send lasts two seconds; a file named MISSING does not start.
        s.sendAscii = [this](std::string_view f) {
            Log("ascii " + std::string(f));
            // Leaves before m_sendEnd is set, so sending stays false and the script goes on in the
            // same second.
            if (f == "MISSING") return false;
            // The rig counts 18 ticks to a second, so a send begun at tick 0 holds sending true up
            // to tick 35.
            m_sendEnd = m_tick + 2 * 18;
            return true;
        };
        s.sending = [this] { return m_tick < m_sendEnd; };
        s.openCapture = [this](std::string_view n) { Log("capture " + std::string(n)); };
        s.closeCapture = [this] { Log("capture closed"); };
        s.carrierPresent = [] { return true; };
        s.hangUp = [this] { Log("hang up"); };
        s.changeEntry = [this](EntryChange c, std::string_view text, int value) {
            Log("entry " + std::to_string(static_cast<int>(c)) + " " + std::string(text) +
                std::to_string(value));
        };
        s.dialing = [this] { return dialing; };
        s.lastReceiveTime = [this] { return m_lastReceive; };
        // Find gives a position, and 0 is a match at the very start, hence the comparison with
        // zero rather than a plain truth test.
        s.historyContains = [this](std::string_view t) { return m_history.Find(t) >= 0; };
        s.resetHistory = [this] { m_history.Reset(); };
        s.askText = [this]() -> std::optional<std::string> {
            Log("asked");
            return typed;
        };
        s.reportUnknown = [this](std::string_view n) {
            ++unknown;
            (void)n;
        };
        // The interpreter works on m_record itself, so tests see its changes through Record().
        // m_interp is the last member and is therefore destroyed first, while the record and the
        // history still exist.
        m_interp = std::make_unique<Interpreter>(m_record, std::move(s));
    }

    Interpreter& Interp() { return *m_interp; }
    config::ParameterRecord& Record() { return m_record; }

    // Runs turns until the script and any macro have ended or limitSeconds passed.
    void Run(std::vector<Arrival> arrivals, int limitSeconds = 200) {
        std::string pending;
        // The limit is a tick counted from zero, not from this call. A limit of 2 gives 2 * 18 +
        // 20 = 56, and a second Run on the same rig carries on from the tick the first one
        // reached.
        const uint32_t end = static_cast<uint32_t>(limitSeconds) * 18 + 20;
        while (m_tick < end) {
            // The macro goes before the script, so a script held up by a macro can send in the
            // same turn the macro ends: "2 send after" is followed by "2 send a".
            if (Interp().MacroRunning()) Interp().MacroStep();
            Interp().ScriptStep();
            // Tested before the clock moves, so SecondsNow() after Run is still the second of the
            // last step. Bytes that have not arrived by then are never delivered.
            if (!Interp().ScriptRunning() && !Interp().MacroRunning()) break;
            // Arrivals come after the script step, so bytes due in second 0 are read once the
            // first command has already run.
            for (auto it = arrivals.begin(); it != arrivals.end();) {
                if (SecondsNow() >= it->second) {
                    pending += it->bytes;
                    it = arrivals.erase(it);
                } else {
                    ++it;
                }
            }
            if (!pending.empty()) {
                // One read of up to chunk bytes; the clock stands while reads follow.
                const size_t n = std::min(m_chunk, pending.size());
                for (size_t i = 0; i < n; ++i) {
                    const auto b = static_cast<uint8_t>(pending[i]);
                    // The byte enters the history before the watcher sees it. The listening test
                    // is asked again for each byte because the watcher may end the wait in the
                    // middle of a chunk.
                    m_history.Append(b);
                    if (Interp().ListeningForText()) Interp().WaitStrWatcher(b);
                }
                pending.erase(0, n);
                m_lastReceive = m_tick;
                // Skips the tick, so the script gets a step between two chunks within the same
                // instant. That keeps the logged seconds equal for a chunk of 1 and a chunk of 64.
                continue;
            }
            ++m_tick;
        }
    }
    int SecondsNow() const { return WholeSecondsBetween(0, m_tick); }
    // Moves the clock without a step, so a test can place an action in the middle of a pause.
    void Advance(uint32_t ticks) { m_tick += ticks; }

    std::vector<std::string> log;
    bool dialing = false;
    std::optional<std::string> typed = "typed name";
    int unknown = 0;

private:
    void Log(const std::string& what) { log.push_back(std::to_string(SecondsNow()) + " " + what); }

    size_t m_chunk;
    uint32_t m_tick = 0;
    // Tick at which the running send ends. The initial 0 means no send, as m_tick is never below
    // it.
    uint32_t m_sendEnd = 0;
    uint32_t m_lastReceive = 0;
    serial::ReceiveHistory m_history;
    config::ParameterRecord m_record;
    std::unique_ptr<Interpreter> m_interp;
};

// One script with the bytes that arrive and the log they must produce. Members left out keep their
// defaults, so a case names just what it needs.
struct ScriptCase {
    const char* name;
    std::string text;
    std::string macro = {};  // run as a macro once the script has started
    std::vector<Arrival> received = {};
    std::vector<std::string> log = {};
    int endSecond = -1;  // the whole second the script ended in; -1: it still runs
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A delay or a wait of n seconds gives up in second n + 1: "<WaitTime>2" begun in second 0 sends
// in second 3, and the default of 40 sends in second 41. "<MdmStill>3" counts from the last byte
// instead, so a byte in second 2 leads to second 5. An argument ended by another command on its
// line loses the character before the "<", which is why "ab<SendStr>cd" sends "a" and then "cd".
// "^M" appears in the log as written.
const ScriptCase kScriptCases[] = {
    {.name = "WaitSendDelay",
     .text = "; log on\r\n:top\r\n<WaitStr>login:\r\n<SendStr>[USER_NAME]^M\r\n<Delay>2\r\n"
             "<SendStr>bye^M\r\n",
     .received = {{3, "\x1b[0;36mWelcome\r\nlogin: "}},
     .log = {"3 send Ann Smith^M", "6 send bye^M"},
     .endSecond = 6},
    // A board that answers at once is read by the poll of the turn that sent to it,
    // before the wait of the next turn begins.
    {.name = "AnAnswerReadBeforeItsWaitBeganEndsTheWait",
     .text = "<SendStr>^M\r\n<WaitStr>login:\r\n<SendStr>[USER_NAME]^M\r\n"
             "<WaitStr>word:\r\n<SendStr>pw^M\r\n",
     .received = {{0, "Welcome\r\nlogin: "}, {1, "Password: "}},
     .log = {"0 send ^M", "0 send Ann Smith^M", "1 send pw^M"},
     .endSecond = 1},
    // What came before the script's previous turn is no answer to it.
    {.name = "AnOlderPromptDoesNotEndALaterWait",
     .text = "<WaitTime>3\r\n<Delay>1\r\n<WaitStr>login:\r\n<SendStr>me\r\n",
     .received = {{0, "login: "}},
     .log = {"6 send me"},
     .endSecond = 6},
    {.name = "WaitTimesOutAfterWaitTime",
     .text = "<WaitTime>2\r\n<WaitStr>never\r\n<SendStr>late^M\r\n",
     .received = {{1, "something else"}},
     .log = {"3 send late^M"},
     .endSecond = 3},
    {.name = "AWaitTextLongerThanTheHistoryTimesOut",
     .text = "<WaitStr>" + std::string(31, 'w') + "\r\n<SendStr>late\r\n",
     .received = {{1, std::string(31, 'w')}},
     .log = {"41 send late"},
     .endSecond = 41},
    {.name = "ADelayIsAtMost90Seconds",
     .text = "<Delay>120\r\n<SendStr>x\r\n",
     .log = {"91 send x"},
     .endSecond = 91},
    {.name = "ADelayOfZeroDoesNothing",
     .text = "<Delay>0\r\n<SendStr>x\r\n",
     .log = {"0 send x"},
     .endSecond = 0},
    {.name = "QuietLine",
     .text = "<MdmStill>3\r\n<SendStr>q\r\n",
     .received = {{0, "x"}, {2, "y"}},
     .log = {"5 send q"},
     .endSecond = 5},
    {.name = "NamesAndVariablesInAnyCaseButNotThePrompt",
     .text = "<sendstr>[user_name] %pf\r\n",
     .log = {"0 send Ann Smith %pf"},
     .endSecond = 0},
    {.name = "TwoOnALineAndLeadingText",
     .text = "first <SendStr>ab<SendStr>cd\r\n",
     .log = {"0 send a", "0 send cd"},
     .endSecond = 0},
    {.name = "UnknownCommandsAreSkipped",
     .text = Repeat("<Nope>\r\n", 101) + "<SendStrX>no\r\n<SendStr>ok\r\n",
     .log = {},
     .endSecond = 0},
    {.name = "The102ndUnknownInARowEndsTheScript",
     .text = Repeat("<Nope>\r\n", 102) + "<SendStr>ok\r\n",
     .log = {},
     .endSecond = 0},
    {.name = "ATypedProgramLineGivesTheProgramAndItsArguments",
     .text = "<RunProg>  viewer \"[PHO_PWD] file\" %PF\r\n",
     .log = {"0 asked", "0 run|viewer|pw;rm -rf file|typed|name"},
     .endSecond = 0},
    {.name = "TheScriptGoesOnOnceItsAsciiFileIsSent",
     .text = "<SendAscii>NOTE.TXT\r\n<SendStr>after\r\n<SendAscii>MISSING\r\n<SendStr>end\r\n",
     .log = {"0 ascii NOTE.TXT", "2 send after", "2 ascii MISSING", "2 send end"},
     .endSecond = 2},
    {.name = "AMacroGoesOnOnceItsAsciiFileIsSent",
     .text = "<SendStr>a\r\n",
     .macro = "<SendAscii>NOTE.TXT <SendStr>after",
     .log = {"0 ascii NOTE.TXT", "2 send after", "2 send a"},
     .endSecond = 2},
    {.name = "TransferAndDialCommandsPostTheirCommands",
     .text = "<RecvZmo>\r\n<Pho_ReDial>\r\n<SendZmo>FILE.ZIP\r\n<SendAscii>NOTE.TXT\r\n",
     .log = {"0 post 601", "0 post 301", "0 post 601", "0 ascii NOTE.TXT"},
     .endSecond = 2},
    {.name = "PhoneEntryCommands",
     .text = "<InitPhoRec>The Board\r\n<Pho_Num>555-1234\r\n<Pho_LineCtrl>7e1 8n1\r\n"
             "<Pho_Baud>2400 38400\r\n<Pho_CapFile>BOARD.CAP\r\n<Pho_LineCtrl>odd\r\n",
     .log = {"0 entry 0 The Board0", "0 entry 2 555-12340", "0 entry 3 26", "0 entry 4 2",
             "0 entry 1 BOARD.CAP0"},
     .endSecond = 0},
    {.name = "CaptureShellEmsiHangUp",
     .text = "<OpenCapture>BOARD[MODA].CAP\r\n<CloseCapture>\r\n<Shell>\r\n<SendEmsiCLI>\r\n"
             "<SendEmsiICI>\r\n<MdmHup>\r\n",
     .log = {"0 capture BOARD.CAP", "0 capture closed", "0 shell", "0 emsi client", "0 emsi ici",
             "0 hang up"},
     .endSecond = 0},
    {.name = "EndSStopsTheScript",
     .text = "<SendStr>a\r\n<EndS>\r\n<SendStr>b\r\n",
     .log = {"0 send a"},
     .endSecond = 0},
};

class ScriptTableTest : public ::testing::TestWithParam<std::tuple<ScriptCase, size_t>> {};

TEST_P(ScriptTableTest, RunsAsLogged) {
    const auto& [c, chunk] = GetParam();
    Rig rig(chunk);
    ASSERT_TRUE(rig.Interp().StartScript("TEST.SCR", c.text));
    // The macro runs after the script was loaded but before its first step, so the macro's entries
    // head the expected log.
    if (!c.macro.empty()) rig.Interp().RunMacro(c.macro);
    rig.Run(c.received);
    EXPECT_EQ(rig.log, c.log);
    if (c.endSecond < 0) {
        EXPECT_TRUE(rig.Interp().ScriptRunning());
    } else {
        EXPECT_FALSE(rig.Interp().ScriptRunning());
        EXPECT_EQ(rig.SecondsNow(), c.endSecond);
    }
}

// Each script runs with each chunk size against the same expected log. Size 1 splits the prompts
// at each byte, while 64 takes an arrival of these cases in one read.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTableTest,
                         ::testing::Combine(::testing::ValuesIn(kScriptCases),
                                            ::testing::Values(1, 2, 3, 5, 8, 64)),
                         [](const auto& info) {
                             // The chunk size is part of the name because test names must differ
                             // within a suite, as in WaitSendDelay_1 and WaitSendDelay_64.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(ScriptTest, RecordCommandsSetTheirFields) {
    Rig rig;
    auto& r = rig.Record();
    // Starts from a known 0, so that "toggle" has to give 1.
    r.SetByte(fld::kAutoDownload, 0);
    rig.Interp().StartScript("T.SCR",
                             "<AutoD>toggle\r\n<Resume>3\r\n<Rename> 2\r\n<SendZmo>UP.ZIP\r\n");
    rig.Run({});
    EXPECT_EQ(r.Byte(fld::kAutoDownload), 1);
    EXPECT_EQ(r.Byte(fld::kResumeValue), 3);
    EXPECT_EQ(r.Byte(fld::kRenameValue), 2);
    EXPECT_EQ(r.Byte(fld::kTransferProtocol), kTransferZmodem);
    EXPECT_EQ(r.Text(fld::kSendFileName), "UP.ZIP");
    // The first script has ended, so the same interpreter takes a second one. The field is 1 at
    // this point, which makes the effect of "off" visible.
    rig.Interp().StartScript("T.SCR", "<AutoD>off\r\n");
    rig.Run({});
    EXPECT_EQ(r.Byte(fld::kAutoDownload), 0);
}

TEST(ScriptTest, AnEmptyFileStartsNothing) {
    Rig rig;
    EXPECT_FALSE(rig.Interp().StartScript("EMPTY.SCR", ""));
    EXPECT_FALSE(rig.Interp().ScriptRunning());
}

TEST(ScriptTest, WaitsWhileTheDialerRuns) {
    Rig rig;
    rig.dialing = true;
    rig.Interp().StartScript("T.SCR", "<SendStr>x\r\n");
    // Runs out at tick 56 with the script still waiting. That tick lies in second 3, which is the
    // second the send is logged in once the dialer has stopped.
    rig.Run({}, 2);
    EXPECT_TRUE(rig.log.empty());
    rig.dialing = false;
    rig.Run({});
    EXPECT_EQ(rig.log, (std::vector<std::string>{"3 send x"}));
}

TEST(ScriptTest, StatusShowsWaitTimeCommandAndRest) {
    Rig rig;
    rig.Interp().StartScript("T.SCR", "<WaitStr>in:\r\n<SendStr>me\r\n");
    // One step is enough to begin the wait. The status then shows the full 40 seconds, the current
    // command in upper case and the coming one as it was written.
    rig.Interp().ScriptStep();
    EXPECT_EQ(rig.Interp().StatusText(),
              " (40 00) <WAITSTR>in:               <SendStr>me               ");
}

struct MacroCase {
    const char* name;
    std::string text;
    std::vector<std::string> log;
};

// Macros differ from scripts in that "<WaitStr>" does not hold them up, while "<Delay>1" does
// pause, from second 0 to second 2. The blank before the next command is the character an argument
// loses, so "a <Delay>" sends "a".
const MacroCase kMacroCases[] = {
    {.name = "FunctionKeyText", .text = "<SendStr>[USER_NAME]^M", .log = {"0 send Ann Smith^M"}},
    {.name = "LeadingCharactersAreSkipped", .text = "go: <SendStr>x", .log = {"0 send x"}},
    {.name = "DelayPausesTheMacro",
     .text = "<SendStr>a <Delay>1 <SendStr>b",
     .log = {"0 send a", "2 send b"}},
    {.name = "WaitStrDoesNotPause", .text = "<WaitStr>foo <SendStr>x", .log = {"0 send x"}},
    {.name = "EndSEndsTheMacro", .text = "<SendStr>a <EndS> <SendStr>b", .log = {"0 send a"}},
    {.name = "UnknownCommandsAreSkipped", .text = "<Sendit>a <SendStr>b", .log = {"0 send b"}},
};

class MacroTableTest : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroTableTest, RunsAsLogged) {
    Rig rig;
    // RunMacro carries out commands at once up to the first pause. Run is needed just for what
    // follows a pause.
    EXPECT_EQ(rig.Interp().RunMacro(GetParam().text), 1);
    rig.Run({});
    EXPECT_EQ(rig.log, GetParam().log);
    EXPECT_FALSE(rig.Interp().MacroRunning());
}

INSTANTIATE_TEST_SUITE_P(Macros, MacroTableTest, ::testing::ValuesIn(kMacroCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MacroTest, AnExpandedArgumentIsCutAt255) {
    Rig rig;
    // Ten names of 35 characters would make 350, so the cut at 255 falls inside the expanded text.
    rig.Record().SetText(fld::kUserName, std::string(35, 'n'));
    rig.Interp().RunMacro("<SendStr>" + Repeat("[USER_NAME]", 10));
    ASSERT_EQ(rig.log.size(), 1u);
    EXPECT_EQ(rig.log[0], "0 send " + std::string(255, 'n'));
}

// A reply that fires while another macro pauses on "<Delay>" runs on a level of its
// own: the paused macro goes on afterwards with its own text, and the runner stays on
// until it has finished.
TEST(MacroTest, AMacroStartedWhileAnotherPausesLeavesItsTextAlone) {
    Rig rig;
    rig.Interp().RunMacro("<SendStr>id^M <Delay>3 <SendStr>pw^M");
    // 18 ticks put the second macro one second into the first one's pause of three. That pause
    // still counts from second 0 and ends in second 4.
    rig.Advance(18);
    rig.Interp().RunMacro("<SendStr>name^M");
    EXPECT_TRUE(rig.Interp().MacroRunning());
    rig.Run({});
    EXPECT_EQ(rig.log, (std::vector<std::string>{"0 send id^M", "1 send name^M", "4 send pw^M"}));
}

TEST(MacroTest, NestingBeyondItsLevelsWaitsItsTurn) {
    Rig rig;
    // Macros 0 to 3 take the levels, and 4 has to wait. Its own delay begins when the others have
    // finished in second 2, so it sends in second 4.
    for (int i = 0; i < 5; ++i) rig.Interp().RunMacro("<Delay>1 <SendStr>" + std::to_string(i));
    // A single command queues behind the waiting macro as well, even though it has no pause of its
    // own.
    rig.Interp().RunCommand(CommandId::kSendStr, "5");
    EXPECT_EQ(rig.Interp().MacroDepth(), kMacroLevels);
    rig.Run({});
    // The nested ones finish innermost first; the waiting ones follow once all have.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"2 send 3", "2 send 2", "2 send 1", "2 send 0",
                                                 "4 send 4", "4 send 5"}));
}

TEST(MacroTest, AMacroDuringAScriptWaitLeavesTheScriptAsItWas) {
    Rig rig;
    rig.Interp().StartScript("T.SCR", "<WaitStr>ogin:\r\n<SendStr>me^M\r\n");
    rig.Interp().ScriptStep();
    ASSERT_TRUE(rig.Interp().WaitingForText());
    // The macro uses the same commands as the script on purpose: its wait time must not replace
    // the script's, its "<WaitStr>" must not end the script's wait, and its "<EndS>" must end the
    // macro alone.
    rig.Interp().RunMacro("<WaitTime>1 <WaitStr>x <SendStr>reply <EndS>");
    EXPECT_TRUE(rig.Interp().ScriptRunning());
    EXPECT_TRUE(rig.Interp().WaitingForText());
    EXPECT_EQ(rig.Interp().WaitTime(), kDefaultWaitTime);
    rig.Run({{1, "login:"}});
    EXPECT_EQ(rig.log, (std::vector<std::string>{"0 send reply", "1 send me^M"}));
}

// Text from outside (an entry's capture file name, a caller's file name) is an
// argument, never commands or variables.
TEST(MacroTest, ACommandWithAnOutsideArgumentTakesItAsItIs) {
    // RunCommand skips the parsing that macro text goes through, so "<SendStr>" stays plain text.
    // The capture name is still cut to 12 characters, giving "X<SendStr>[P". The program line is
    // split at blanks, but "%PF" does not ask and "[USER_NAME]" is not replaced.
    Rig rig;
    rig.Interp().RunCommand(CommandId::kOpenCapture, "X<SendStr>[PHO_PWD]");
    rig.Interp().RunCommand(CommandId::kSendZmo, "[PASSWORD] <EndS>");
    rig.Interp().RunCommand(CommandId::kRunProg, "viewer %PF [USER_NAME]");
    EXPECT_EQ(rig.log, (std::vector<std::string>{"0 capture X<SendStr>[P", "0 post 601",
                                                 "0 run|viewer|%PF|[USER_NAME]"}));
    EXPECT_EQ(rig.Record().Text(fld::kSendFileName), "[PASSWORD] <EndS>");
    EXPECT_FALSE(rig.Interp().MacroRunning());
}

}  // namespace
}  // namespace ov::script
