// The ZMODEM receiver and sender cores: a recorded lrzsz session replayed into the
// receiver, and the two cores joined in memory for the existing-file policy, a
// receiver without overlapped input, cancel and the ZFILE the sender announces.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/shared_corpus.h"
#include "memory_files.h"
#include "transfer/transfer_engine.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

namespace ov::transfer::zmodem {
namespace {

using test::MemoryFile;
using test::MemorySource;
using test::MemoryStore;

// A file that cannot be opened yields an empty vector, not an error. The streambuf iterators copy
// raw bytes, so whitespace is kept.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kSessions = "corpus/transfers/lrzsz-sessions";

// Repeatable test bytes. The index is multiplied by a constant, the seed is added and bits 13 to
// 20 are kept: with seed 1, byte 0 is 1 >> 13 = 0 and byte 1 is 2654435762 >> 13 = 324027, which
// truncates to 187. The seed acts below the shift, so neighbouring seeds give almost the same
// bytes.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
    return v;
}

// Keeps only the end-of-file reports; the other observer calls stay with the base class, which can
// be used as it is.
class Recorder : public TransferObserver {
public:
    // One entry for each FileEnded call, in call order, so its size also shows a file reported
    // twice or not at all.
    std::vector<std::pair<std::string, FileOutcome>> ended;
    void FileEnded(const FileReport& file, FileOutcome outcome) override {
        ended.emplace_back(file.name, outcome);
    }
};

// One recording: the stream holds the sender's bytes, and each name in files is also the name of
// the expected content in the payload folder.
struct ReplayRow {
    const char* name;
    const char* stream;
    std::vector<std::string> files;
};

// Lets gtest print the row by name instead of dumping the bytes of the struct.
void PrintTo(const ReplayRow& row, std::ostream* os) { *os << row.name; }

// The parameter pairs a recording with a chunk size, so Combine runs two recordings at five sizes,
// ten tests in all.
class ReplayTest : public ::testing::TestWithParam<std::tuple<ReplayRow, size_t>> {};

// What sz sent in a recorded session, fed at every chunk size, gives the payload
// files with their announced date.
TEST_P(ReplayTest, ReceivesRecordedSession) {
    const auto& [row, chunk] = GetParam();
    OV_SHARED_OR_SKIP(sessions, kSessions);
    auto stream = ReadFile(sessions / row.stream);
    MemoryStore store;
    Recorder recorder;
    ZmodemReceiver receiver(store, recorder);
    receiver.Start(0);
    // The recording cannot react, so the receiver's replies stay in its output queue unread. Time
    // stands at 1 and Poll is never called, which keeps timeouts out of the result. The last chunk
    // is shortened to what is left of the stream.
    for (size_t at = 0; at < stream.size(); at += chunk) {
        receiver.Receive({stream.data() + at, std::min(chunk, stream.size() - at)}, 1);
    }
    EXPECT_TRUE(receiver.Succeeded());
    for (const auto& f : row.files) {
        // Checked first because operator[] below would add an empty entry for a missing name.
        ASSERT_TRUE(store.files.count(f)) << f;
        EXPECT_EQ(store.files[f].bytes, ReadFile(sessions / "payload" / f)) << f;
        EXPECT_EQ(store.files[f].mtime, 778706758) << f;  // 1994-09-04 19:25:58 UTC
    }
    // Counts reports whatever their outcome, so an extra or missing report fails even when the
    // stored bytes are right.
    EXPECT_EQ(recorder.ended.size(), row.files.size());
}

// A chunk of 1 breaks every header and escape pair across Receive calls, while 4096 hands over
// many frames at once.
INSTANTIATE_TEST_SUITE_P(
    Lrzsz, ReplayTest,
    ::testing::Combine(::testing::Values(
                           ReplayRow{
                               "Default", "zmodem_default.s2r.bin", {"allbytes.bin", "hello.txt"}},
                           ReplayRow{"EscapeCtl", "zmodem_escape_ctl.s2r.bin", {"allbytes.bin"}}),
                       ::testing::Values(1, 2, 7, 100, 4096)),
    [](const auto& info) {
        // The chunk size keeps the names unique, as in Default_7; gtest allows no duplicates
        // within a suite.
        return std::string(std::get<0>(info.param).name) + "_" +
               std::to_string(std::get<1>(info.param));
    });

// The two cores on an in-memory line.
struct Joined {
    MemorySource source;
    MemoryStore store;
    Recorder sent, received;
    std::vector<uint8_t> senderWire;  // everything the sender put on the line
    // The receiver's side of the line, kept so that tests can count its ZACK headers.
    std::vector<uint8_t> receiverWire;

    // Runs one whole session on a simulated clock. Each round moves up to chunk bytes from sender
    // to receiver, then up to chunk bytes back, so a reply can return in the round that caused it.
    // After that the clock advances 5 ms and both cores are polled with the same time.
    void Run(std::vector<std::string> paths, SenderOptions sendOptions = {},
             ReceiverOptions receiveOptions = {}, size_t chunk = 4096) {
        ZmodemSender sender(source, sent, std::move(paths), sendOptions);
        ZmodemReceiver receiver(store, received, receiveOptions);
        Millis now = 0;
        receiver.Start(now);
        sender.Start(now);
        // The cap turns a stalled pair into a failed expectation instead of a hang: 200000 rounds
        // of 5 ms are 1000 simulated seconds.
        for (int round = 0; round < 200000 && !(sender.Finished() && receiver.Finished());
             ++round) {
            Move(sender, receiver, senderWire, chunk, now);
            Move(receiver, sender, receiverWire, chunk, now);
            now += 5;
            sender.Poll(now);
            receiver.Poll(now);
        }
        // The cores are local to Run, so their results are copied out before they are destroyed.
        senderOk = sender.Succeeded();
        receiverOk = receiver.Succeeded();
    }
    // Takes at most chunk bytes off one core's queue, logs them in wire and hands them to the
    // other core. What does not fit stays queued for a later round.
    static void Move(ProtocolSession& from, ProtocolSession& to, std::vector<uint8_t>& wire,
                     size_t chunk, Millis now) {
        auto front = from.Out().Front();
        size_t n = std::min(front.size(), chunk);
        if (n == 0) return;
        wire.insert(wire.end(), front.begin(), front.begin() + static_cast<long>(n));
        // Copied before Consumed, so that Receive does not depend on what the queue does with the
        // bytes behind front.
        std::vector<uint8_t> bytes(front.begin(), front.begin() + static_cast<long>(n));
        from.Out().Consumed(n);
        to.Receive(bytes, now);
    }
    // Both results mean something only after Run has returned.
    bool senderOk = false;
    bool receiverOk = false;
};

// Every header a wire carried, in order.
std::vector<Header> Headers(const std::vector<uint8_t>& wire) {
    FrameReader reader;
    std::vector<Header> headers;
    for (uint8_t b : wire) {
        if (reader.Feed(b) == ReadEvent::kHeader) {
            headers.push_back(reader.LastHeader());
            // Data subpackets follow these three header types. The reader has to be told so, and
            // which CRC length to expect, or it would look for the next header inside the payload.
            // A kZbin32 header means 32-bit CRCs on its data.
            uint8_t t = headers.back().type;
            if (t == kZfile || t == kZdata || t == kZsinit)
                reader.ExpectData(headers.back().kind == kZbin32);
        }
    }
    return headers;
}

// What the store already holds under the sent file's name, compared with the bytes being sent.
enum class Before { kNone, kSame, kDifferent, kPrefix, kLonger };

struct PolicyRow {
    const char* name;
    Before before;
    std::string storedAs;  // where the sent file ends up
    bool dataCrossed;      // file data went over the line
};

void PrintTo(const PolicyRow& row, std::ostream* os) { *os << row.name; }

class PolicyTest : public ::testing::TestWithParam<PolicyRow> {};

// Sends 50000 bytes as report.txt into a store prepared according to the row, then checks where
// they were stored, that an old file with other content survived, and whether a ZDATA header was
// needed.
TEST_P(PolicyTest, ExistingFile) {
    const PolicyRow& row = GetParam();
    Joined j;
    auto bytes = Pattern(50000, 1);
    j.source.files["report.txt"] = MemoryFile{bytes, 1000000, 0100644};
    std::vector<uint8_t> old;
    switch (row.before) {
        case Before::kSame:
            old = bytes;
            break;
        case Before::kDifferent:
            // Same length and nearly the same content: seeds 1 and 2 give different bytes at only
            // one index in 8192, six or seven places in 50000. A comparison that samples the file
            // or looks at its size would take the two for equal.
            old = Pattern(50000, 2);
            break;
        case Before::kPrefix:
            old.assign(bytes.begin(), bytes.begin() + 20000);
            break;
        case Before::kLonger:
            old = Pattern(60000, 3);
            break;
        case Before::kNone:
            break;
    }
    // The old file's time is 5 and the sent one's is 1000000, so the Same row has to be recognised
    // by content, not by date.
    if (row.before != Before::kNone) j.store.files["report.txt"] = MemoryFile{old, 5, 0100644};
    j.Run({"report.txt"});
    // The sender's result is left open for Same, where the file is never transferred; the receiver
    // must succeed in every row.
    EXPECT_TRUE(j.senderOk || row.before == Before::kSame);
    EXPECT_TRUE(j.receiverOk);
    EXPECT_EQ(j.store.files[row.storedAs].bytes, bytes);
    // When the new file went to another name, the old one must still hold its own bytes.
    if (row.storedAs != "report.txt") {
        EXPECT_EQ(j.store.files["report.txt"].bytes, old);
    }
    size_t dataBytes = 0;
    // Adds one for each ZDATA header, so this counts headers and not payload bytes.
    for (const auto& h : Headers(j.senderWire)) dataBytes += h.type == kZdata;
    EXPECT_EQ(dataBytes > 0, row.dataCrossed);
    if (row.before == Before::kPrefix) {
        // Only the missing tail crossed: the resume began at the old file's end.
        EXPECT_LT(j.senderWire.size(), bytes.size());
        // The store logs each open as name@offset, so this also proves that there was a single
        // open, at 20000.
        EXPECT_EQ(j.store.opened, std::vector<std::string>{"report.txt@20000"});
    }
}

// Identical content moves no data and a true prefix is resumed. Anything else keeps the old file
// and stores the new one with the last character of its extension replaced by 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, PolicyTest,
    ::testing::Values(PolicyRow{"New", Before::kNone, "report.txt", true},
                      PolicyRow{"Same", Before::kSame, "report.txt", false},
                      PolicyRow{"Different", Before::kDifferent, "report.tx0", true},
                      PolicyRow{"Prefix", Before::kPrefix, "report.txt", true},
                      PolicyRow{"Longer", Before::kLonger, "report.tx0", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZmodemSession, ReceiverWithoutOverlappedInputGetsAcknowledgedFrames) {
    Joined j;
    auto bytes = Pattern(20000, 4);
    j.source.files["a.bin"] = MemoryFile{bytes, 1, 0100644};
    ReceiverOptions half;
    half.flags = kCanFc32;  // no CANFDX, no CANOVIO
    // At 64 bytes a round the 20000 bytes need at least 313 rounds, so frames reach the receiver
    // in pieces.
    j.Run({"a.bin"}, {}, half, 64);
    EXPECT_TRUE(j.senderOk);
    EXPECT_EQ(j.store.files["a.bin"].bytes, bytes);
    int acks = 0;
    for (const auto& h : Headers(j.receiverWire)) acks += h.type == kZack;
    EXPECT_GE(acks, 3);  // every subpacket waited for its ZACK
}

TEST(ZmodemSession, ReceiverBufferSizeLimitsFrames) {
    Joined j;
    auto bytes = Pattern(30000, 5);
    j.source.files["b.bin"] = MemoryFile{bytes, 1, 0100644};
    ReceiverOptions small;
    small.bufferSize = 2048;
    j.Run({"b.bin"}, {}, small);
    EXPECT_EQ(j.store.files["b.bin"].bytes, bytes);
    int acks = 0;
    for (const auto& h : Headers(j.receiverWire)) acks += h.type == kZack;
    // 30000 bytes fill a 2048-byte buffer 14 times (28672) with 1328 left over, and each full
    // buffer has to be acknowledged.
    EXPECT_GE(acks, 14);
}

TEST(ZmodemSession, FileAnnouncementCarriesRealModeAndNoClobber) {
    for (bool overwrite : {false, true}) {
        Joined j;
        // Time and mode are octal literals because the announcement prints both in octal; the
        // length, 10, is printed in decimal.
        j.source.files["x.sh"] = MemoryFile{Pattern(10, 6), 0777, 0100755};
        SenderOptions options;
        options.overwrite = overwrite;
        j.Run({"x.sh"}, options);
        std::string wire(j.senderWire.begin(), j.senderWire.end());
        // The explicit length of 19 keeps the NUL after the name inside the string: 5 bytes for
        // the name and NUL, 14 for the rest. The literal is split there because \0 directly
        // followed by 10 would be read as the single octal escape \010.
        EXPECT_NE(wire.find(std::string("x.sh\0"
                                        "10 777 100755 ",
                                        19)),
                  std::string::npos);
        auto headers = Headers(j.senderWire);
        auto file =
            std::find_if(headers.begin(), headers.end(), [](auto& h) { return h.type == kZfile; });
        ASSERT_NE(file, headers.end());
        // The mask leaves only the management option, which must be 0 unless overwriting was asked
        // for.
        EXPECT_EQ(file->Zf1() & kZmMask, overwrite ? kZmclob : 0);
    }
}

TEST(ZmodemSession, BatchWithMissingFileReportsFailure) {
    Joined j;
    j.source.files["one"] = MemoryFile{Pattern(3000, 7), 1, 0100644};
    j.source.files["three"] = MemoryFile{{}, 1, 0100644};
    // "two" is not in the source. The sender has to go on to "three", whose empty content must
    // still create a file.
    j.Run({"one", "two", "three"});
    EXPECT_FALSE(j.senderOk);  // "two" never arrived
    EXPECT_TRUE(j.receiverOk);
    EXPECT_EQ(j.store.files["one"].bytes, j.source.files["one"].bytes);
    EXPECT_TRUE(j.store.files.count("three"));
    EXPECT_FALSE(j.store.files.count("two"));
}

TEST(ZmodemSession, ReceiverAbortSendsCancelSequence) {
    MemoryStore store;
    Recorder recorder;
    ZmodemReceiver receiver(store, recorder);
    receiver.Start(0);
    // Drops what Start queued, so that the queue then holds only what Abort writes.
    receiver.Out().Discard();
    receiver.Abort();
    // Ten CAN bytes, then ten backspaces. The receiver counts as finished at once, while these
    // bytes are still waiting to be sent.
    std::vector<uint8_t> expected(10, 0x18);
    expected.insert(expected.end(), 10, 0x08);
    auto front = receiver.Out().Front();
    EXPECT_EQ(std::vector<uint8_t>(front.begin(), front.end()), expected);
    EXPECT_TRUE(receiver.Finished());
    EXPECT_FALSE(receiver.Succeeded());
}

TEST(ZmodemSession, CommandIsAnsweredAndNotRun) {
    MemoryStore store;
    Recorder recorder;
    ZmodemReceiver receiver(store, recorder);
    receiver.Start(0);
    receiver.Out().Discard();
    std::vector<uint8_t> in;
    FrameWriter writer(in);
    writer.BinaryHeader(Header::AtPosition(kZcommand, 0));
    std::string command = "rm -rf /";
    // The extra byte sends the string's terminating NUL, which ends the command text; kZcrcw
    // closes the frame and asks for a reply.
    writer.Subpacket({reinterpret_cast<const uint8_t*>(command.data()), command.size() + 1},
                     kZcrcw);
    receiver.Receive(in, 1);
    auto headers = Headers({receiver.Out().Front().begin(), receiver.Out().Front().end()});
    // Exactly one header may come back, so a ZCOMPL followed by anything else fails too.
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].type, kZcompl);
    EXPECT_TRUE(store.files.empty());
}

TEST(ZmodemSession, SilentPeerEndsTheOpeningCleanly) {
    MemorySource source;
    source.files["f"] = MemoryFile{Pattern(100, 8), 1, 0100644};
    Recorder recorder;
    SenderOptions options;
    options.attempts = 3;
    ZmodemSender sender(source, recorder, {"f"}, options);
    sender.Start(0);
    // Nothing is ever received, so only Poll can end the session. The limit of 100 simulated
    // seconds makes a sender that never gives up fail the checks below.
    for (Millis t = 0; t < 100000 && !sender.Finished(); t += 500) sender.Poll(t);
    EXPECT_TRUE(sender.Finished());
    EXPECT_FALSE(sender.Succeeded());
}

}  // namespace
}  // namespace ov::transfer::zmodem

namespace ov::transfer::zmodem {
namespace {

// A line whose peer is gone: it takes nothing and its input has ended.
class DeadLine final : public TransferLine {
public:
    size_t Read(std::span<uint8_t>) override {
        // The loss shows only after the first Read, so the engine meets a line that still looks
        // alive when it starts.
        m_lost = true;
        return 0;
    }
    size_t Write(std::span<const uint8_t>) override { return 0; }
    bool Lost() override { return m_lost; }

private:
    bool m_lost = false;
};

// A line that accepts everything and never answers.
class SilentLine final : public TransferLine {
public:
    // Returning 0 here means that nothing has arrived; Lost is left to the base class.
    size_t Read(std::span<uint8_t>) override { return 0; }
    size_t Write(std::span<const uint8_t> bytes) override {
        written += bytes.size();
        return bytes.size();
    }
    size_t written = 0;
};

TEST(TransferEngine, EndsWhenThePeerIsGoneWhileBytesWait) {
    MemoryStore store;
    Recorder recorder;
    TransferEngine engine;
    // The engine takes ownership of the receiver. The store and recorder it uses are declared
    // before the engine and so are destroyed after it.
    engine.Begin(std::make_unique<ZmodemReceiver>(store, recorder), 0);
    DeadLine line;
    bool running = true;
    // The turn number is also the clock, which gets no further than 9 ms, so the end has to come
    // from the lost line and not from a long wait.
    for (int turn = 0; turn < 10 && running; ++turn) running = engine.Step(line, turn);
    EXPECT_FALSE(running);
    EXPECT_FALSE(engine.LastSucceeded());
}

TEST(TransferEngine, SilentPeerRunsOutTheNegotiationBudget) {
    MemoryStore store;
    Recorder recorder;
    TransferEngine engine;
    engine.Begin(std::make_unique<ZmodemReceiver>(store, recorder), 0);
    SilentLine line;
    // The clock jumps straight to the engine's next deadline, but always by at least 1, so a
    // deadline already past cannot stall the loop. One simulated hour is the cap, and the Active
    // check below tells a real end from reaching it.
    Millis now = 0;
    while (engine.Step(line, now) && now < 3600000) now = std::max(now + 1, engine.NextDeadline());
    EXPECT_FALSE(engine.Active());
    EXPECT_FALSE(engine.LastSucceeded());
    // Twenty-one ZRINIT headers of 20 bytes, then the cancel sequence.
    EXPECT_EQ(line.written, 21u * 20u + 20u);
}

}  // namespace
}  // namespace ov::transfer::zmodem
