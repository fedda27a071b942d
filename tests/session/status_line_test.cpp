// The status line at given times over a fake line: the clock and date texts, the
// on-line time, the record's time texts, and what a carrier drop cleans up.
#include "session/status_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "serial/channel_state.h"
#include "serial/fake_driver.h"
#include "serial/line_settings.h"
#include "session/commands.h"
#include "session/run_state.h"
#include "terminal/history/capture.h"

namespace ov::session {
namespace {

using config::Prm;
namespace fld = config::fld;

// Keeps just the last text given to each pane, so a pane that still holds its old text, or is
// still empty, shows that a refresh left it alone.
struct RecordedPanes : StatusPanes {
    void ShowActivity(const std::string& t) override { activity = t; }
    void ShowLine(const std::string& t) override { line = t; }
    void ShowClock(const std::string& t) override { clock = t; }
    void ShowCapture(const std::string& t) override { capture = t; }
    void ShowScriptPane(const std::string& t) override { script = t; }
    void DrawFrames(bool) override { ++frames; }
    std::string activity, line, clock, capture, script;
    int frames = 0;
};

// A time on a fixed 22 December. The month counts from 1 and the year from 1900, which is why the
// record's texts come out as "1222" and "12/22/126" further down.
LocalTime At(int hour, int minute, int second) {
    return {.hour = hour,
            .minute = minute,
            .second = second,
            .month = 12,
            .day = 22,
            .yearsSince1900 = 126};
}

TEST(StatusClock, TwelveHourClockTexts) {
    struct Row {
        int hour, minute;
        std::string text;
    };
    const Row rows[] = {
        {.hour = 0, .minute = 5, .text = "12:05"},   {.hour = 13, .minute = 7, .text = "01:07"},
        {.hour = 12, .minute = 0, .text = "12:00"},  {.hour = 11, .minute = 59, .text = "11:59"},
        {.hour = 23, .minute = 59, .text = "11:59"}, {.hour = 1, .minute = 0, .text = "01:00"},
    };
    // The text has no am or pm mark, so 11:59 and 23:59 give the same "11:59", while hours 0 and
    // 12 both show as 12.
    for (const Row& r : rows) EXPECT_EQ(ClockText(At(r.hour, r.minute, 0)), r.text) << r.hour;
}

class StatusLineTest : public ::testing::Test {
protected:
    // The fake driver has to be in place before the port is opened. The defaults are loaded first,
    // because the fields set after them would otherwise be overwritten. If the open fails, the
    // ASSERT ends the set-up and the test body does not run.
    void SetUp() override {
        Prm().Clear();
        config::FillDefaults();
        Prm().SetWord(fld::kPortNumber, 0);
        Prm().SetWord(fld::kCaptureHandle, -1);
        Prm().SetText(fld::kCaptureDirectory, dir.Path() + "/");
        serial::testing::InstallFakeDriver(fakeLine);
        serial::InitChannel();
        serial::LoadLineSettings(serial::Settings());
        ASSERT_GE(serial::Open(serial::Settings()), 0);
        // Sampling the line once and then clearing the change flag lets each test start with no
        // carrier change pending.
        serial::CarrierPresent();
        serial::ClearCarrierChanged();
        run.statusText = "Terminal";
    }
    void TearDown() override {
        // The check is needed because the same call opens a capture when none is open.
        if (terminal::CaptureOpen()) terminal::ToggleCapture();
        serial::Close();
    }
    // Changing the modem status is not enough: the channel must sample it so that the change is on
    // record before the next Refresh.
    void Carrier(bool present) {
        fakeLine.modemStatus = present ? serial::kCarrierBit : 0;
        serial::CarrierPresent();
    }

    // Order matters from here on. Members are destroyed in reverse, so each installed object
    // outlives its ScopedInstall, and status, which refers to the panes and the recording vectors,
    // goes first.
    ov::test::TempDir dir{"ov-status-"};
    serial::testing::FakeLine fakeLine;
    serial::ChannelState channel;
    platform::ScopedInstall<serial::ChannelState> channelInstalled{channel};
    terminal::CaptureFile capture;
    platform::ScopedInstall<terminal::CaptureFile> captureInstalled{capture};
    RunState run;
    platform::ScopedInstall<RunState> runInstalled{run};
    RecordedPanes panes;
    std::vector<std::string> calls;
    std::vector<uint32_t> starts;  // the ticks each call start was reported at
    bool callOnLine = false;       // what the call log holds
    // The hooks write into one list, so a test can check their order as well as their presence.
    // Call starts go to a list of their own and never show up in calls.
    StatusLine status{
        panes, StatusLineHooks{
                   .resetTerminalColours = [this] { calls.push_back("colours"); },
                   .writeCallLog =
                       [this] {
                           // Writing the log also ends the call it holds. If callOnLine stayed
                           // true, the next Refresh would find a call without a carrier again and
                           // end it a second time.
                           calls.push_back("call log");
                           callOnLine = false;
                       },
                   .callStarted = [this](uint32_t ticks) { starts.push_back(ticks); },
                   .callOnLine = [this] { return callOnLine; },
                   .postCommand = [this](int c) { calls.push_back("post " + std::to_string(c)); },
                   .screenSavedAway = {},
                   .scriptStatusText = [] { return std::string("script says"); },
               }};
};

TEST_F(StatusLineTest, IdlePanesAndTheRecordsTimeTexts) {
    status.Refresh(At(13, 7, 30), 1000);
    EXPECT_EQ(panes.activity, "Terminal");
    EXPECT_EQ(panes.line, "COM1,57600,8N1");
    EXPECT_EQ(panes.clock, "01:07");
    EXPECT_EQ(Prm().Text(fld::kCurrentTimeText), "01:07");
    EXPECT_EQ(Prm().Text(fld::kCurrentDateText), "12/22/126");
    EXPECT_EQ(Prm().Text(fld::kMonthDayText), "1222");
    // Within the same second nothing is redrawn.
    run.statusText = "Opening Port";
    // The minute has moved on but the second is still 30, and the seconds value alone decides: the
    // new texts wait for second 31.
    status.Refresh(At(13, 8, 30), 1010);
    EXPECT_EQ(panes.activity, "Terminal");
    EXPECT_EQ(panes.clock, "01:07");
    status.Refresh(At(13, 8, 31), 1020);
    EXPECT_EQ(panes.activity, "Opening Port");
    EXPECT_EQ(panes.clock, "01:08");
}

TEST_F(StatusLineTest, OnLineTimeCountsFromTheCarrierAndEndsAutoLoginAfterAMinute) {
    Carrier(true);
    Prm().SetByte(fld::kAutoLoginArmed, 1);
    const uint32_t start = 50000;
    struct Row {
        uint32_t ticks;
        int second;
        std::string activity;
        int armed;
    };
    // The rows fit 18 ticks to a second, 1093 to a minute and 65536 to an hour. The last is 65536
    // + 2 * 1093 + 91, so 1 hour, 2 minutes and 91 / 18 = 5 seconds. A flat 18 ticks a second
    // would give 01:02:47 there, and a flat 18.2 would still show 0 seconds at 18 ticks.
    const Row rows[] = {
        {.ticks = start, .second = 0, .activity = "ON LINE 00:00:00", .armed = 1},
        {.ticks = start + 18, .second = 1, .activity = "ON LINE 00:00:01", .armed = 1},
        {.ticks = start + 1075, .second = 2, .activity = "ON LINE 00:00:59", .armed = 1},
        {.ticks = start + 1093, .second = 3, .activity = "ON LINE 00:01:00", .armed = 0},
        {.ticks = start + 65536 + 1093 * 2 + 91,
         .second = 4,
         .activity = "ON LINE 01:02:05",
         .armed = 0},
    };
    // Each row has a new second, without which the activity pane would not be redrawn. The first
    // Refresh that sees the carrier fixes the start of the count.
    for (const Row& r : rows) {
        status.Refresh(At(10, 0, r.second), r.ticks);
        EXPECT_EQ(panes.activity, r.activity) << r.ticks - start;
        EXPECT_EQ(Prm().Byte(fld::kAutoLoginArmed), r.armed) << r.ticks - start;
    }
    Prm().SetByte(fld::kScriptRecording, 1);
    // The ticks go back to 90 after the start and the text follows, so the time is worked out
    // afresh from the start at each redraw, not added up.
    status.Refresh(At(10, 0, 5), start + 18 * 5);
    EXPECT_EQ(panes.activity, "Recording 00:00:05");
    EXPECT_TRUE(calls.empty());
}

TEST_F(StatusLineTest, ACarrierDropWhileCapturingEndsTheCallsBookkeeping) {
    Carrier(true);
    // The carrier has to be seen up once, so that the later drop ends a call that had begun.
    status.Refresh(At(10, 0, 0), 100);
    ASSERT_NE(terminal::ToggleCapture(std::string_view("CALL.CAP")), -1);
    status.Refresh(At(10, 0, 1), 118);
    EXPECT_EQ(panes.capture, "CALL.CAP = 0K");
    // The call ran at the phone entry's rate.
    serial::Settings().rateIndex = 2;
    // Set to something other than "Terminal" so that the reset at the drop can be seen.
    run.statusText = "Dialing";
    Prm().SetByte(fld::kHostAtStartup, 1);

    Carrier(false);
    status.Refresh(At(10, 0, 1), 120);  // the same second: the drop is handled at once
    EXPECT_FALSE(terminal::CaptureOpen());
    EXPECT_EQ(panes.capture, "");
    EXPECT_EQ(serial::Settings().rateIndex, Prm().Byte(fld::kBaudIndex));
    EXPECT_EQ(run.statusText, "Terminal");
    EXPECT_EQ(serial::Channel().carrierChanged, 0);
    // The order is part of the check: host mode is posted only after the colours are reset and the
    // log is written.
    EXPECT_EQ(calls, (std::vector<std::string>{"colours", "call log",
                                               "post " + std::to_string(kCmdHostMode)}));
    // The activity and line panes are read after a new second, since a drop handled within the
    // same second does not count as a redraw. The rate in the line pane is back to the record's.
    status.Refresh(At(10, 0, 2), 140);
    EXPECT_EQ(panes.activity, "Terminal");
    EXPECT_EQ(panes.line, "COM1,57600,8N1");
}

// Carrier coming up is a call start wherever it came from (a typed dial too); a call
// on line whose carrier went before anyone saw it up ends all the same, once.
TEST_F(StatusLineTest, CarrierUpStartsACallAndACallWithoutCarrierEnds) {
    Carrier(true);
    status.Refresh(At(10, 0, 0), 100);
    // The carrier is still up, so this second look must not report another start.
    status.Refresh(At(10, 0, 1), 118);
    EXPECT_EQ(starts, (std::vector<uint32_t>{100}));
    Carrier(false);
    status.Refresh(At(10, 0, 2), 136);
    EXPECT_EQ(calls, (std::vector<std::string>{"colours", "call log"}));

    calls.clear();
    callOnLine = true;  // the dialer connected, the carrier was already gone
    status.Refresh(At(10, 0, 2), 140);
    EXPECT_EQ(calls, (std::vector<std::string>{"colours", "call log"}));
    // The log hook has cleared callOnLine, so a further Refresh finds nothing left to end.
    status.Refresh(At(10, 0, 3), 158);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(starts.size(), 1u);
}

TEST_F(StatusLineTest, HostModeIsReArmedOnlyWhenItIsNotWaitingForTheOperator) {
    struct Row {
        int atStartup, state;
        bool posted;
    };
    // Only start-up host mode together with state 0 leads to a post; state 3 holds it back even
    // though the record asks for host mode.
    for (Row r : {Row{.atStartup = 1, .state = 0, .posted = true},
                  Row{.atStartup = 1, .state = 3, .posted = false},
                  Row{.atStartup = 0, .state = 0, .posted = false}}) {
        Prm().SetByte(fld::kHostAtStartup, static_cast<uint8_t>(r.atStartup));
        Prm().SetByte(fld::kHostState, static_cast<uint8_t>(r.state));
        Carrier(true);
        status.Refresh(At(9, 0, 0), 10);
        // Drops what the previous row's hang-up recorded, so that an earlier post cannot count for
        // this row.
        calls.clear();
        Carrier(false);
        status.Refresh(At(9, 0, 0), 20);
        // Searches for the one entry, because every drop also records the colours and the call
        // log.
        bool posted = std::find(calls.begin(), calls.end(),
                                "post " + std::to_string(kCmdHostMode)) != calls.end();
        EXPECT_EQ(posted, r.posted) << r.atStartup << " " << r.state;
    }
}

TEST_F(StatusLineTest, AScriptsPaneTakesThePlaceOfTheFour) {
    run.scriptRunning = true;
    Carrier(true);
    status.Refresh(At(10, 0, 0), 100);
    EXPECT_EQ(panes.script, "script says");
    EXPECT_EQ(panes.activity, "");
    EXPECT_EQ(panes.clock, "");
    // The record's time text is still kept up to date although the clock pane is not drawn.
    EXPECT_EQ(Prm().Text(fld::kCurrentTimeText), "10:00");
}

TEST_F(StatusLineTest, ACarrierChangeWaitsWhileTheScreenIsPutAside) {
    bool saved = true;
    StatusLineHooks hooks;
    hooks.writeCallLog = [this] { calls.push_back("log"); };
    // Captured by reference, so the test can bring the screen back after the status line has been
    // built. The hooks left unset are passed over.
    hooks.screenSavedAway = [&] { return saved; };
    StatusLine aside(panes, hooks);
    Carrier(true);
    aside.Refresh(At(10, 0, 0), 100);
    Carrier(false);
    aside.Refresh(At(10, 0, 1), 200);
    EXPECT_TRUE(calls.empty());
    // The flag stays set while the screen is away, and this is what lets the later Refresh still
    // find the drop.
    EXPECT_EQ(serial::Channel().carrierChanged, 1);
    saved = false;
    // The same second as the Refresh before it: once the screen is back, the waiting change is
    // handled without a new second.
    aside.Refresh(At(10, 0, 1), 210);
    EXPECT_EQ(calls, (std::vector<std::string>{"log"}));
}

}  // namespace
}  // namespace ov::session
