// Callers who would lock or hold the answering board, through the whole program on the
// offscreen platform: host mode on the network modem of a fresh install, each caller a
// TCP connection to its listening address on 127.0.0.1.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "emsi/emsi_packet.h"
#include "host/password.h"
#include "host/user_file.h"
#include "net_board.h"

namespace ov::host {
namespace {

namespace fld = config::fld;
using config::Prm;
using testing::Board;
using testing::Clock;
using testing::kNamePrompt;
using testing::NetCaller;
using testing::SecondsSince;

uint8_t BoardState() { return Prm().Byte(fld::kHostState); }

// Whether the user file holds name, and with a password.
struct Stored {
    bool present = false;
    bool password = false;
};
Stored StoredUser(const HostFiles& files, std::string_view name) {
    for (const UserRecord& u : ReadUserRecords(files))
        if (u.name == name) return {true, u.passwordLength > 0 || HasPasswordText(u)};
    return {};
}

// A new caller who gives his name and hangs up at the password prompt leaves no record:
// the next caller of that name (the same person, say) chooses his password and logs on.
TEST(HostCallers, AHangUpAtThePasswordPromptLocksNoName) {
    Board board("ov-host-lock-");
    NetCaller first, second;
    first.ToTheNamePrompt().When("", "Pat Doe\r").HangUpAt("PASSWORD");
    second.LogOn("Pat Doe", "secret").When("", "G\r");
    bool sawCall = false;
    const bool done = board.Run(
        [&](double) {
            if (!first.Called()) {
                EXPECT_TRUE(first.Connect(board.Port()));
            }
            first.Turn();
            sawCall = sawCall || BoardState() == 1;
            // The second calls once the first call has ended and the board waits again.
            if (!first.Calling() && sawCall && BoardState() == 0 && !second.Called()) {
                EXPECT_TRUE(second.Connect(board.Port()));
            }
            second.Turn();
            return second.Called() && !second.Calling();
        },
        60);
    EXPECT_TRUE(done) << "the second call did not end";
    EXPECT_TRUE(second.ScriptDone()) << second.Got();
    EXPECT_EQ(second.Got().find("Password error"), std::string::npos) << second.Got();
    EXPECT_EQ(second.Got().find("no password yet"), std::string::npos) << second.Got();
    const Stored pat = StoredUser(board.Files(), "Pat Doe");
    EXPECT_TRUE(pat.present && pat.password);
    EXPECT_EQ(ReadUserRecords(board.Files()).size(), 2u) << "the SysOp and Pat Doe";
}

// ov ending while a new caller is at the password prompt leaves no record either: the
// next start lets him choose one.
TEST(HostCallers, AnEndOfOvDuringANewCallersLogOnLocksNoName) {
    Board board("ov-host-lock-end-");
    {
        NetCaller caller;
        caller.ToTheNamePrompt().When("", "Pat Doe\r").When("PASSWORD", "");
        EXPECT_TRUE(board.Run(
            [&](double) {
                if (!caller.Called()) {
                    EXPECT_TRUE(caller.Connect(board.Port()));
                }
                caller.Turn();
                return caller.ScriptDone();
            },
            60));
    }
    EXPECT_FALSE(StoredUser(board.Files(), "Pat Doe").present);
    NetCaller again;
    again.LogOn("Pat Doe", "secret");
    EXPECT_TRUE(board.Run(
        [&](double) {
            if (!again.Called()) {
                EXPECT_TRUE(again.Connect(board.Port()));
            }
            again.Turn();
            return again.ScriptDone() || again.Got().find("Password error") != std::string::npos ||
                   again.Got().find("no password yet") != std::string::npos;
        },
        60));
    EXPECT_TRUE(again.ScriptDone()) << again.Got();
    EXPECT_TRUE(StoredUser(board.Files(), "Pat Doe").password);
}

// A fake mailer that answers the offer with its inquiry and then a DAT with a wrong
// CRC, again and again, is hung up on after a few tries instead of being refused for
// as long as it goes on.
TEST(HostCallers, AMailerSendingDamagedDatsIsHungUpOn) {
    Board board("ov-host-mailer-");
    std::string bad =
        emsi::DataPacket(emsi::EmsiType::Dat, "{EMSI}{2:999/999}{}{8N1}{ZAP,ZMO}{FE}{peer}{1}{x}");
    bad[bad.size() - 3] ^= 1;  // a CRC digit
    NetCaller mailer;
    mailer.When("**EMSI_REQ", emsi::ShortPacket(emsi::EmsiType::Inq));
    Clock::time_point firstDat{}, lastDat{};
    double callSeconds = 0;
    const bool done = board.Run(
        [&](double) {
            if (!mailer.Called()) {
                EXPECT_TRUE(mailer.Connect(board.Port()));
            }
            mailer.Turn();
            if (mailer.ScriptDone() && mailer.Calling() &&
                (lastDat == Clock::time_point{} || SecondsSince(lastDat) >= 0.5)) {
                lastDat = Clock::now();
                if (firstDat == Clock::time_point{}) firstDat = lastDat;
                mailer.Type(bad);
            }
            if (mailer.HungUpOn()) callSeconds = SecondsSince(firstDat);
            return mailer.HungUpOn();
        },
        40);
    const std::string nak = emsi::ShortPacket(emsi::EmsiType::Nak);
    EXPECT_TRUE(done) << "still refused after 40 s: " << testing::Count(mailer.Got(), nak)
                      << " NAKs";
    EXPECT_LE(testing::Count(mailer.Got(), nak), 6u);  // six tries at most
    EXPECT_LT(callSeconds, 10.0);
    std::printf("damaged DATs: hung up %.1f s after the first, %zu NAKs\n", callSeconds,
                testing::Count(mailer.Got(), nak));
}

// Junk typed at the main menu costs its echo and no menu: the board draws the menu once,
// takes 200 KB of junk at the speed it comes and still hears the caller's G at once.
TEST(HostCallers, JunkAtTheMainMenuDrawsNoMenuAndLeavesTheBoardListening) {
    Board board("ov-host-junk-");
    std::string junk;
    while (junk.size() < 200 * 1024) junk += "0123456789 -=;,./";
    junk.resize(200 * 1024);  // an even count: keys taken in pairs leave none over
    NetCaller caller;
    caller.LogOn("Pat Doe", "secret");
    size_t menuEnd = 0;
    Clock::time_point junkSent{};
    double served = 0;
    const bool done = board.Run(
        [&](double) {
            if (!caller.Called()) {
                EXPECT_TRUE(caller.Connect(board.Port()));
            }
            caller.Turn();
            if (caller.ScriptDone() && junkSent == Clock::time_point{}) {
                menuEnd = caller.Got().size();
                junkSent = Clock::now();
                caller.Type(junk + "G\r");
            }
            if (caller.HungUpOn()) served = SecondsSince(junkSent);
            return caller.HungUpOn();
        },
        90);
    const std::string after = caller.Got().substr(std::min(menuEnd, caller.Got().size()));
    EXPECT_TRUE(done) << "the board still takes junk after 90 s";
    EXPECT_NE(after.find("Hanging up modem..."), std::string::npos);
    EXPECT_EQ(testing::Count(after, "MAIN MENU"), 0u);
    EXPECT_LT(after.size(), 2 * junk.size()) << "more than the echo came back";
    std::printf("200 KB of junk: the log-off after it came %.1f s later; %zu bytes back\n", served,
                after.size());
}

// With the modem set to answer by itself (Host Init 2 "ATS0=1", as the README says),
// callers are answered by the modem and served by the board: one who calls at the
// activation, one who calls two and a half seconds after a call ended (the board's
// modem strings are then due) and one who calls later. None of them gets a modem
// string, the answer string least of all.
TEST(HostCallers, AModemThatAnswersByItselfHasItsCallersServed) {
    Board board("ov-host-s0-");
    board.hostInit2 = "ATS0=1";
    NetCaller callers[3];
    for (NetCaller& c : callers) c.ToTheNamePrompt().HangUpAt("");
    size_t next = 0;
    Clock::time_point idleSince{};
    bool inCall = false;
    const bool done = board.Run(
        [&](double) {
            const bool calling = BoardState() != 0;
            if (inCall && !calling) idleSince = Clock::now();
            inCall = calling;
            const double after[] = {0, 2.5, 8};
            if (next < 3 && (next == 0 || !callers[next - 1].Calling()) && !calling &&
                (next == 0 ||
                 (idleSince != Clock::time_point{} && SecondsSince(idleSince) >= after[next]))) {
                EXPECT_TRUE(callers[next].Connect(board.Port()));
                idleSince = {};
                ++next;
            }
            for (NetCaller& c : callers) c.Turn();
            // A caller left hanging ends the wait early: it can only fail.
            for (NetCaller& c : callers)
                if (c.Calling() && c.Got().find("ATA") != std::string::npos) return true;
            return next == 3 && !callers[2].Calling();
        },
        60);
    EXPECT_TRUE(done);
    for (const NetCaller& c : callers) {
        EXPECT_TRUE(c.ScriptDone()) << ::testing::PrintToString(c.Got());
        for (const char* modemText : {"+++", "ATZ", "ATQ", "ATS0", "AT&", "ATA"})
            EXPECT_EQ(c.Got().find(modemText), std::string::npos) << modemText << " in " << c.Got();
    }
}

}  // namespace
}  // namespace ov::host
