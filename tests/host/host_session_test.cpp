#include "host/host_session.h"
#include "common/param_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "host/file_base.h"
#include "host/message_base.h"
#include "host/password.h"
#include "host/user_file.h"
#include "host_fixture.h"
#include "platform/clock.h"
#include "scripted_line.h"

namespace ov::host {
namespace {

using testing::HostDirTest;

using testing::ScriptedLine;

constexpr uint32_t kStart = 100000;
constexpr std::time_t kNow = 1766400000;  // 2025-12-22
// Ticks from activation until the host Init strings have gone out (a little over 3 s).
constexpr uint32_t kStartUpTicks = 60;

class HostSessionTest : public HostDirTest {
protected:
    HostSession& Session() {
        if (!m_session) m_session.emplace(Files(), settings, line);
        return *m_session;
    }
    // Runs turns, one tick each, until the caller's typing is used up and the session
    // has had a few turns more (or the call ended).
    void Run(int extraTurns = 80) {
        for (int idle = 0, turn = 0; idle < extraTurns && turn < 5000; ++turn) {
            Session().Step(ticks++, kNow);
            if (line.typed.empty() || !line.carrier) ++idle;
        }
        if (!line.carrier) line.typed.clear();
    }
    // Host mode activated and past its start-up, once the modem strings went out:
    // from then on a ring is answered at once.
    void Activate() {
        Session().Activate(ticks);
        for (uint32_t end = ticks + kStartUpTicks; ticks < end;) Session().Step(ticks++, kNow);
    }
    // A remote call: ring, connect, the probe answered as an ANSI terminal would.
    void Call() {
        Activate();
        line.responses = {{ModemLine::Kind::Ring, "RING"},
                          {ModemLine::Kind::Connect, "CONNECT 9600"}};
        Run(4);
        ASSERT_EQ(Session().State(), HostState::Remote);
        line.Type("\x1b[1;1R");
        Run(90);
    }
    void Line(std::string_view text) {
        line.Type(text);
        line.Type("\r");
        Run();
    }
    void WriteUsers(const std::vector<UserRecord>& users) {
        std::vector<uint8_t> bytes;
        for (const UserRecord& u : users) {
            std::array<uint8_t, kUserRecordSize> image{};
            EncodeUser(u, image);
            bytes.insert(bytes.end(), image.begin(), image.end());
        }
        Write("BBSUSER.DAT", bytes);
    }
    static UserRecord WithPassword(const std::string& name, const std::string& password) {
        UserRecord u = NewCallerRecord(name);
        EXPECT_TRUE(SetPassword(u, password));
        return u;
    }

    HostSettings settings{.systemName = "Test Board", .sysOpName = "Sys Op"};
    ScriptedLine line;
    uint32_t ticks = kStart;
    // Declared last so that it is destroyed first, while the line it was given still exists.
    std::optional<HostSession> m_session;
};

// The expectations have no defaults, so each case should state all of them. usersAfter counts the
// SysOp's record too: 1 means no caller was added to a fresh user file.
struct LogOnCase {
    const char* what;
    std::vector<UserRecord> users{};  // BBSUSER.DAT before the call (none: SysOp only)
    bool allowNew = true;
    std::vector<std::string> lines{};  // what the caller types, line by line
    int minutesOnLine = 0;             // waited after the last line
    int minutesPerCall = 30;
    const char* expectSent;  // must appear in what the caller got
    bool loggedOn;
    bool hungUp;
    size_t usersAfter;
};

class HostLogOn : public HostSessionTest, public ::testing::WithParamInterface<LogOnCase> {};

TEST_P(HostLogOn, Table) {
    const LogOnCase& c = GetParam();
    if (!c.users.empty()) WriteUsers(c.users);
    // The limits must be in settings before Call, which makes the session from them.
    settings.allowNewCallers = c.allowNew;
    settings.minutesPerCall = c.minutesPerCall;
    Call();
    for (const std::string& text : c.lines) Line(text);
    for (int m = 0; m < c.minutesOnLine; ++m) {
        // Time jumps a whole minute per step, so an hour on line costs 60 turns, and the session
        // still gets a turn in each minute to notice its limit.
        ticks += platform::kTicksPerMinute;
        Session().Step(ticks, kNow);
    }
    // A few more turns let a hang-up that has begun run to its end before the checks.
    Run(4);
    EXPECT_NE(line.sent.find(c.expectSent), std::string::npos) << line.sent;
    EXPECT_EQ(line.hangUps > 0, c.hungUp);
    EXPECT_EQ(Session().PasswordChecked(), c.loggedOn);
    EXPECT_EQ(ReadUserRecords(Files()).size(), c.usersAfter);
}

UserRecord AnnLee() {
    UserRecord u = NewCallerRecord("Ann Lee");
    EXPECT_TRUE(SetPassword(u, "Secret"));
    return u;
}

// A record of the older kind: the password is kept as readable text with its length, without going
// through SetPassword. The length field is one byte, so text must stay under 256 characters.
UserRecord Legacy(const std::string& name, const std::string& text) {
    UserRecord u = NewCallerRecord(name);
    u.passwordText = text;
    u.passwordLength = static_cast<uint8_t>(text.size());
    return u;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLogOn,
    ::testing::Values(LogOnCase{.what = "fifth entry ends the call unchecked",
                                .users = {SysOpRecord("Sys Op"), AnnLee()},
                                .lines = {"Ann Lee", "w1", "w2", "w3", "w4", "secret"},
                                .expectSent = "\r\nPassword error...\r\n",
                                .loggedOn = false,
                                .hungUp = true,
                                .usersAfter = 2},
                      LogOnCase{.what = "fourth entry right",
                                .users = {SysOpRecord("Sys Op"), AnnLee()},
                                .lines = {"Ann Lee", "w1", "w2", "w3", "SECRET"},
                                .expectSent = "Checking for mail addressed to you",
                                .loggedOn = true,
                                .hungUp = false,
                                .usersAfter = 2},
                      LogOnCase{.what = "new caller's first password, typed twice",
                                .lines = {"  new   caller  ", "abcd", "ABCD"},
                                .expectSent = "Checking for mail addressed to you",
                                .loggedOn = true,
                                .hungUp = false,
                                .usersAfter = 2},
                      LogOnCase{.what = "a new password under 4 characters is refused",
                                .lines = {"New Caller", "abc", "abc"},
                                .expectSent = "At least 4 characters",
                                .loggedOn = false,
                                .hungUp = false,
                                .usersAfter = 1},
                      LogOnCase{.what = "a known caller has two minutes for his password",
                                .users = {SysOpRecord("Sys Op"), AnnLee()},
                                .lines = {"Ann Lee"},
                                .minutesOnLine = 2,
                                .expectSent = "\r\nTime Limit...\r\n",
                                .loggedOn = false,
                                .hungUp = true,
                                .usersAfter = 2},
                      LogOnCase{.what = "a new caller has two minutes to choose his password",
                                .lines = {"New Caller", "abcd"},
                                .minutesOnLine = 2,
                                .expectSent = "\r\nTime Limit...\r\n",
                                .loggedOn = false,
                                .hungUp = true,
                                .usersAfter = 1},
                      LogOnCase{.what = "allow new callers 0",
                                .allowNew = false,
                                .lines = {"Stranger Here"},
                                .expectSent = "\r\nWe are not accepting new callers today...",
                                .loggedOn = false,
                                .hungUp = true,
                                .usersAfter = 1},
                      LogOnCase{.what = "a 61-minute call with 60 minutes a call",
                                .lines = {"New Caller", "pass1", "pass1"},
                                .minutesOnLine = 61,
                                .minutesPerCall = 60,
                                .expectSent = "\r\nTime Limit...\r\n",
                                .loggedOn = true,
                                .hungUp = true,
                                .usersAfter = 2},
                      LogOnCase{.what = "a remote caller typing the SysOp name",
                                .lines = {"sys op", "mine", "mine"},
                                .expectSent = "\r\nThis name has no password yet: it is "
                                              "chosen only at the board's own keyboard.\r\n",
                                .loggedOn = false,
                                .hungUp = true,
                                .usersAfter = 1},
                      LogOnCase{.what = "a legacy password in any case",
                                .users = {SysOpRecord("Sys Op"), Legacy("Old Timer", "Secret")},
                                .lines = {"old timer", "sEcReT"},
                                .expectSent = "Checking for mail addressed to you",
                                .loggedOn = true,
                                .hungUp = false,
                                .usersAfter = 2},
                      LogOnCase{.what = "an unknown caller gets two minutes",
                                .minutesOnLine = 2,
                                .expectSent = "\r\nTime Limit...\r\n",
                                .loggedOn = false,
                                .hungUp = true,
                                .usersAfter = 1}),
    ov::test::NameFromWhat{});

// A new caller's record is written with his password, never before: one who leaves on
// the way there leaves nothing, and the name (his own next call) chooses a password.
struct LeavingCase {
    const char* what;
    std::vector<std::string> lines{};  // typed after the name
};

class HostNewCallerLeaves : public HostSessionTest,
                            public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(HostNewCallerLeaves, NoRecordUntilThePasswordIsSet) {
    Call();
    Line("Pat Doe");
    for (const std::string& text : GetParam().lines) Line(text);
    EXPECT_NE(line.sent.find("PASSWORD"), std::string::npos) << line.sent;
    line.carrier = false;
    Run(4);
    ASSERT_EQ(Session().State(), HostState::Idle);
    std::vector<UserRecord> users = ReadUserRecords(Files());
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name, "Sys Op");

    line.sent.clear();
    Call();
    Line("Pat Doe");
    EXPECT_NE(line.sent.find("New Caller..."), std::string::npos) << line.sent;
    Line("mine");
    Line("mine");
    EXPECT_TRUE(Session().PasswordChecked()) << line.sent;
    users = ReadUserRecords(Files());
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].name, "Pat Doe");
    EXPECT_TRUE(CheckPassword(users[1], "MINE"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostNewCallerLeaves,
    ::testing::Values(LeavingCase{.what = "at the first prompt", .lines = {}},
                      LeavingCase{.what = "after the first entry", .lines = {"abcd"}},
                      LeavingCase{.what = "after two entries that differ",
                                  .lines = {"abcd", "efgh"}},
                      LeavingCase{.what = "after a password too short", .lines = {"abc"}}),
    ov::test::NameFromWhat{});

}  // namespace
}  // namespace ov::host

namespace ov::host {
namespace {

// A new caller logged on, at the main menu.
class HostCaller : public HostSessionTest {
protected:
    // The base SetUp must run first, since it makes the directory the session's files live in.
    // Then the caller gives a name, chooses a password and repeats it.
    void SetUp() override {
        HostSessionTest::SetUp();
        Call();
        Line("Msg Writer");
        Line("word1");
        Line("word1");
        ASSERT_TRUE(Session().PasswordChecked());
        // Drops the log-on text, so later searches see only what the menu and its commands send.
        line.sent.clear();
    }
    // Sends the keys as they are, with no CR added; a menu choice needs its own, as in Key("F\r").
    void Key(std::string_view keys) {
        line.Type(keys);
        Run();
    }
};

// The main menu is drawn once for each time the caller comes to it: keys that choose
// nothing (junk on the line) and paging the SysOp only ask again, and what the caller
// typed before the menu went out is dropped.
TEST_F(HostCaller, TheMainMenuIsDrawnOncePerVisit) {
    line.discardClears = true;
    std::string junk;
    for (int i = 0; i < 1000; ++i) junk += "0123456789 -=;,./"[i % 17];
    Key(junk);
    Key("P\r");
    EXPECT_EQ(line.sent.find("MAIN MENU"), std::string::npos) << "a menu for junk";
    EXPECT_EQ(line.sent, junk + "P") << "more than the echo";
    EXPECT_EQ(Session().Routine(), SessionState::MainMenu);
    // The about screen and back: one menu, and the G typed ahead of it is dropped.
    line.sent.clear();
    line.Type("A\r");
    Run(4);
    line.Type("\rG\r");
    Run();
    size_t menus = 0;
    for (size_t at = line.sent.find("MAIN MENU"); at != std::string::npos;
         at = line.sent.find("MAIN MENU", at + 1))
        ++menus;
    EXPECT_EQ(menus, 1u) << line.sent;
    EXPECT_EQ(line.hangUps, 0) << "a key typed before the menu was taken";
    Key("G\r");
    EXPECT_EQ(line.hangUps, 1);
}

// A caller answers the menu's prompt the moment it reaches him, before the board's
// turn is over: the answer is his, not typed ahead, and is taken.
TEST_F(HostCaller, AnAnswerToTheMenuPromptIsTakenHoweverSoonItComes) {
    line.discardClears = true;
    line.Type("A\r");
    Run(4);
    line.answerOn = "Enter choice:";
    line.answer = "G\r";
    line.Type("\r");
    Run();
    EXPECT_TRUE(line.answerOn.empty()) << "no prompt: " << line.sent;
    EXPECT_EQ(line.hangUps, 1) << line.sent;
}

// A message as typed and as it must be stored. CR separates the lines in the stored body, with no
// LF.
struct MessageCase {
    const char* what;
    std::vector<std::string> lines;  // typed after "> ", each ended by CR
    std::string last{};              // typed before ESC
    std::string body{};              // what BBSMSGS.DAT must hold
    size_t bodySize = 0;             // when non-zero, only the size is compared
};

class HostMessageEntry : public HostCaller, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(HostMessageEntry, SavedAsTyped) {
    const MessageCase& c = GetParam();
    // Each Line runs at least 80 ticks, so 450 of them take 36000 ticks or more, over 32 minutes
    // at 18.2 ticks a second. A short limit would end the call before the message is saved.
    Session().Settings().minutesPerCall = 10000;  // a turn a key: long texts take a while
    Key("C\r");
    for (const std::string& text : c.lines) Line(text);
    // Queued together with the ESC and without a CR, so the ESC arrives while the line is still
    // open. The S after it picks saving.
    line.Type(c.last);
    line.Type("\x1bS");
    Run();
    std::vector<int32_t> index = ReadMessageIndex(Files());
    ASSERT_EQ(index.size(), 1u);
    std::optional<StoredMessage> msg = ReadMessage(Files(), index[0]);
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->header.to, "Sys Op");
    EXPECT_EQ(msg->header.subject, "Comment");
    EXPECT_EQ(msg->header.from, "Msg Writer");
    if (c.bodySize != 0)
        EXPECT_EQ(msg->body.size(), c.bodySize);
    else
        EXPECT_EQ(msg->body, c.body);
    // The typed text went nowhere near a modem command: the modem heard only the answer.
    EXPECT_EQ(line.commands, std::vector<std::string>{"ATA"});
    // Saving must bring the caller back to the menu, still on line.
    EXPECT_EQ(Session().Routine(), SessionState::MainMenu);
}

// ESC adds no CR, so "half a li" ends the body bare. A line of 75 completes the prompt by itself;
// the CR typed after it must not add an empty line, hence one CR between the x's and "next". The
// long text comes to 450 * 76 = 34200 bytes with its CRs, and the body must stop at exactly
// kMessageBodyLimit yet still be saved.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostMessageEntry,
    ::testing::Values(MessageCase{.what = "ESC in mid line keeps what came before",
                                  .lines = {"first"},
                                  .last = "half a li",
                                  .body = "first\rhalf a li"},
                      MessageCase{.what = "modem escape text is stored literally",
                                  .lines = {"~+++~ATH0"},
                                  .body = "~+++~ATH0\r"},
                      MessageCase{.what = "a line that fills the prompt ends with its CR",
                                  .lines = {std::string(75, 'x'), "next"},
                                  .body = std::string(75, 'x') + "\rnext\r"},
                      MessageCase{.what = "450 lines of 75 stop at the limit",
                                  .lines = std::vector<std::string>(450, std::string(75, 'x')),
                                  .bodySize = kMessageBodyLimit}),
    ov::test::NameFromWhat{});

// The description is 60 d's and " tail". Its first word is longer than the column, so it is cut at
// 46 characters, and the other 14 follow on the next line, indented by 31 spaces, together with
// the tail. A record with an empty name stays in the file but must not be listed.
TEST_F(HostCaller, FileListSkipsRemovedRecordsAndWrapsLongDescriptions) {
    FileRecord a;
    a.name = "KEEP.ZIP";
    a.size = 1234;
    a.description = std::string(60, 'd') + " tail";
    FileRecord removed;  // an empty name: a removed record
    removed.description = "never shown";
    ASSERT_TRUE(AppendFileRecord(Files(), a));
    ASSERT_TRUE(AppendFileRecord(Files(), removed));
    Key("F\r");
    EXPECT_NE(line.sent.find("KEEP.ZIP         1234 01-01-70  " + std::string(46, 'd') + "\r\n" +
                             std::string(31, ' ') + std::string(14, 'd') + " tail"),
              std::string::npos)
        << line.sent;
    EXPECT_EQ(line.sent.find("never shown"), std::string::npos);
    EXPECT_NE(line.sent.find("\r\nPress <CR> to continue"), std::string::npos);
}

TEST_F(HostCaller, ADownloadNamesTheFileInTheFilesPath) {
    // Path("") is the test directory with a trailing separator, the form in which these tests give
    // area paths.
    ASSERT_TRUE(EnsureFileAreas(Files(), Path("")));
    WriteText("GET.TXT", "payload");
    FileRecord f;
    f.name = "GET.TXT";
    ASSERT_TRUE(AppendFileRecord(Files(), f));
    Key("D\r");
    Line("get.txt");
    // The session does not send the file itself; it offers a transfer, which is taken here. The
    // path carries the listed name GET.TXT, though the caller typed it in lower case.
    std::optional<HostTransfer> t = Session().TakeTransfer(ticks);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->kind, HostTransfer::Kind::Send);
    EXPECT_EQ(std::filesystem::path(t->path), std::filesystem::path(Path("GET.TXT")));
    // After the transfer the caller's last protocol bytes are dropped, and the menu
    // waits until the line has been quiet a while: the caller's rz must be gone.
    line.sent.clear();
    line.Type("OO");
    // Runs kSettleTicks - 1 turns, one short of the full quiet time. The two O's must have been
    // read and dropped by then, with no menu sent yet; the Run that follows takes the wait past
    // its end.
    for (uint32_t i = 0; i + 1 < kSettleTicks; ++i) Session().Step(ticks++, kNow);
    EXPECT_EQ(line.sent.find("Enter choice:"), std::string::npos);
    EXPECT_TRUE(line.typed.empty());
    Run();
    EXPECT_NE(line.sent.find("Enter choice:"), std::string::npos);
    EXPECT_EQ(Session().Routine(), SessionState::MainMenu);
    Key("D\r");
    // The name is looked for among the listed files, and no record bears this one, so no transfer
    // is offered.
    Line("../../etc/passwd");
    EXPECT_FALSE(Session().TakeTransfer(ticks).has_value());
    EXPECT_NE(line.sent.find("\r\nFilename not found\r\n"), std::string::npos);
}

// A download started with some of the caller's time used: the transfer is given what
// is left, and once that is spent the next turn ends the call.
struct TransferTimeCase {
    // Names the case in the test list; NameFromWhat takes the parameter's name from it.
    const char* what;
    int minutesPerCall;
    int minutesUsed;  // on the line before the download starts
};

class HostTransferTime : public HostCaller,
                         public ::testing::WithParamInterface<TransferTimeCase> {};

TEST_P(HostTransferTime, TheTransferEndsWithTheCallersTime) {
    const TransferTimeCase& c = GetParam();
    // The call is already up from SetUp, so the limit is changed on the live session.
    Session().Settings().minutesPerCall = c.minutesPerCall;
    ASSERT_TRUE(EnsureFileAreas(Files(), Path("")));
    WriteText("GET.TXT", "payload");
    FileRecord f;
    f.name = "GET.TXT";
    ASSERT_TRUE(AppendFileRecord(Files(), f));
    // Moves the clock without stepping, so the used minutes are first noticed when the menu key is
    // handled.
    ticks += static_cast<uint32_t>(c.minutesUsed) * platform::kTicksPerMinute;
    Key("D\r");
    Line("GET.TXT");
    // The transfer's end is measured from the tick at which it was taken, so that tick is kept for
    // the steps below.
    const uint32_t taken = ticks;
    std::optional<HostTransfer> t = Session().TakeTransfer(taken);
    ASSERT_TRUE(t.has_value());
    ASSERT_GT(t->ticksLeft, 0);
    // The bound allows one minute beyond the limit. With 30 minutes a call and 28 used, at most 3
    // minutes may be left; it is an upper bound, as the log-on and the typing have used ticks too.
    EXPECT_LE(t->ticksLeft,
              static_cast<long>(c.minutesPerCall + 1 - c.minutesUsed) * platform::kTicksPerMinute);
    // A tick before the transfer's end the caller is still on; at its end he is not.
    Session().Step(taken + static_cast<uint32_t>(t->ticksLeft) - 1, kNow);
    EXPECT_TRUE(line.carrier);
    EXPECT_EQ(line.sent.find("Time Limit"), std::string::npos);
    // No steps were made while the transfer ran, so the first turn at the end tick must itself
    // send the notice and drop the carrier. The turn after it brings the session back to Idle.
    Session().Step(taken + static_cast<uint32_t>(t->ticksLeft), kNow);
    EXPECT_FALSE(line.carrier);
    EXPECT_NE(line.sent.find("\r\nTime Limit...\r\n"), std::string::npos);
    Session().Step(taken + static_cast<uint32_t>(t->ticksLeft) + 1, kNow);
    EXPECT_EQ(Session().State(), HostState::Idle);
}

// The bounds work out to 6, 3 and 45 minutes, so a transfer is checked both with nearly a whole
// call left and with almost none.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostTransferTime,
    ::testing::Values(
        TransferTimeCase{.what = "fresh call", .minutesPerCall = 5, .minutesUsed = 0},
        TransferTimeCase{.what = "most of it used", .minutesPerCall = 30, .minutesUsed = 28},
        TransferTimeCase{.what = "a long call", .minutesPerCall = 45, .minutesUsed = 1}),
    ov::test::NameFromWhat{});

TEST_F(HostSessionTest, ALocalSessionsTransferHasNoTimeLimit) {
    Session().Activate(ticks);
    Session().StartLocal(ticks);
    // -1 stands for no limit. The query is made 100 minutes on, when a count of minutes would long
    // have run down.
    EXPECT_EQ(Session().RemainingTicks(ticks + 100 * platform::kTicksPerMinute), -1);
}

// Uploads: named and described, then received into the upload path; a name already
// listed or already in place (in either path, under any case, as a link) is refused.
struct UploadCase {
    // Names the case. The defaults describe an upload that succeeds, so each case sets only what
    // differs.
    const char* what;
    const char* inPlace = "";  // a file made before the call, under the test directory
    bool linked = false;       // inPlace is a link to offer/OLD.ZIP, not a file
    bool listed = false;       // NEW.ZIP is in the file database
    std::string description = "A new archive";
    bool receives = true;
};

// Keeps offered and uploaded files in separate directories, so a test can tell which of the two
// paths a file went to.
class HostUpload : public HostCaller, public ::testing::WithParamInterface<UploadCase> {
protected:
    void SetUp() override {
        HostCaller::SetUp();
        std::filesystem::create_directory(Path("offer"));
        std::filesystem::create_directory(Path("up"));
        ASSERT_TRUE(EnsureFileAreas(Files(), Path("offer") + "/"));
        // The area is made with its files path first, then read back, given its own upload path
        // and stored again as record 0. Editing the stored record leaves its other fields as they
        // were.
        FileAreaRecord area = ReadFileAreas(Files()).at(0);
        area.uploadPath = Path("up") + "/";
        ASSERT_TRUE(WriteFileArea(Files(), 0, area));
    }
};

TEST_P(HostUpload, ReceivesIntoTheUploadPathOnly) {
    const UploadCase& c = GetParam();
    // Written in every case: it is the target of the link case, and its text at the end of an
    // accepted upload shows that nothing wrote over it.
    WriteText("offer/OLD.ZIP", "old");
    if (c.linked)
        std::filesystem::create_symlink(Path("offer/OLD.ZIP"), Path(c.inPlace));
    else if (*c.inPlace != '\0')
        WriteText(c.inPlace, "kept");
    if (c.listed) {
        FileRecord f;
        f.name = "NEW.ZIP";
        ASSERT_TRUE(AppendFileRecord(Files(), f));
    }
    Key("U\r");
    Line("new.zip");
    // A refusal comes right after the name, before a description is asked for, and leaves the
    // caller at the menu with no transfer. What was in place keeps its text; the link case is left
    // out of that check because it reads as OLD.ZIP's "old".
    if (!c.receives) {
        EXPECT_NE(line.sent.find("\r\nThis filename exists in the data base already\r\n"),
                  std::string::npos);
        EXPECT_FALSE(Session().TakeTransfer(ticks).has_value());
        EXPECT_EQ(Session().Routine(), SessionState::MainMenu);
        if (*c.inPlace != '\0' && !c.linked) {
            EXPECT_EQ(ReadText(c.inPlace), "kept");
        }
        return;
    }
    // The description prompt completes by itself at 450 characters; the CR the caller
    // types after it still belongs to the description, not to the next name.
    line.Type(c.description);
    line.Type("\r");
    Run();
    // An empty name ends the list of files to upload, and only then is the transfer offered.
    Line("");
    std::optional<HostTransfer> t = Session().TakeTransfer(ticks);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->kind, HostTransfer::Kind::Receive);
    // Appending an empty component gives both paths a trailing separator, so they compare equal
    // whether or not the session kept one.
    EXPECT_EQ((std::filesystem::path(t->path) / "").lexically_normal(),
              (std::filesystem::path(Path("up")) / "").lexically_normal());
    EXPECT_EQ(t->quota, kUploadQuota);
    // The name is stored in upper case although "new.zip" was typed, and the description is closed
    // by a \x01 byte. The prompt takes no more than 450 characters.
    const std::string entry =
        "\r\nFILENAME: NEW.ZIP\r\nFILEDESC: " + c.description.substr(0, 450) + "\x01";
    EXPECT_EQ(ReadText("udesc.tmp"), entry);
    // What the transfer brings, as it leaves it: the file and recv.log.
    WriteText("up/NEW.ZIP", "new file");
    // The log must name the file and its size, here 8 for the 8 bytes of "new file". Both files
    // have to be there before Run, where the session lists what arrived.
    WriteText("recv.log", "\r\nFILENAME: NEW.ZIP\r\nFILESIZE: 8 0 100644 0 1 8");
    Run();
    std::optional<FoundFile> found = FindFile(Files(), "NEW.ZIP");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->record.size, 8);
    // The waiting entry holds up to 450 characters, but the listed record keeps only the first
    // kDescriptionLimit of them.
    EXPECT_EQ(found->record.description, c.description.substr(0, kDescriptionLimit));
    EXPECT_EQ(ReadText("offer/OLD.ZIP"), "old");
    // The new file is listed but stays in the upload path; it is not put among the offered files.
    EXPECT_FALSE(Exists("offer/NEW.ZIP"));
}

// 440 d's and " last word" make exactly 450 characters, so the prompt fills and closes before the
// caller's CR. "up/New.Zip" must block "new.zip" even where the file system tells case apart, and
// "offer/NEW.ZIP" must block it without being listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostUpload,
    ::testing::Values(
        UploadCase{.what = "a new file"},
        UploadCase{.what = "a 450 character description",
                   .description = std::string(440, 'd') + " last word"},
        UploadCase{.what = "already listed", .listed = true, .receives = false},
        UploadCase{.what = "a file already in place", .inPlace = "up/NEW.ZIP", .receives = false},
        UploadCase{.what = "in place in another case", .inPlace = "up/New.Zip", .receives = false},
        UploadCase{.what = "in the files path but not listed",
                   .inPlace = "offer/NEW.ZIP",
                   .receives = false},
        UploadCase{.what = "the same inode through a link",
                   .inPlace = "up/NEW.ZIP",
                   .linked = true,
                   .receives = false}),
    ov::test::NameFromWhat{});

// One allowance serves all uploads of a call. From 1000 bytes the first transfer gets 1000 and
// brings 600, the second gets 1000 - 600 = 400 and uses it up, and a third is refused.
TEST_F(HostCaller, TheUploadQuotaLastsTheCall) {
    std::filesystem::create_directory(Path("up"));
    ASSERT_TRUE(EnsureFileAreas(Files(), Path("offer") + "/"));
    FileAreaRecord area = ReadFileAreas(Files()).at(0);
    area.uploadPath = Path("up") + "/";
    ASSERT_TRUE(WriteFileArea(Files(), 0, area));
    Session().Settings().uploadQuota = 1000;
    const struct {
        const char* name;
        int size;        // what the upload brought
        uint64_t quota;  // what its transfer was allowed
    } uploads[] = {{"A.ZIP", 600, 1000}, {"B.ZIP", 400, 400}};
    for (const auto& u : uploads) {
        Key("U\r");
        Line(u.name);
        Line("described");
        Line("");
        std::optional<HostTransfer> t = Session().TakeTransfer(ticks);
        ASSERT_TRUE(t.has_value()) << u.name;
        EXPECT_EQ(t->quota, u.quota) << u.name;
        // The file's length and the size in recv.log are kept equal, so the amount charged is the
        // same whichever of them is counted.
        WriteText(std::string("up/") + u.name, std::string(static_cast<size_t>(u.size), 'u'));
        WriteText("recv.log", std::string("\r\nFILENAME: ") + u.name +
                                  "\r\nFILESIZE: " + std::to_string(u.size) + " 0 100644 0 1 " +
                                  std::to_string(u.size));
        Run();
    }
    line.sent.clear();
    // The refusal comes at the menu choice itself, before a name is asked for. B.ZIP is still
    // listed, although it used the last of the allowance.
    Key("U\r");
    EXPECT_NE(line.sent.find("upload limit"), std::string::npos) << line.sent;
    EXPECT_EQ(Session().Routine(), SessionState::MainMenu);
    EXPECT_TRUE(FindFile(Files(), "B.ZIP").has_value());
}

// How a call comes, from the moment host mode is activated: a modem says CONNECT
// after the ring it answered, which it answers only once its modem strings went out
// (a caller who rang meanwhile is answered then); a program on the port (no modem) is
// a call at once while its carrier is there.
struct ConnectCase {
    const char* what;
    bool direct;
    bool carrier;
    std::deque<ModemLine> responses{};
    size_t heard = 0;  // of the responses, those sent before the modem strings went out
    size_t answersAfterCommands = 0;  // the modem answers by itself after that many
    bool connected;
    std::vector<std::string> commands{};  // the modem commands, in order
    uint32_t withinTicks = kStartUpTicks + 10;
};

// Starts from an idle line, without Call, because how the call is recognised is the thing under
// test.
class HostConnect : public HostSessionTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(HostConnect, Table) {
    const ConnectCase& c = GetParam();
    settings.init[0] = "ATZ";
    settings.init[2] = "ATS0=0";
    line.direct = c.direct;
    line.carrier = c.carrier;
    line.responses = c.responses;
    line.responsesHeard = c.heard;
    line.answersAfterCommands = c.answersAfterCommands;
    Session().Activate(ticks);
    for (uint32_t end = ticks + c.withinTicks; ticks < end;) Session().Step(ticks++, kNow);
    EXPECT_EQ(Session().State(), c.connected ? HostState::Remote : HostState::Idle);
    EXPECT_EQ(line.commands, c.commands);
    if (c.connected) {
        EXPECT_NE(line.sent.find("\x1b[6n"), std::string::npos) << "the probe starts the call";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostConnect,
    ::testing::Values(
        ConnectCase{.what = "a program with carrier",
                    .direct = true,
                    .carrier = true,
                    .connected = true,
                    .withinTicks = 2},
        ConnectCase{.what = "a program gone",
                    .direct = true,
                    .carrier = false,
                    .connected = false,
                    .commands = {"ATZ", "ATS0=0"}},
        ConnectCase{.what = "a modem line with carrier but no CONNECT",
                    .direct = false,
                    .carrier = true,
                    .connected = false},
        ConnectCase{.what = "a carrier the modem never announced, after five seconds",
                    .direct = false,
                    .carrier = true,
                    .connected = true,
                    .withinTicks = kStartUpTicks + kUnannouncedCallTicks + 2},
        ConnectCase{.what = "a modem that rang and connected",
                    .direct = false,
                    .carrier = false,
                    .responses = {{ModemLine::Kind::Ring, "RING"},
                                  {ModemLine::Kind::Connect, "CONNECT 9600"}},
                    .connected = true,
                    .commands = {"ATZ", "ATS0=0", "ATA"}},
        ConnectCase{.what = "a caller who rang during the start-up",
                    .direct = false,
                    .carrier = false,
                    .responses = {{ModemLine::Kind::Ring, "RING"},
                                  {ModemLine::Kind::Connect, "CONNECT 9600"}},
                    .heard = 1,
                    .connected = true,
                    .commands = {"ATZ", "ATS0=0", "ATA"}},
        ConnectCase{.what = "a caller who rang after a hang-up's NO CARRIER",
                    .direct = false,
                    .carrier = false,
                    .responses = {{ModemLine::Kind::Other, "OK"},
                                  {ModemLine::Kind::NoCarrier, "NO CARRIER"},
                                  {ModemLine::Kind::Ring, "RING"},
                                  {ModemLine::Kind::Connect, "CONNECT 9600"}},
                    .heard = 3,
                    .connected = true,
                    .commands = {"ATZ", "ATS0=0", "ATA"}},
        ConnectCase{.what = "a modem that answered by itself",
                    .direct = false,
                    .carrier = false,
                    .responses = {{ModemLine::Kind::Connect, "CONNECT 9600"}},
                    .heard = 1,
                    .connected = true},
        // The rest of the strings would reach the caller; its CONNECT is still to come.
        ConnectCase{.what = "a modem that answered while its strings went out",
                    .direct = false,
                    .carrier = false,
                    .answersAfterCommands = 1,
                    .connected = false,
                    .commands = {"ATZ"}},
        ConnectCase{.what = "a modem that answered a ring by itself",
                    .direct = false,
                    .carrier = true,
                    .responses = {{ModemLine::Kind::Ring, "RING"},
                                  {ModemLine::Kind::Connect, "CONNECT 9600"}},
                    .connected = true}),
    ov::test::NameFromWhat{});

// A call the board never heard announced still has the log-on's time limit: a caller
// who says nothing is hung up on after two minutes.
TEST_F(HostSessionTest, AnUnannouncedCallerIsHungUpOnAfterTheLogOnTime) {
    line.carrier = true;
    Session().Activate(ticks);
    Run(static_cast<int>(kStartUpTicks + kUnannouncedCallTicks) + 2);
    ASSERT_EQ(Session().State(), HostState::Remote);
    for (int m = 0; m < 2; ++m) {
        ticks += platform::kTicksPerMinute;
        Session().Step(ticks, kNow);
    }
    Run(4);
    EXPECT_NE(line.sent.find("\r\nTime Limit...\r\n"), std::string::npos) << line.sent;
    EXPECT_EQ(line.hangUps, 1);
    EXPECT_TRUE(line.commands.empty()) << "a modem string to a caller";
}

}  // namespace
}  // namespace ov::host
