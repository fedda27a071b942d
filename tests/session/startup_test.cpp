/*
 * Drives StartUp and ShutDown against a fake that logs each service request as a string, so order
 * can be checked without real windows or a port. Both functions work on the shared parameter
 * record behind Prm(), which the fixture clears before every test, and on a RunState of the test's
 * own. A test first sets record fields and the fake's answers, then makes the call, then compares
 * the log, the record and the returned code.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include <string>
#include <vector>

#include "config/parameter_record.h"
#include "platform/installed.h"
#include "session/commands.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/startup.h"

namespace ov::session {
namespace {

using config::Field;
using config::Prm;
namespace fld = config::fld;

// Records the order of the start-up's calls into the windowed world.
struct RecordingServices : StartupServices, ShutdownServices {
    // Requests with an argument carry it after a colon. The queries PortOpen, CarrierPresent and
    // QuitRequested leave no entry, so an exact comparison does not depend on how often they are
    // asked.
    std::vector<std::string> calls;
    // Must never be empty, because LoadParameters takes front() unconditionally. StartUp goes on
    // after 45503 and loads a second time after 0 or 1.
    std::vector<long> loadResults{45503};
    bool portOpen = true;
    bool carrier = false;
    bool answerLine = true;
    std::string lineAnswer = "Ada Lovelace";
    bool quit = false;

    long LoadParameters() override {
        calls.push_back("load");
        long r = loadResults.front();
        // The last result stays and repeats: {1, 45503} gives 1, then 45503 for every later load.
        if (loadResults.size() > 1) loadResults.erase(loadResults.begin());
        return r;
    }
    void ShowIncompatibleBox() override { calls.push_back("box"); }
    bool CreateMainWindow() override {
        calls.push_back("window");
        return true;
    }
    void PrepareChannel() override { calls.push_back("prepare"); }
    void RunPortSetup() override { calls.push_back("portsetup"); }
    void SendModemSetupString() override { calls.push_back("setupstring"); }
    void OpenPort() override { calls.push_back("open"); }
    bool PortOpen() override { return portOpen; }
    void PollTerminalOnce() override { calls.push_back("poll"); }
    bool CarrierPresent() override { return carrier; }
    void AskOnlineQuestion() override { calls.push_back("online?"); }
    void SendModemInitStrings() override { calls.push_back("init"); }
    // The answer is filled in even when the result is false, so a cancelled question still hands
    // back text that StartUp has to ignore.
    bool AskLine(const std::string& prompt, std::string& answer) override {
        calls.push_back("ask:" + prompt);
        answer = lineAnswer;
        return answerLine;
    }
    void PostCommand(int command) override { calls.push_back("post:" + std::to_string(command)); }
    bool QuitRequested() override { return quit; }
    void CloseChannel() override { calls.push_back("close"); }
    void CloseCaptureFile() override { calls.push_back("closecapture"); }
    long SaveParameters() override {
        calls.push_back("save");
        return saveResult;
    }
    void ReportLoadFailure() override { calls.push_back("loadfailed"); }
    void ReportSaveFailure() override { calls.push_back("savefailed"); }
    // 45503 counts as saved; 0 makes ShutDown report the failure and return false.
    long saveResult = 45503;
};

class StartupTest : public ::testing::Test {
protected:
    // The defaults describe a later start: a port is already chosen and the first-run word is set.
    // Tests of the first run put -1 and 0 there instead.
    void SetUp() override {
        Prm().Clear();
        Prm().SetWord(fld::kPortNumber, 0);
        Prm().SetWord(fld::kFirstRun, 1);
        Prm().SetByte(fld::kCarrierDetect, 1);
    }
    RunState m_state;
    // Has to be declared after m_state, which it is built from; members are destroyed in reverse,
    // so the installation ends while the state still exists.
    platform::ScopedInstall<RunState> m_installed{m_state};
    RecordingServices s;
    // Filled by StartUp: true once a load succeeded, even if the user then quits, and false when
    // both loads fail.
    bool loaded = false;
};

TEST_F(StartupTest, FirstRunShowsPortSetupThenAsksForTheName) {
    Prm().SetWord(fld::kPortNumber, -1);
    Prm().SetWord(fld::kFirstRun, 0);
    // Longer than the name field, so that only the first 35 of the 50 characters remain in the
    // record.
    s.lineAnswer = std::string(50, 'x');
    ASSERT_EQ(StartUp(s, loaded), kRunMainLoop);
    EXPECT_TRUE(loaded);
    // The full list also proves what is absent: no "open" after the port setup, and no "online?"
    // without carrier.
    std::vector<std::string> want{
        "load",        "window", "prepare", "portsetup",
        "setupstring", "poll",   "init",    std::string("ask:") + kUserNamePrompt};
    EXPECT_EQ(s.calls, want);
    EXPECT_EQ(Prm().Word(fld::kPortNumber), 0);  // COM1 preselected
    EXPECT_EQ(Prm().Word(fld::kFirstRun), 1);
    EXPECT_EQ(Prm().Text(fld::kUserName), std::string(35, 'x'));
    EXPECT_EQ(Prm().Word(fld::kCaptureHandle), -1);
    EXPECT_EQ(State().statusText, "Terminal");
}

TEST_F(StartupTest, CancelledNameLeavesItEmpty) {
    Prm().SetWord(fld::kFirstRun, 0);
    Prm().SetText(fld::kUserName, "Old Name");
    s.answerLine = false;
    ASSERT_EQ(StartUp(s, loaded), kRunMainLoop);
    EXPECT_EQ(Prm().Text(fld::kUserName), "");
}

TEST_F(StartupTest, IncompatibleFileIsReportedAndLoadedAgain) {
    s.loadResults = {1, 45503};
    ASSERT_EQ(StartUp(s, loaded), kRunMainLoop);
    ASSERT_GE(s.calls.size(), 4u);
    EXPECT_EQ(s.calls[0], "load");
    EXPECT_EQ(s.calls[1], "box");
    EXPECT_EQ(s.calls[2], "load");
    EXPECT_EQ(s.calls[3], "window");
}

TEST_F(StartupTest, SecondFailedLoadEndsWithCode18BeforeAnyWindow) {
    // Unlike 1, a result of 0 brings no incompatibility box before the second load.
    s.loadResults = {0, 0};
    EXPECT_EQ(StartUp(s, loaded), kExitNoParameterFile);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"load", "load", "loadfailed"}));
}

// With carrier the on-line question comes whatever the option; the init strings are held back only
// when carrier and option 1 meet.
struct CarrierCase {
    bool carrier;
    int carrierDetectOption;
    bool online;
    bool init;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CarrierCase.
void PrintTo(const CarrierCase& c, std::ostream* os) {
    *os << "carrier " << c.carrier << " option " << c.carrierDetectOption;
}

class StartupCarrierTest : public StartupTest, public ::testing::WithParamInterface<CarrierCase> {};

TEST_P(StartupCarrierTest, InitStringsFollowCarrierAndOption) {
    const CarrierCase& c = GetParam();
    s.carrier = c.carrier;
    Prm().SetByte(fld::kCarrierDetect, c.carrierDetectOption);
    ASSERT_EQ(StartUp(s, loaded), kRunMainLoop);
    auto has = [&](const char* name) {
        return std::find(s.calls.begin(), s.calls.end(), name) != s.calls.end();
    };
    EXPECT_EQ(has("online?"), c.online);
    EXPECT_EQ(has("init"), c.init);
    EXPECT_TRUE(has("open"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupCarrierTest,
    ::testing::Values(
        CarrierCase{.carrier = false, .carrierDetectOption = 1, .online = false, .init = true},
        CarrierCase{.carrier = true, .carrierDetectOption = 1, .online = true, .init = false},
        CarrierCase{.carrier = true, .carrierDetectOption = 0, .online = true, .init = true}));

TEST_F(StartupTest, HostModeAtStartupPostsTheHostModeCommandLast) {
    Prm().SetByte(Field{454, 1}, 1);
    ASSERT_EQ(StartUp(s, loaded), kRunMainLoop);
    EXPECT_EQ(s.calls.back(), "post:" + std::to_string(kCmdHostMode));
}

TEST_F(StartupTest, QuitDuringPortSetupSkipsTheRest) {
    Prm().SetWord(fld::kPortNumber, -1);
    Prm().SetWord(fld::kFirstRun, 0);
    s.quit = true;
    EXPECT_EQ(StartUp(s, loaded), 0);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(s.calls.back(), "portsetup");
}

TEST_F(StartupTest, ShutdownClosesInOrderAndSaves) {
    // Any value but -1 means an open capture file here. The first ShutDown resets it to -1, which
    // is why the second one logs no "closecapture".
    Prm().SetWord(fld::kCaptureHandle, 7);
    ShutDown(s);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"close", "closecapture", "save"}));
    EXPECT_EQ(Prm().Word(fld::kCaptureHandle), -1);

    s.calls.clear();
    EXPECT_TRUE(ShutDown(s));
    EXPECT_EQ(s.calls, (std::vector<std::string>{"close", "save"}));
}

TEST_F(StartupTest, AFailedSaveAtExitIsReportedAndEndsWithAnErrorCode) {
    s.saveResult = 0;
    Prm().SetWord(fld::kCaptureHandle, -1);
    EXPECT_FALSE(ShutDown(s));
    EXPECT_EQ(s.calls, (std::vector<std::string>{"close", "save", "savefailed"}));
    EXPECT_EQ(ExitCodeAfterShutdown(0, false), kExitRecordNotSaved);
    EXPECT_NE(kExitRecordNotSaved, 0);
    EXPECT_EQ(ExitCodeAfterShutdown(0, true), 0);
    // An exit code that is already non-zero wins: 3 stays 3, while 0 turns into
    // kExitRecordNotSaved.
    EXPECT_EQ(ExitCodeAfterShutdown(3, false), 3);
}

}  // namespace
}  // namespace ov::session
