/*
 * Runs single turns of the main loop's activity steps against hooks that only record their names,
 * then compares the recorded list with the steps expected. A test sets flags in the run state,
 * bytes in the parameter record and entry numbers in the record's references, calls
 * RunActivitySteps, and reads back both the list and the flags the turn should have cleared. The
 * auto-login replies are also tested directly through AutoLoginFollowUp. The fixture installs a
 * new state and hook set for each test, but the record and its references outlive it and have to
 * be reset before each one.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include <string>
#include <vector>

#include "config/parameter_record.h"
#include "platform/installed.h"
#include "session/main_loop.h"
#include "session/run_state.h"

namespace ov::session {
namespace {

using config::Field;
using config::Prm;

// These fields are given as a record offset and a width of one byte. Nothing here ties them to the
// record's named fields, so a change of layout has to be repeated in these numbers.
constexpr Field kHostState{340, 1};
constexpr Field kEmsiAllowed{458, 1};
// Works together with pendingAutoLoginEntry in the references: the byte says a reply is due, the
// reference says which one.
constexpr Field kReplyPending{459, 1};
constexpr Field kArmed{460, 1};
constexpr Field kNameSent{461, 1};
constexpr Field kPasswordSent{462, 1};
// The matching byte for pendingAutoEngageEntry; the turn that takes the action clears it.
constexpr Field kEngagePending{465, 1};

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prm().Clear();
        // Refers to m_hooks, which its ScopedInstall member has already put in place by the time
        // SetUp runs.
        auto& h = Hooks();
        h.macroStep = [this] { order.push_back("macro"); };
        h.scriptStep = [this] { order.push_back("script"); };
        h.dialStep = [this](void*) { order.push_back("dial"); };
        h.pollTerminalReceive = [this] {
            order.push_back("poll");
            return 0;
        };
        h.transferStep = [this](void*) { order.push_back("transfer"); };
        h.hostStep = [this](void*) { order.push_back("host"); };
        h.runMacro = [this](const std::string& t) { order.push_back("run:" + t); };
        h.sendModemString = [this](const std::string& t) { order.push_back("send:" + t); };
        h.refreshStatusLine = [this] { order.push_back("status"); };
        // Each reply text carries its own index, so a recorded "run:reply10" proves which entry
        // was chosen.
        for (uint32_t e = 0; e < config::fld::kAutoLoginReplies.count; ++e)
            Prm().SetText(config::fld::kAutoLoginReplies[e], "reply" + std::to_string(e));
        Prm().SetText(config::fld::kAutoEngageActions[2], "<RecvZmo>");
        // The references live outside the fixture, so an entry number left by one test would
        // otherwise still be pending in the next.
        config::Refs() = config::RecordReferences{};
    }
    // The state and hooks come before the installs that refer to them and are therefore destroyed
    // after them.
    RunState m_state;
    ActivityHooks m_hooks;
    platform::ScopedInstall<RunState> m_stateInstalled{m_state};
    platform::ScopedInstall<ActivityHooks> m_hooksInstalled{m_hooks};
    std::vector<std::string> order;
};

TEST_F(MainLoopTest, IdleTurnPollsTheTerminalAndRefreshesStatus) {
    // With no flag set, the macro, script, dial, transfer and host steps are all skipped.
    TurnResult r = RunActivitySteps();
    EXPECT_EQ(order, (std::vector<std::string>{"poll", "status"}));
    EXPECT_FALSE(r.busy);
}

TEST_F(MainLoopTest, StepsRunInTheFixedOrder) {
    auto& st = State();
    st.macroRunning = st.scriptRunning = true;
    // With commandText set, an entry goes out through sendModemString; both entries leave in the
    // same turn, first in, first out.
    st.keyQueue.push_back({.text = "ATZ^M", .commandText = true});
    st.keyQueue.push_back({.text = "~ok", .commandText = true});
    Prm().SetByte(kEngagePending, 1);
    // Entry 2 is the one SetUp filled with "<RecvZmo>". Its action runs after the terminal poll
    // and before the queued texts.
    config::Refs().pendingAutoEngageEntry = 2;
    RunActivitySteps();
    EXPECT_EQ(order, (std::vector<std::string>{"macro", "script", "poll", "run:<RecvZmo>",
                                               "send:ATZ^M", "send:~ok", "status"}));
    EXPECT_EQ(Prm().Byte(kEngagePending), 0);
    EXPECT_TRUE(st.keyQueue.empty());
}

// Bytes the channel has taken from the driver and not read announce themselves on no
// descriptor: a turn that leaves some for the terminal poll does not let the loop
// sleep; with the poll off they wait for it.
TEST_F(MainLoopTest, BytesTheChannelHoldsKeepTheLoopTurning) {
    bool holds = false;
    Hooks().lineHoldsUnread = [&holds] { return holds; };
    EXPECT_FALSE(RunActivitySteps().busy);
    holds = true;
    EXPECT_TRUE(RunActivitySteps().busy);
    // With the poll off nobody would read the held bytes, so reporting busy would keep the loop
    // spinning without progress.
    State().mainWindowActive = false;
    EXPECT_FALSE(RunActivitySteps().busy) << "the terminal poll is off";
}

// One combination of conditions and whether the terminal may read the line under it.
struct PollCase {
    const char* name;
    bool transfer, dialer, scrollBackActive;
    int hostState;
    bool polls;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of the struct's raw bytes.
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class PollConditionTest : public MainLoopTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollConditionTest, TerminalPollRunsOnlyWhenTheLineIsTheTerminals) {
    const PollCase& c = GetParam();
    State().transferActive = c.transfer;
    State().dialerActive = c.dialer;
    // The scroll-back case is expressed as the main window not being active, hence the negation.
    State().mainWindowActive = !c.scrollBackActive;
    Prm().SetByte(kHostState, c.hostState);
    RunActivitySteps();
    // Searches for the poll instead of comparing the full list, because an active transfer, dialer
    // or host may record steps of its own.
    bool polled = std::find(order.begin(), order.end(), "poll") != order.end();
    EXPECT_EQ(polled, c.polls) << c.name;
}

// Every case after "idle" changes exactly one condition, so each is shown to stop the poll by
// itself.
INSTANTIATE_TEST_SUITE_P(Cases, PollConditionTest,
                         ::testing::Values(PollCase{.name = "idle",
                                                    .transfer = false,
                                                    .dialer = false,
                                                    .scrollBackActive = false,
                                                    .hostState = 0,
                                                    .polls = true},
                                           PollCase{.name = "transfer",
                                                    .transfer = true,
                                                    .dialer = false,
                                                    .scrollBackActive = false,
                                                    .hostState = 0,
                                                    .polls = false},
                                           PollCase{.name = "dialer",
                                                    .transfer = false,
                                                    .dialer = true,
                                                    .scrollBackActive = false,
                                                    .hostState = 0,
                                                    .polls = false},
                                           PollCase{.name = "scrollback",
                                                    .transfer = false,
                                                    .dialer = false,
                                                    .scrollBackActive = true,
                                                    .hostState = 0,
                                                    .polls = false},
                                           PollCase{.name = "host",
                                                    .transfer = false,
                                                    .dialer = false,
                                                    .scrollBackActive = false,
                                                    .hostState = 2,
                                                    .polls = false}));

TEST_F(MainLoopTest, NameThenPasswordReplyDisarmsAutoLogin) {
    Prm().SetByte(kArmed, 1);
    // Entry 3 counts as a name reply: it is noted as sent but leaves auto-login armed, since the
    // password has still to follow. Entry 10 counts as the password and ends the sequence.
    AutoLoginFollowUp(3);
    EXPECT_EQ(Prm().Byte(kNameSent), 1);
    EXPECT_EQ(Prm().Byte(kArmed), 1);
    AutoLoginFollowUp(10);
    EXPECT_EQ(Prm().Byte(kPasswordSent), 1);
    EXPECT_EQ(Prm().Byte(kArmed), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"run:reply3", "run:reply10"}));
}

TEST_F(MainLoopTest, EmsiEntryRunsOnlyWhenAllowedButAlwaysDisarms) {
    Prm().SetByte(kArmed, 1);
    Prm().SetByte(kEmsiAllowed, 0);
    // Entry 14 is refused when the allowed byte is 0, yet it still disarms, so the refusal also
    // ends auto-login.
    AutoLoginFollowUp(14);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(Prm().Byte(kArmed), 0);

    Prm().SetByte(kArmed, 1);
    Prm().SetByte(kEmsiAllowed, 1);
    AutoLoginFollowUp(14);
    EXPECT_EQ(order, (std::vector<std::string>{"run:reply14"}));
    EXPECT_EQ(Prm().Byte(kArmed), 0);
}

TEST_F(MainLoopTest, PendingReplyIsTakenOnceByTheLoop) {
    Prm().SetByte(kReplyPending, 1);
    // Entry 15 is the last valid reply. It runs although the armed byte is 0 here, and the second
    // turn must not repeat it.
    config::Refs().pendingAutoLoginEntry = 15;
    RunActivitySteps();
    RunActivitySteps();
    EXPECT_EQ(std::count(order.begin(), order.end(), "run:reply15"), 1);
}

TEST_F(MainLoopTest, AStaleOrBadEntryNumberRunsNothing) {
    Prm().SetByte(kArmed, 1);
    // One below the range of 0 to 15, one just above it and one far beyond.
    for (int entry : {-1, 16, 1000}) AutoLoginFollowUp(entry);
    Prm().SetByte(kEngagePending, 1);
    config::Refs().pendingAutoEngageEntry = 10;  // the table has entries 0..9
    RunActivitySteps();
    // Counts only "run:" entries, because the turn still records its ordinary poll and status
    // steps.
    EXPECT_EQ(std::count_if(order.begin(), order.end(),
                            [](const std::string& s) { return s.rfind("run:", 0) == 0; }),
              0);
    // A rejected number leaves the login state untouched, so a valid reply can still follow.
    EXPECT_EQ(Prm().Byte(kArmed), 1);
    EXPECT_EQ(Prm().Byte(kNameSent), 0);
}

}  // namespace
}  // namespace ov::session
