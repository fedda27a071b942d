// The ZMODEM sender on a noisy line, in memory. A scripted receiver answers what the
// sender put on the line with the headers a receiver sends after errors, and what
// the sender does next is decoded: after a resend how far it runs ahead of the
// receiver's ZACKs, whether a repeated ZRPOS is served, how soon a lost answer is
// asked for again, and how a lost answer to ZEOF or ZFIN ends. Then the sender and
// this suite's receiver on a simulated line that holds bytes and corrupts some.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>

#include "memory_files.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

namespace ov::transfer::zmodem {
namespace {

using test::MemoryFile;
using test::MemorySource;
using test::MemoryStore;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(random());
    return v;
}

class Recorder : public TransferObserver {
public:
    std::vector<FileOutcome> ended;
    void FileEnded(const FileReport&, FileOutcome outcome) override { ended.push_back(outcome); }
};

// One thing the sender put on the line: a header, or a subpacket with its end code,
// its length and the file position after it.
struct Sent {
    bool header = false;
    uint8_t type = 0;       // a header's type
    uint32_t position = 0;  // a header's position, or where a subpacket's data ends
    uint8_t end = 0;        // a subpacket's end code
    size_t length = 0;
};

// A sender of one file in data transfer with a receiver scripted by the test. The
// line carries whatever the sender queued whenever Take is called, so the
// receiver's answers always come after all of it.
class ScriptedReceiver {
public:
    explicit ScriptedReceiver(size_t size, SenderOptions options = {}) : data(Pattern(size, 3)) {
        source.files["f.bin"] = MemoryFile{data, 1, 0100644};
        sender = std::make_unique<ZmodemSender>(source, observer, std::vector<std::string>{"f.bin"},
                                                options);
        sender->Start(now);
        Answer(Header::WithFlags(kZrinit, kCanFdx | kCanOvio | kCanFc32));
        Take();
        Answer(Header::AtPosition(kZrpos, 0));
    }

    void Answer(const Header& header) {
        std::vector<uint8_t> bytes;
        FrameWriter writer(bytes);
        writer.HexHeader(header);
        sender->Receive(bytes, now);
        // Everything sent before was taken: what is queued now is a new header (a
        // resend), and a frame under way ended where the line stopped carrying it.
        if (sender->Out().Size() > 0) m_reader.ExpectHeader();
    }
    void Ack(uint32_t position) { Answer(Header::AtPosition(kZack, position)); }
    void Rpos(uint32_t position) { Answer(Header::AtPosition(kZrpos, position)); }

    // What the sender puts on the line until it stops or sent at least bytes.
    std::vector<Sent> Take(size_t bytes = SIZE_MAX) {
        std::vector<Sent> sent;
        size_t taken = 0;
        while (taken < bytes && !sender->Finished()) {
            sender->Poll(now);
            auto front = sender->Out().Front();
            if (front.empty()) break;
            for (uint8_t b : front) Decode(b, sent);
            taken += front.size();
            sender->Out().Consumed(front.size());
        }
        return sent;
    }
    // Time passes with nothing from the receiver, until the sender sends something
    // (or the sender ends, or span passed); what it sent.
    std::vector<Sent> Wait(Millis span, Millis step = 10) {
        for (Millis end = now + span; now < end && !sender->Finished();) {
            now += step;
            auto sent = Take();
            if (!sent.empty()) return sent;
        }
        return {};
    }

    MemorySource source;
    Recorder observer;
    std::vector<uint8_t> data;
    std::unique_ptr<ZmodemSender> sender;
    Millis now = 0;

private:
    void Decode(uint8_t byte, std::vector<Sent>& sent) {
        switch (m_reader.Feed(byte)) {
            case ReadEvent::kHeader: {
                const Header& h = m_reader.LastHeader();
                sent.push_back({.header = true, .type = h.type, .position = h.Position()});
                if (h.type == kZdata || h.type == kZfile) m_reader.ExpectData(h.kind == kZbin32);
                if (h.type == kZdata) m_position = h.Position();
                return;
            }
            case ReadEvent::kData:
                m_position += static_cast<uint32_t>(m_reader.Data().size());
                sent.push_back({.position = m_position,
                                .end = m_reader.EndCode(),
                                .length = m_reader.Data().size()});
                return;
            default:
                return;
        }
    }

    FrameReader m_reader;
    uint32_t m_position = 0;
};

bool IsHeader(const Sent& s, uint8_t type, uint32_t position) {
    return s.header && s.type == type && s.position == position;
}
size_t DataBytes(const std::vector<Sent>& sent) {
    size_t n = 0;
    for (const Sent& s : sent) n += s.length;
    return n;
}
// Where the last subpacket ending in ZCRCQ or ZCRCW ended (0: none).
uint32_t LastAsk(const std::vector<Sent>& sent) {
    uint32_t at = 0;
    for (const Sent& s : sent) {
        if (!s.header && (s.end == kZcrcq || s.end == kZcrcw)) at = s.position;
    }
    return at;
}
uint32_t LastPosition(const std::vector<Sent>& sent) {
    uint32_t at = 0;
    for (const Sent& s : sent) {
        if (!s.header) at = s.position;
    }
    return at;
}

// A clean line streams without waiting; the first ZRPOS makes the sender resend from
// there and from then on keep no more than a window ahead of what the receiver
// confirmed, asking for ZACKs as it goes; each ZACK lets more go.
TEST(ZmodemNoisyLine, AfterAResendAtMostAWindowGoesAheadOfTheLastZack) {
    SenderOptions options;
    ScriptedReceiver rig(400000, options);
    auto streamed = rig.Take(60000);
    EXPECT_GE(DataBytes(streamed), 50000u);  // nothing asked, nothing waited for
    EXPECT_EQ(LastAsk(streamed), 0u);

    rig.Rpos(8192);
    auto resent = rig.Take();
    ASSERT_FALSE(resent.empty());
    EXPECT_TRUE(rig.Wait(100).empty());  // no more goes without a ZACK
    EXPECT_TRUE(IsHeader(resent.front(), kZdata, 8192));
    EXPECT_LE(DataBytes(resent), options.noisyWindow);
    uint32_t asked = LastAsk(resent);
    ASSERT_GT(asked, 8192u);

    uint32_t confirmed = 8192;
    for (int round = 0; round < 50; ++round) {
        rig.Ack(asked);
        confirmed = asked;
        auto more = rig.Take();
        ASSERT_FALSE(more.empty()) << "round " << round;
        EXPECT_FALSE(more.front().header);  // the frame goes on, nothing is resent
        EXPECT_LE(LastPosition(more) - confirmed, options.noisyWindow);
        asked = std::max(asked, LastAsk(more));
    }
    EXPECT_GT(confirmed, 8192u + 4 * 1024);
}

// The receiver asks again for the resend point: the resent start was hit too. The
// sender serves it at once instead of streaming on while it takes the request for
// one the receiver sent while still reading the old data.
TEST(ZmodemNoisyLine, ARepeatedZrposAfterTheResendIsServedAtOnce) {
    ScriptedReceiver rig(400000);
    rig.Take(60000);
    rig.Rpos(8192);
    rig.Take();
    rig.Rpos(8192);
    auto next = rig.Take(4096);
    ASSERT_FALSE(next.empty());
    EXPECT_TRUE(IsHeader(next.front(), kZdata, 8192));
    EXPECT_LE(DataBytes(next), 4096u);

    // Once the receiver confirmed data past the resend point, a ZRPOS for it is one
    // it sent before: nothing is resent.
    rig.Ack(LastAsk(next));
    auto after = rig.Take();
    rig.Rpos(8192);
    auto stale = rig.Take();
    for (const Sent& s : stale) EXPECT_FALSE(IsHeader(s, kZdata, 8192));
}

// A ZACK lost on the way: the sender asks with a ZCRCW at its position after a few
// times the time answers took, not after the full header time-out, and when the
// answer comes it goes on from there with nothing resent.
TEST(ZmodemNoisyLine, ALostZackIsAskedForAgainSoonAndCostsNoResend) {
    SenderOptions options;
    options.headerTimeout = 10000;
    ScriptedReceiver rig(400000, options);
    rig.Take(60000);
    rig.Rpos(8192);
    auto sent = rig.Take();
    for (int round = 0; round < 5; ++round) {
        rig.now += 20;  // answers take 20 ms
        rig.Ack(LastAsk(sent));
        sent = rig.Take();
    }
    uint32_t end = LastPosition(sent);
    const Millis lost = rig.now;
    auto waited = rig.Wait(2000);
    ASSERT_FALSE(waited.empty()) << "nothing within 2 s of a lost ZACK";
    EXPECT_GE(rig.now - lost, 100);  // not at once either
    EXPECT_EQ(DataBytes(waited), 0u);
    EXPECT_FALSE(waited.front().header);
    EXPECT_EQ(waited.front().end, kZcrcw);
    EXPECT_EQ(waited.front().position, end);

    rig.Ack(end);
    auto resumed = rig.Take();
    ASSERT_FALSE(resumed.empty());
    EXPECT_TRUE(IsHeader(resumed.front(), kZdata, end));
}

// ZEOF went out and no answer came: soon a ZDATA at the file's end follows (a
// receiver that lacks data names where it is, a ZEOF alone it would ignore), with a
// ZEOF after it; a ZRINIT ends the file complete. The receiver's ZFIN lost too, the
// sender ends in success soon after, every file having been answered.
TEST(ZmodemNoisyLine, LostAnswersAtTheEndAreProbedSoon) {
    const uint32_t size = 30000;
    ScriptedReceiver rig(size);
    auto sent = rig.Take();
    rig.Rpos(4096);
    sent = rig.Take();
    while (LastPosition(sent) < size) {
        rig.now += 20;
        rig.Ack(LastPosition(sent));
        sent = rig.Take();
        ASSERT_FALSE(sent.empty());
    }
    ASSERT_TRUE(IsHeader(sent.back(), kZeof, size));
    rig.Ack(size);

    auto probe = rig.Wait(2000);
    ASSERT_GE(probe.size(), 3u) << "nothing within 2 s of a lost answer to ZEOF";
    EXPECT_TRUE(IsHeader(probe[0], kZdata, size));
    EXPECT_EQ(probe[1].length, 0u);
    EXPECT_TRUE(IsHeader(probe[2], kZeof, size));
    EXPECT_TRUE(rig.observer.ended.empty());

    rig.Answer(Header::WithFlags(kZrinit, kCanFdx | kCanOvio | kCanFc32));
    ASSERT_EQ(rig.observer.ended.size(), 1u);
    EXPECT_EQ(rig.observer.ended[0], FileOutcome::kComplete);
    auto fin = rig.Take();
    ASSERT_FALSE(fin.empty());
    EXPECT_TRUE(IsHeader(fin.back(), kZfin, 0));
    const Millis finSent = rig.now;
    while (!rig.sender->Finished() && rig.now - finSent < 20000) rig.Wait(20000);
    EXPECT_LT(rig.now - finSent, 3000);
    EXPECT_TRUE(rig.sender->Finished());
    EXPECT_TRUE(rig.sender->Succeeded());
}

// A line between the two cores that holds what is in flight (as a modem's buffers
// do) and corrupts bytes at a rate, both ways, each step carrying a few hundred.
struct NoisyLine {
    double rate = 1e-4;
    size_t depth = 16384;  // bytes in flight each way
    size_t perStep = 512;  // bytes delivered each way per millisecond
    uint32_t seed = 1;
};

struct LineResult {
    bool sent = false;
    bool received = false;
    std::vector<uint8_t> file;
    uint64_t wire = 0;  // bytes carried both ways
    Millis took = 0;
};

LineResult RunOnNoisyLine(const std::vector<uint8_t>& data, const NoisyLine& line) {
    MemorySource source;
    MemoryStore store;
    Recorder sentReport, receivedReport;
    source.files["f.bin"] = MemoryFile{data, 1, 0100644};
    ZmodemSender sender(source, sentReport, {"f.bin"});
    ZmodemReceiver receiver(store, receivedReport);
    std::mt19937 random(line.seed);
    std::uniform_real_distribution<double> chance(0, 1);
    std::deque<uint8_t> toReceiver, toSender;
    LineResult result;
    auto carry = [&](ProtocolSession& from, std::deque<uint8_t>& queue, ProtocolSession& to) {
        auto front = from.Out().Front();
        size_t room = line.depth > queue.size() ? line.depth - queue.size() : 0;
        size_t n = std::min(front.size(), room);
        for (size_t i = 0; i < n; ++i) {
            uint8_t b = front[i];
            if (chance(random) < line.rate) b ^= static_cast<uint8_t>(1 + random() % 255);
            queue.push_back(b);
        }
        from.Out().Consumed(n);
        size_t out = std::min(queue.size(), line.perStep);
        std::vector<uint8_t> bytes(queue.begin(), queue.begin() + static_cast<long>(out));
        queue.erase(queue.begin(), queue.begin() + static_cast<long>(out));
        result.wire += out;
        if (!bytes.empty()) to.Receive(bytes, result.took);
    };
    receiver.Start(0);
    sender.Start(0);
    while (!(sender.Finished() && receiver.Finished()) && result.took < 600000) {
        ++result.took;
        sender.Poll(result.took);
        receiver.Poll(result.took);
        carry(sender, toReceiver, receiver);
        carry(receiver, toSender, sender);
    }
    result.sent = sender.Succeeded();
    result.received = receiver.Succeeded();
    result.file = store.files["f.bin"].bytes;
    return result;
}

// On a line corrupting one byte in 10,000 both ways the file arrives for every seed
// and costs well under twice its size on the line, although the line holds far more
// than a resend may throw away.
TEST(ZmodemNoisyLine, TheFileArrivesThroughANoisyDeepLine) {
    const auto data = Pattern(300000, 8);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        LineResult r = RunOnNoisyLine(data, {.seed = seed});
        EXPECT_TRUE(r.sent);
        EXPECT_TRUE(r.received);
        EXPECT_TRUE(r.file == data);
        EXPECT_LT(static_cast<double>(r.wire), 1.6 * static_cast<double>(data.size()))
            << r.wire << " bytes in " << r.took << " ms";
    }
}

}  // namespace
}  // namespace ov::transfer::zmodem
