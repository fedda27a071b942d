// The handshakes fed recorded ifcico sessions at every chunk size, and the time-outs,
// tries and damaged packets around them. What we send is checked as well as the end.

#include "emsi/emsi_handshake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/shared_corpus.h"
#include "emsi_test_support.h"

namespace ov::emsi {
namespace {

// Our side in the tests that exchange DATs. The expected DAT is built from this same object, so
// changing a field here changes both what is sent and what is compared.
const OurEmsiData kOurs{.address = "2:270/17",
                        .password = "pw",
                        .systemName = "Orvane test",
                        .location = "Here",
                        .sysop = "Op",
                        .phone = "-Unpublished-",
                        .baud = "33600",
                        .flags = "XA"};

// What either handshake should send as its DAT while it is not refusing the peer. The refusal test
// builds its own, because a refusal alters the fields.
std::string OurDat() { return DataPacket(EmsiType::Dat, EmsiDatFields(kOurs)); }
std::string Req() { return ShortPacket(EmsiType::Req); }
std::string Inq() { return ShortPacket(EmsiType::Inq); }
std::string Ack() { return ShortPacket(EmsiType::Ack); }
std::string Nak() { return ShortPacket(EmsiType::Nak); }
// One offer of the answering side: the request and the banner right behind it. A test that counts
// offers counts this whole string.
std::string Offer() { return Req() + std::string(EmsiAnswer::kBanner); }
// The peer's DAT with an empty password field, so that tests built on it do not depend on the
// password check.
std::string TheirDat() {
    return DataPacket(EmsiType::Dat, "{EMSI}{2:999/999}{}{8N1}{ZAP,ZMO}{FE}{peer}{1}{x}");
}

// Feeds bytes in chunks of `chunk`, all at time `now`.
void Feed(EmsiHandshake& h, std::string_view bytes, std::size_t chunk, Millis now,
          EmsiOutput& out) {
    // `chunk` must not be 0, or `at` would never move. The last chunk may be short, since substr
    // stops at the end of the bytes. Chunks are still fed after the handshake has ended, which is
    // how bytes behind its last packet reach Leftover().
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        std::string_view part = bytes.substr(at, chunk);
        h.Receive({reinterpret_cast<const uint8_t*>(part.data()), part.size()}, now, out);
    }
}
// With four arguments the number is the time, not a chunk size. One more than the length puts
// everything into a single Receive and keeps the chunk above 0 for empty input, which then makes
// no call at all.
void Feed(EmsiHandshake& h, std::string_view bytes, Millis now, EmsiOutput& out) {
    Feed(h, bytes, bytes.size() + 1, now, out);
}

// Runs the clock from `from` to `to` in steps of the handshake's deadline.
void RunClock(EmsiHandshake& h, Millis to, EmsiOutput& out) {
    while (h.Running() && h.Deadline() <= to) h.Tick(h.Deadline(), out);
}

TEST(EmsiCallTest, IfcicoAnsweringRecordingEndsInASessionAtEveryChunkSize) {
    OV_SHARED_OR_SKIP(dir, "corpus/fidonet/emsi");
    const std::string answerer = test::ReadAll(dir / "ifcico_answerer_output.bin");
    // REQ, banner, ACK, ACK, DAT (4 copies of it): the first copy ends the handshake.
    std::size_t firstDatEnd = answerer.find('\r', answerer.find("**EMSI_DAT")) + 1;
    // Every size from single bytes to the whole recording, so each packet gets split at each
    // possible place. The result must not depend on how the line delivers the bytes.
    for (std::size_t chunk = 1; chunk <= answerer.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        EmsiCall call(kOurs);
        EmsiOutput out;
        call.Start(0, out);
        Feed(call, answerer, chunk, 10, out);
        // A fatal check, because the remote data read below is only there after a session.
        ASSERT_EQ(call.Result(), HandshakeResult::Session);
        // The later copies of the DAT must draw no further ACK, so the acknowledgement stands here
        // once, at the end.
        EXPECT_EQ(out.send, "\r\r" + Inq() + OurDat() + AckOfDat());
        ASSERT_TRUE(call.Remote());
        EXPECT_EQ(call.Remote()->addresses, std::vector<std::string>{"2:999/999"});
        EXPECT_EQ(call.Remote()->systemName, "== A Debian GNU/Linux BBS ==");
        // What came after the DAT is for the session that follows.
        EXPECT_EQ(call.Leftover(), answerer.substr(firstDatEnd));
        EXPECT_NE(out.show.find("== A Debian GNU/Linux BBS ==, 2:999/999, "), std::string::npos);
    }
}

TEST(EmsiAnswerTest, IfcicoCallingRecordingEndsInASessionAtEveryChunkSize) {
    OV_SHARED_OR_SKIP(dir, "corpus/fidonet/emsi");
    const std::string caller = test::ReadAll(dir / "ifcico_caller_output.bin");
    for (std::size_t chunk = 1; chunk <= caller.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        EmsiAnswer answer(kOurs);
        EmsiOutput out;
        answer.Start(0, out);
        // All bytes arrive at 10 ms, before a second offer is due, so exactly one offer is
        // expected in the output.
        Feed(answer, caller, chunk, 10, out);
        ASSERT_EQ(answer.Result(), HandshakeResult::Session);
        // CR CR, INQ, INQ, DAT, ACK: a request for each inquiry, our ACKs and our DAT.
        EXPECT_EQ(out.send, Offer() + Req() + Req() + AckOfDat() + OurDat());
        ASSERT_TRUE(answer.Remote());
        EXPECT_EQ(answer.Remote()->mailerName, "ifcico");
        EXPECT_TRUE(ListHasCode(answer.Remote()->compatibility, "ZAP"));
        EXPECT_FALSE(out.discardInput);
        // The recording has one byte after the closing ACK. It belongs to the session that follows
        // and must be handed on, not swallowed.
        EXPECT_EQ(answer.Leftover(), "\x11");
    }
}

TEST(EmsiAnswerTest, PersonsAndSilenceEndTheOffer) {
    struct Row {
        const char* what;
        std::string input;
        HandshakeResult result;
        // Whether the input should be thrown away: true in the rows that end with a person, false
        // where a mailer's session follows or nothing is decided yet.
        bool discard;
    } rows[] = {
        {.what = "two ESC",
         .input = "\x1b\x1b",
         .result = HandshakeResult::Person,
         .discard = true},
        {.what = "one ESC", .input = "\x1b", .result = HandshakeResult::Running, .discard = false},
        {.what = "CLI",
         .input = ClientIdentification(),
         .result = HandshakeResult::Person,
         .discard = true},
        {.what = "DAT at once",
         .input = TheirDat() + Ack(),
         .result = HandshakeResult::Session,
         .discard = false},
        {.what = "lower-case INQ",
         .input = "**emsi_inqc816\r" + TheirDat() + Ack(),
         .result = HandshakeResult::Session,
         .discard = false},
        {.what = "ESC after INQ",
         .input = Inq() + "\x1b\x1b\x1b",
         .result = HandshakeResult::Person,
         .discard = true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EmsiAnswer answer(kOurs);
        EmsiOutput out;
        answer.Start(0, out);
        // The 5 is the time in milliseconds; each row's input arrives in one piece.
        Feed(answer, row.input, 5, out);
        EXPECT_EQ(answer.Result(), row.result);
        EXPECT_EQ(out.discardInput, row.discard);
    }
}

// Twenty-one offers in 42 seconds fit one every two seconds: at 0, 2, 4 and so on up to 40, with
// the end at 42 in place of a twenty-second.
TEST(EmsiAnswerTest, SilentLineGetsTwentyOneOffersOverFortyTwoSeconds) {
    EmsiAnswer answer(kOurs);
    EmsiOutput out;
    answer.Start(0, out);
    // Stopping one millisecond short and then going on to 42000 pins the end to the exact moment.
    // A silent line counts as a person, not as a failure.
    RunClock(answer, 41999, out);
    EXPECT_TRUE(answer.Running());
    RunClock(answer, 42000, out);
    EXPECT_EQ(answer.Result(), HandshakeResult::Person);
    std::string expected;
    for (int i = 0; i < 21; ++i) expected += Offer();
    EXPECT_EQ(out.send, expected);
    // The local screen gets the same text as the line, request packet included.
    EXPECT_EQ(out.show, expected);
}

TEST(EmsiAnswerTest, DamagedDatIsNakedAndTheResendAccepted) {
    EmsiAnswer answer(kOurs);
    EmsiOutput out;
    answer.Start(0, out);
    std::string bad = TheirDat();
    // Ten characters of packet name and four length digits come first, then the brace at 14, so
    // index 15 is the first letter inside {EMSI}. The length stays right and only the checksum
    // fails, which must bring a NAK.
    bad[15] = 'X';
    Feed(answer, Inq() + bad, 10, out);
    EXPECT_TRUE(answer.Running());
    Feed(answer, TheirDat(), 20, out);
    // Their ACK of our DAT is what completes the answering side; their good DAT alone is not
    // enough.
    Feed(answer, Ack(), 30, out);
    EXPECT_EQ(answer.Result(), HandshakeResult::Session);
    EXPECT_EQ(out.send, Offer() + Req() + Nak() + AckOfDat() + OurDat());
}

TEST(EmsiAnswerTest, AckWaitResendsEveryTwentySecondsAndEndsAfterSixty) {
    EmsiAnswer answer(kOurs);
    EmsiOutput out;
    answer.Start(0, out);
    // The DAT comes at 1 s, not 0, to show that the 60 seconds count from its arrival and not from
    // Start: 1000 + 60000 = 61000.
    Feed(answer, TheirDat(), 1000, out);
    // Drops the offer, the ACK and the first DAT, so that only the resends are compared.
    out = {};
    RunClock(answer, 60999, out);
    EXPECT_TRUE(answer.Running());
    RunClock(answer, 61000, out);
    EXPECT_EQ(answer.Result(), HandshakeResult::Failed);
    EXPECT_EQ(out.send, OurDat() + OurDat());  // at 21 s and 41 s; 61 s is the end
}

TEST(EmsiAnswerTest, AckWaitEndsAfterSixSendings) {
    EmsiAnswer answer(kOurs);
    EmsiOutput out;
    answer.Start(0, out);
    Feed(answer, TheirDat(), 0, out);
    out = {};
    // The first DAT went out when theirs arrived, and each of these five NAKs brings one more,
    // which makes six. The NAKs are milliseconds apart, so no time-out adds a sending of its own.
    for (int i = 0; i < 5; ++i) Feed(answer, Nak(), 100 + i, out);
    EXPECT_TRUE(answer.Running());
    // The sixth NAK would need a seventh sending, so it ends the handshake and sends nothing.
    Feed(answer, Nak(), 200, out);
    EXPECT_EQ(answer.Result(), HandshakeResult::Failed);
    std::string five;
    for (int i = 0; i < 5; ++i) five += OurDat();
    EXPECT_EQ(out.send, five);
}

TEST(EmsiAnswerTest, WrongSessionPasswordIsRefusedWithHat) {
    struct Row {
        // The password the lookup gives for this caller. The caller sends "secret", so the
        // "SeCrEt" row shows that case is ignored.
        const char* expected;
        HandshakeResult result;
        bool refusing;
    } rows[] = {
        {.expected = "", .result = HandshakeResult::Session, .refusing = false},
        {.expected = "SeCrEt", .result = HandshakeResult::Session, .refusing = false},
        {.expected = "other", .result = HandshakeResult::BadPassword, .refusing = true},
    };
    const std::string theirs =
        DataPacket(EmsiType::Dat, "{EMSI}{2:999/999}{secret}{8N1}{ZAP}{FE}{peer}{1}{x}");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        std::vector<std::string> asked;
        // The lookup gets the addresses from the caller's DAT. They are kept in `asked` to check
        // that the password is looked up for the right mailer.
        EmsiAnswer answer(kOurs, [&](const std::vector<std::string>& addresses) {
            asked = addresses;
            return std::string(row.expected);
        });
        EmsiOutput out;
        answer.Start(0, out);
        Feed(answer, theirs + Ack(), 0, out);
        EXPECT_EQ(answer.Result(), row.result);
        EXPECT_EQ(asked, std::vector<std::string>{"2:999/999"});
        OurEmsiData sent = kOurs;
        sent.refusing = row.refusing;
        std::string dat = DataPacket(EmsiType::Dat, EmsiDatFields(sent));
        // A refused caller still gets the ACK and a DAT. The refusal travels inside that DAT, so
        // the only difference from an accepted call is in its fields.
        EXPECT_EQ(out.send, Offer() + AckOfDat() + dat);
        // Checked both ways: the refusal marks must be there when refusing and absent otherwise.
        EXPECT_EQ(dat.find("{BAD_PASSWORD}{8N1,HAT}") != std::string::npos, row.refusing);
    }
}

// A mailer that keeps the handshake going without ever delivering its DAT: damaged DATs
// end it at the sixth try, heartbeats when its 60 seconds are up, however often they
// come.
TEST(EmsiAnswerTest, AMailersDatIsBoundInTriesAndTime) {
    std::string bad = TheirDat();
    // Flipping a bit changes the digit whatever it was, while writing a fixed character might
    // happen to leave it as it is.
    bad[bad.size() - 3] ^= 1;  // a CRC digit
    const struct Row {
        const char* what;
        std::string first;     // at 0
        std::string repeated;  // from `every` on, every `every` ms
        Millis every;
        // The sixth damaged DAT ends it. After an inquiry at 0 that is 6 * 1500 = 9000; if the
        // first packet is itself damaged, only five more are needed, 5 * 1500 = 7500.
        Millis endsAt;
        // One fewer than the tries, since the sixth damaged DAT ends the handshake without a NAK.
        int naks;
    } rows[] = {
        {.what = "damaged DATs after the inquiry",
         .first = Inq(),
         .repeated = bad,
         .every = 1500,
         .endsAt = 9000,
         .naks = 5},
        {.what = "damaged DATs answering the offer",
         .first = bad,
         .repeated = bad,
         .every = 1500,
         .endsAt = 7500,
         .naks = 5},
        {.what = "damaged DATs in a burst",
         .first = Inq(),
         .repeated = bad,
         .every = 1,
         .endsAt = 6,
         .naks = 5},
        {.what = "heartbeats after the inquiry",
         .first = Inq(),
         .repeated = ShortPacket(EmsiType::Hbt),
         .every = 1500,
         .endsAt = 60000,
         .naks = 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EmsiAnswer answer(kOurs);
        EmsiOutput out;
        answer.Start(0, out);
        Feed(answer, row.first, 0, out);
        Millis endedAt = 0;
        // The limit of 600000 only keeps the test from running forever if a handshake never ends.
        for (Millis next = row.every; answer.Running() && next <= 600000; next += row.every) {
            // Deadlines due by the time of the next packet run first, also one at that very
            // moment. At 60000 the time-out therefore comes before the fortieth heartbeat.
            while (answer.Running() && answer.Deadline() <= next) {
                // Noted before the Tick, which may move the deadline.
                endedAt = answer.Deadline();
                answer.Tick(answer.Deadline(), out);
            }
            // Without this, a handshake ended by a deadline would get the time of the next packet
            // as its end.
            if (!answer.Running()) break;
            endedAt = next;
            Feed(answer, row.repeated, next, out);
        }
        EXPECT_EQ(answer.Result(), HandshakeResult::Failed);
        EXPECT_EQ(endedAt, row.endsAt);
        size_t naks = 0;
        for (size_t at = out.send.find(Nak()); at != std::string::npos;
             at = out.send.find(Nak(), at + 1))
            ++naks;
        EXPECT_EQ(naks, static_cast<size_t>(row.naks));
    }
}

TEST(EmsiAnswerTest, CarrierLossHasItsOwnResult) {
    EmsiAnswer answer(kOurs);
    EmsiOutput out;
    answer.Start(0, out);
    Feed(answer, TheirDat(), 0, out);
    // The line drops while we wait for the ACK of our DAT. The result must differ from Failed,
    // which the time-out of the same wait gives.
    answer.CarrierLost(out);
    EXPECT_EQ(answer.Result(), HandshakeResult::CarrierLost);
}

TEST(EmsiCallTest, NoRequestMeansTwentyEightCarriageReturnsThenFailure) {
    EmsiCall call(kOurs);
    EmsiOutput out;
    call.Start(0, out);
    EXPECT_NE(out.show.find("Attemping EMSI handshake"), std::string::npos);
    // Far more time than needed; RunClock stops by itself once the handshake has ended.
    RunClock(call, 100000, out);
    EXPECT_EQ(call.Result(), HandshakeResult::Failed);
    EXPECT_EQ(out.send, std::string(1 + 28, '\r'));
}

TEST(EmsiCallTest, AckThenSilenceStartsAnotherPassWithInquiry) {
    EmsiCall call(kOurs);
    EmsiOutput out;
    call.Start(0, out);
    Feed(call, Req(), 500, out);
    // The peer acknowledges our DAT but sends none of its own, so the wait for theirs starts here:
    // 600 + 6 * 1000 = 6600.
    Feed(call, Ack(), 600, out);
    RunClock(call, 6600, out);  // six reads of a second without a DAT
    EXPECT_TRUE(call.Running());
    Feed(call, TheirDat(), 7000, out);
    EXPECT_EQ(call.Result(), HandshakeResult::Session);
    // Only one REQ came in, so the second INQ and DAT are due to the time-out. The late DAT is
    // then accepted in the second pass.
    EXPECT_EQ(out.send, "\r\r" + Inq() + OurDat() + Inq() + OurDat() + AckOfDat());
}

TEST(IemsiLoginTest, IsiIsAcknowledgedAndShown) {
    IemsiLoginData login{.name = "Jane"};
    std::string ici = DataPacket(EmsiType::Ici, EmsiIciFields(login));
    std::string isi = DataPacket(EmsiType::Isi, "{BBS,1.0,x}{The Board}{Town}{Sysop}{}{}{}{}");
    std::string badIsi = isi;
    // Index 12 falls among the four length digits, and Z is no hex digit. The reader must answer
    // with a NAK and still find the good ISI right behind.
    badIsi[12] = 'Z';
    struct Row {
        const char* what;
        std::string input;
        HandshakeResult result;
        // All we send, beginning with the ICI from Start. In the last row three NAKs bring three
        // more, four in all, and the remaining NAKs draw nothing.
        std::string sent;
    } rows[] = {
        {.what = "ISI",
         .input = isi,
         .result = HandshakeResult::Session,
         .sent = ici + Ack() + Ack()},
        {.what = "NAK then ISI",
         .input = Nak() + isi,
         .result = HandshakeResult::Session,
         .sent = ici + ici + Ack() + Ack()},
        {.what = "bad ISI then ISI",
         .input = badIsi + isi,
         .result = HandshakeResult::Session,
         .sent = ici + Nak() + Ack() + Ack()},
        {.what = "endless NAKs",
         .input = Nak() + Nak() + Nak() + Nak() + Nak(),
         .result = HandshakeResult::Failed,
         .sent = ici + ici + ici + ici},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        IemsiLogin iemsi(login);
        EmsiOutput out;
        iemsi.Start(0, out);
        // Here the 7 is the chunk size and the 10 the time, so packets are split across calls.
        Feed(iemsi, row.input, 7, 10, out);
        EXPECT_EQ(iemsi.Result(), row.result);
        EXPECT_EQ(out.send, row.sent);
        // The server's data is only looked at after a session; the failed row never received an
        // ISI.
        if (row.result == HandshakeResult::Session) {
            EXPECT_EQ(iemsi.Server()->systemName, "The Board");
            EXPECT_NE(out.show.find("   Systemm Name:The Board, , "), std::string::npos);
        }
    }
}

TEST(IemsiLoginTest, GivesUpSilentlyAfterFourQuietReads) {
    IemsiLogin iemsi(IemsiLoginData{});
    EmsiOutput out;
    iemsi.Start(0, out);
    // Four reads in 8000 ms make two seconds each. One millisecond earlier the login must still be
    // waiting.
    RunClock(iemsi, 7999, out);
    EXPECT_TRUE(iemsi.Running());
    RunClock(iemsi, 8000, out);
    EXPECT_EQ(iemsi.Result(), HandshakeResult::Failed);
}

}  // namespace
}  // namespace ov::emsi
