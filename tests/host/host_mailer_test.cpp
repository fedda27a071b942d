// The connect path of host mode: every call is first offered EMSI. Our own calling
// side plays the mailer; a person is played by typed keys.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "common/param_name.h"
#include "emsi/emsi_handshake.h"
#include "host/host_session.h"
#include "host_fixture.h"
#include "scripted_line.h"

namespace ov::host {
namespace {

constexpr uint32_t kStart = 100000;
// Wall clock, held still for the whole run; only the tick count moves.
constexpr std::time_t kNow = 1766400000;

// One way a call can go: who is on the line, each side's idea of the session password, and what
// the session must have settled on when the loop stops.
struct Caller {
    const char* what;
    bool mailer;                 // our calling side answers the offer
    std::string presented = "";  // the mailer's session password
    std::string expected = "";   // what host mode expects from 2:270/17
    const char* typed = "";      // a person's keys
    HostState state;             // after the handshake
    SessionState routine;
    bool mailCall;
    bool hungUp;
};

class HostMailer : public testing::HostDirTest, public ::testing::WithParamInterface<Caller> {};

TEST_P(HostMailer, ConnectOffersEmsi) {
    const Caller& c = GetParam();
    HostSettings settings{.systemName = "Test Board", .sysOpName = "Sys Op"};
    settings.mailer = emsi::OurEmsiData{.address = "2:240/1", .systemName = "Test Board"};
    // The password is looked up by the caller's address list. Only a list holding exactly 2:270/17
    // gets the case's password; a list with a wrong or an extra address gets an empty string.
    settings.mailPasswords = [&c](const std::vector<std::string>& addresses) {
        return addresses == std::vector<std::string>{"2:270/17"} ? c.expected : std::string();
    };
    testing::ScriptedLine line;
    line.discardClears = true;
    HostSession session(Files(), settings, line);
    session.Activate(kStart);
    line.responses = {{ModemLine::Kind::Ring, "RING"}, {ModemLine::Kind::Connect, "CONNECT"}};
    emsi::EmsiCall call(emsi::OurEmsiData{.address = "2:270/17", .password = c.presented});
    emsi::EmsiOutput out;
    uint32_t ticks = kStart;
    bool started = false;
    bool connected = false;
    // Each turn steps the session first and the caller second, so bytes pushed to line.typed are
    // read on a later turn. 2000 turns of 2 ticks are 4000 ticks, about 220 seconds, which bounds
    // a handshake that never settles.
    for (int turn = 0; turn < 2000; ++turn) {
        session.Step(ticks, kNow);
        ticks += 2;
        // 182 ticks make 10 seconds, so the caller's clock follows the session's: the 2 ticks of
        // the first turn give 2 * 10000 / 182, about 110 ms.
        emsi::Millis now = static_cast<emsi::Millis>(ticks - kStart) * 10000 / 182;
        if (c.mailer) {
            // The calling side starts only once carrier is up, so its timeouts do not run while
            // the line is still ringing.
            if (!started && line.carrier) {
                call.Start(now, out);
                started = true;
            }
            std::string got = std::move(line.sent);
            // A moved-from string has no guaranteed content, so it is cleared before the session's
            // next output is collected.
            line.sent.clear();
            if (started && call.Running()) {
                call.Receive({reinterpret_cast<const uint8_t*>(got.data()), got.size()}, now, out);
                // Received bytes go in before the deadline is looked at, so an answer that comes
                // in the same turn counts ahead of the timeout.
                if (call.Running() && now >= call.Deadline()) call.Tick(now, out);
            }
        } else if (line.carrier && turn == 10) {
            // The keys go out once, at turn 10, and only if the call is connected by then.
            out.send = c.typed;
        }
        line.typed.insert(line.typed.end(), out.send.begin(), out.send.end());
        out = {};
        // Carrier is also down before the call connects, so a missing carrier may end the loop
        // only after it has been seen once.
        connected = connected || line.carrier;
        // Ends once the offer has been decided, or when the call has gone.
        if (connected && (session.Routine() != SessionState::EmsiOffer || !line.carrier)) break;
    }
    EXPECT_EQ(session.State(), c.state);
    EXPECT_EQ(session.Routine(), c.routine);
    std::optional<HostMailCall> mail = session.TakeMailCall();
    ASSERT_EQ(mail.has_value(), c.mailCall);
    if (mail) {
        EXPECT_EQ(mail->remote.addresses, std::vector<std::string>{"2:270/17"});
    }
    EXPECT_EQ(line.hangUps > 0, c.hungUp);
}

// "secret" is accepted against "SECRET", so case does not count in a session password. "guess"
// against "secret" drops the call and leaves the session Idle with no mail call to take. Two ESC
// keys end the offer, and the person goes on to the welcome as a Remote caller.
INSTANTIATE_TEST_SUITE_P(Callers, HostMailer,
                         ::testing::Values(Caller{.what = "mailer, password matches in other case",
                                                  .mailer = true,
                                                  .presented = "secret",
                                                  .expected = "SECRET",
                                                  .state = HostState::Mail,
                                                  .routine = SessionState::MailSession,
                                                  .mailCall = true,
                                                  .hungUp = false},
                                           Caller{.what = "mailer, no password kept",
                                                  .mailer = true,
                                                  .state = HostState::Mail,
                                                  .routine = SessionState::MailSession,
                                                  .mailCall = true,
                                                  .hungUp = false},
                                           Caller{.what = "mailer, wrong password",
                                                  .mailer = true,
                                                  .presented = "guess",
                                                  .expected = "secret",
                                                  .state = HostState::Idle,
                                                  .routine = SessionState::None,
                                                  .mailCall = false,
                                                  .hungUp = true},
                                           Caller{.what = "person pressing ESC twice",
                                                  .mailer = false,
                                                  .typed = "\x1b\x1b",
                                                  .state = HostState::Remote,
                                                  .routine = SessionState::Welcome,
                                                  .mailCall = false,
                                                  .hungUp = false}),
                         ov::test::NameFromWhat{});

}  // namespace
}  // namespace ov::host
