// The block protocol and ASCII cores on an in-memory line: our YMODEM-G sender
// against a small receiver written here from the published YMODEM description, the
// receiver fed hand-made block streams (repeats, cancels, bad names, sizes, damage
// in a stream), the sender's start wait and end, and ASCII send's blocks, end
// character and pacing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_files.h"
#include "transfer/ascii.h"
#include "transfer/crc.h"
#include "transfer/xymodem.h"

namespace ov::transfer::xymodem {
namespace {

using test::MemoryFile;
using test::MemorySource;
using test::MemoryStore;

// Multiplying the index by a large odd constant scatters it, and the shift keeps bits 13 to 20 of
// the sum, so the bytes look random yet come out the same on every run. Those bits lie below bit
// 32, so a 32-bit and a 64-bit size_t give the same data. The seed is only added in, so close
// seeds give nearly equal patterns: seeds 1 and 2 differ in one byte out of each 8192 in a row.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
    return v;
}

// Keeps what a session reports, so a test can check it after the session has ended. The status
// text arrives as a view and is stored as a string of its own, so it stays readable after the
// callback returns.
class Recorder : public TransferObserver {
public:
    std::vector<std::string> status;
    std::vector<std::pair<std::string, FileOutcome>> ended;
    void StatusMessage(std::string_view text) override { status.emplace_back(text); }
    void FileEnded(const FileReport& file, FileOutcome outcome) override {
        ended.emplace_back(file.name, outcome);
    }
};

// Plays the line's part: copies what the session has waiting, then tells it those bytes are gone.
// The copy has to come before Consumed, since the view refers to the session's own queue. With
// nothing waiting the result is empty, which tests use to show that a session stayed silent.
std::vector<uint8_t> Take(ProtocolSession& s) {
    auto front = s.Out().Front();
    std::vector<uint8_t> bytes(front.begin(), front.end());
    s.Out().Consumed(bytes.size());
    return bytes;
}

// A block as a sender puts it on the line, CRC-16.
std::vector<uint8_t> Block(uint8_t number, std::vector<uint8_t> data, bool damage = false) {
    // Up to 128 bytes become a 128-byte block, anything more a 1024-byte one: 100 bytes get 28 pad
    // bytes, 129 bytes get 895. Data over 1024 bytes would be cut. The start byte below is chosen
    // from the size after this step, so the two have to stay in this order.
    data.resize(data.size() <= 128 ? 128 : 1024, kPad);
    std::vector<uint8_t> b = {data.size() == 128 ? kSoh : kStx, number,
                              static_cast<uint8_t>(255 - number)};
    b.insert(b.end(), data.begin(), data.end());
    // The CRC covers the padded data but not the three header bytes, and goes out high byte first.
    // In that order a CRC run over data and CRC together ends at zero, which is how StreamReceiver
    // checks a block.
    uint16_t crc = Crc16Update(0, data);
    b.push_back(static_cast<uint8_t>(crc >> 8));
    // Damage flips one bit of the CRC and leaves number, complement and data intact, so the CRC
    // check alone can reject the block.
    b.push_back(static_cast<uint8_t>(crc ^ (damage ? 1 : 0)));
    return b;
}

// Block 0's data: the name, a NUL, the numbers.
std::string Info(const std::string& name, const std::string& numbers) {
    // The NUL is built by count because a "\0" literal would be read as an empty C string and add
    // nothing, running the name into the numbers.
    return name + std::string(1, '\0') + numbers;
}

// Fills up to 128 with zeros before calling Block, which would otherwise pad with kPad. The zeros
// matter to a reader of the block: they end the text of the numbers.
std::vector<uint8_t> Block0(const std::string& info) {
    std::vector<uint8_t> data(info.begin(), info.end());
    data.resize(128, 0);
    return Block(0, data);
}

// The YMODEM-G receiver of the published description: "G" starts each file, block
// 0 names it, "G" again starts the data, nothing is acknowledged but EOT, an empty
// block 0 ends the batch. Any damage aborts.
struct StreamReceiver {
    // The first 'G' is there before any input, because the sender waits for the receiver to speak
    // first.
    std::vector<uint8_t> out = {'G'};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::vector<std::string> infos;
    bool done = false, failed = false;
    // Bytes that do not yet make a whole block or EOT. They are kept between calls, so the
    // sender's output may be cut at any place.
    std::vector<uint8_t> pending;
    bool inFile = false;
    // The data block number expected next. As a uint8_t it goes from 255 back to 0, just as the
    // number on the line does.
    uint8_t next = 1;
    // The length announced in block 0. The data blocks do not show where padding starts, so this
    // is what cuts the file at EOT.
    uint64_t size = 0;

    // Takes one EOT or one whole block off the front of pending in each turn of the loop, and
    // stops when the rest is incomplete, the batch is done or a check failed. Replies gather in
    // out for the test loop to carry back.
    void Feed(std::span<const uint8_t> bytes) {
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        while (!pending.empty() && !done && !failed) {
            uint8_t head = pending[0];
            if (head == kEot) {
                pending.erase(pending.begin());
                // Removes the padding of the last block: 3000 bytes sent in 128-byte blocks arrive
                // as 24 blocks, or 3072 bytes, and lose 72 here. If too little arrived, resize
                // fills up with zeros instead, and the comparison of contents shows it.
                files.back().second.resize(size);
                out.push_back(kAck);
                out.push_back('G');
                inFile = false;
                continue;
            }
            // Only the two block start bytes have a length. Any other byte in this place, a cancel
            // included, ends the run as failed, because a streaming receiver cannot ask for a
            // repeat.
            size_t length = head == kSoh ? 128 : head == kStx ? 1024 : 0;
            if (length == 0) {
                failed = true;
                return;
            }
            // A block is three header bytes, the data and two CRC bytes, so 133 or 1029 in all.
            // Until that much is there nothing is removed, and the next Feed tries again from the
            // same start byte.
            if (pending.size() < length + 5) return;
            std::vector<uint8_t> data(pending.begin() + 3, pending.begin() + 3 + length);
            // Data and CRC are run through together, so an intact block gives zero. The number and
            // its complement have to add up to 255, as the CRC does not cover them.
            if (Crc16Update(0, {pending.data() + 3, length + 2}) != 0 ||
                pending[1] + pending[2] != 255) {
                failed = true;
                return;
            }
            // Read before the erase, which moves the following block's bytes to the front of
            // pending.
            uint8_t number = pending[1];
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(length + 5));
            if (!inFile) {
                if (number != 0) failed = true;
                // An empty name ends the batch. Nothing is put into out for it, so the sender has
                // to finish without hearing an answer to its last block.
                if (data[0] == 0) {
                    done = true;
                    return;
                }
                std::string name(reinterpret_cast<const char*>(data.data()));
                // The numbers start just after the name's NUL, and the zero fill ends them in
                // turn. With the name "hello.txt" they begin at byte 10 of the data.
                infos.emplace_back(reinterpret_cast<const char*>(data.data()) + name.size() + 1);
                // Reads the leading decimal digits and stops at the space, so "3000 7346545000
                // 100644" gives 3000. The date and mode stay in infos for the test to compare.
                size = std::stoull(infos.back());
                files.push_back({name, {}});
                inFile = true;
                next = 1;
                out.push_back('G');
            } else {
                if (number != next++) failed = true;
                files.back().second.insert(files.back().second.end(), data.begin(), data.end());
            }
        }
    }
};

// The three files cover a name that must change case, a file without data and one long enough to
// need many blocks. They share one batch, so the change from one file to the next is tested as
// well.
TEST(YmodemG, SenderStreamsToReceiverOfThePublishedDescription) {
    MemorySource source;
    source.files["Hello.TXT"] = MemoryFile{Pattern(3000, 1), 1000000000};
    source.files["empty"] = MemoryFile{{}, 0};
    source.files["big"] = MemoryFile{Pattern(70000, 2), 0};
    Recorder recorder;
    BlockSender sender(source, recorder, {"Hello.TXT", "empty", "big"}, {.batch = true});
    StreamReceiver peer;
    sender.Start(0);
    Millis now = 0;
    // Each round carries the peer's replies to the sender, then the sender's output to the peer,
    // and moves the clock by 10 ms. The limit of 10000 rounds, or 100 seconds of this clock, turns
    // a deadlock into a failed check instead of a hang.
    for (int round = 0; round < 10000 && !sender.Finished(); ++round) {
        auto back = std::move(peer.out);
        // A moved-from vector holds no promised content, so it is cleared before the peer adds new
        // replies. Otherwise old ones could be sent twice.
        peer.out.clear();
        sender.Receive(back, now);
        sender.Poll(now);
        auto bytes = Take(sender);
        peer.Feed(bytes);
        now += 10;
    }
    ASSERT_TRUE(peer.done && !peer.failed);
    EXPECT_TRUE(sender.Succeeded());
    ASSERT_EQ(peer.files.size(), 3u);
    EXPECT_EQ(peer.files[0].first, "hello.txt");  // block 0 names go in lower case
    // The size is decimal, while the date and mode are octal: 1000000000 seconds is 7346545000 in
    // octal.
    EXPECT_EQ(peer.infos[0], "3000 7346545000 100644");
    EXPECT_EQ(peer.files[0].second, source.files["Hello.TXT"].bytes);
    EXPECT_TRUE(peer.files[1].second.empty());
    EXPECT_EQ(peer.files[2].second, source.files["big"].bytes);
}

// The receiver fed a sender's bytes: what it stores, answers and reports.
struct ReceiveRow {
    const char* name;
    ReceiverOptions options;
    std::vector<std::vector<uint8_t>> input;  // one Receive each
    std::map<std::string, std::vector<uint8_t>> files;
    bool succeeded;
    // Left empty, the answers are not compared, and the row checks only the files and the outcome.
    std::vector<uint8_t> answers = {};  // what it sent, when it matters
};

void PrintTo(const ReceiveRow& row, std::ostream* os) { *os << row.name; }

class ReceiverTest : public ::testing::TestWithParam<ReceiveRow> {};

// Feeds each input entry in one Receive, then lets 400 ms pass and polls, so anything the receiver
// does on a timer happens before the next entry. The replies are joined into one sequence, with
// the start byte sent by Start at its head.
TEST_P(ReceiverTest, StoresAndAnswers) {
    const ReceiveRow& row = GetParam();
    MemoryStore store;
    Recorder recorder;
    BlockReceiver receiver(store, recorder, row.options);
    receiver.Start(0);
    std::vector<uint8_t> answers = Take(receiver);
    Millis now = 0;
    for (const auto& bytes : row.input) {
        receiver.Receive(bytes, now);
        now += 400;  // past the quiet time after a damaged block
        receiver.Poll(now);
        auto more = Take(receiver);
        answers.insert(answers.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(receiver.Finished());
    EXPECT_EQ(receiver.Succeeded(), row.succeeded);
    for (const auto& [name, bytes] : row.files) {
        // Checked before the map is indexed, because indexing a missing name would add an empty
        // file and upset the count of files compared below.
        ASSERT_TRUE(store.files.count(name)) << name;
        EXPECT_EQ(store.files[name].bytes, bytes) << name;
    }
    // With every expected file found, an equal count shows that the receiver made no others, such
    // as one under a name it should have refused.
    EXPECT_EQ(store.files.size(), row.files.size());
    if (!row.answers.empty()) {
        EXPECT_EQ(answers, row.answers);
    }
}

// Has to stand above the rows: objects in one source file are initialised from top to bottom, and
// the rows copy parts of this data as they are built.
const std::vector<uint8_t> kData = Pattern(300, 3);
std::vector<uint8_t> Part(size_t from, size_t n) {
    return {kData.begin() + static_cast<long>(from), kData.begin() + static_cast<long>(from + n)};
}
// What an XMODEM file looks like on arrival: no size is announced, so the padding stays. 228 bytes
// sent as 128 and 100 are stored as 256.
std::vector<uint8_t> Padded(std::vector<uint8_t> v, size_t to) {
    v.resize(to, kPad);
    return v;
}
const std::vector<uint8_t> kEotByte = {kEot};
const std::vector<uint8_t> kCans = {kCan, kCan, kCan};
const std::vector<uint8_t> kEmptyBlock0 = Block0("");

// Each input entry is one Receive call, and the answers follow from it. In the first row 'C' is
// the start, then come an ACK for block 1, one for its repeat, which is not stored again, and one
// for block 2, a NAK for the first EOT and an ACK for the second. YMODEM answers block 0 with ACK
// and 'C'. In the 'G' rows data blocks get no answer, a single EOT is enough, and damage brings
// eight CANs and eight backspaces instead of a NAK.
const ReceiveRow kReceiveRows[] = {
    {.name = "XmodemKeepsPaddingAndAcksRepeat",
     .options = {.name = "x.bin"},
     .input = {Block(1, Part(0, 128)), Block(1, Part(0, 128)), Block(2, Part(128, 100)), kEotByte,
               kEotByte},
     .files = {{"x.bin", Padded(Part(0, 228), 256)}},
     .succeeded = true,
     .answers = {'C', kAck, kAck, kAck, kNak, kAck}},
    {.name = "XmodemNameFromPickerIsPlain",
     .options = {.name = "/home/u/down/../../etc/picked.txt"},
     .input = {Block(1, Part(0, 10)), kEotByte, kEotByte},
     .files = {{"picked.txt", Padded(Part(0, 10), 128)}},
     .succeeded = true},
    {.name = "XmodemDamagedBlockIsAskedAgain",
     .options = {.name = "x"},
     .input = {Block(1, Part(0, 128), true), Block(1, Part(0, 128)), kEotByte, kEotByte},
     .files = {{"x", Part(0, 128)}},
     .succeeded = true,
     .answers = {'C', kNak, kAck, kNak, kAck}},
    {.name = "XmodemWrongNumberIsNotWritten",
     .options = {.name = "x", .errors = 1},
     .input = {Block(1, Part(0, 128)), Block(5, Part(128, 128)), Block(5, Part(128, 128))},
     .files = {{"x", Part(0, 128)}},
     .succeeded = false},
    {.name = "ThreeCansEndAReceive",
     .options = {.name = "x"},
     .input = {Block(1, Part(0, 128)), kCans},
     .files = {{"x", Part(0, 128)}},
     .succeeded = false},
    {.name = "YmodemCutToAnnouncedSize",
     .options = {.batch = true},
     .input = {Block0(Info("a.txt", "200 0 100644")), Block(1, Part(0, 128)),
               Block(2, Part(128, 72)), kEotByte, kEotByte, kEmptyBlock0},
     .files = {{"a.txt", Part(0, 200)}},
     .succeeded = true,
     .answers = {'C', kAck, 'C', kAck, kAck, kNak, kAck, 'C', kAck}},
    {.name = "YmodemNameReducedToPlainName",
     .options = {.batch = true},
     .input = {Block0(Info("../../x/evil.sh", "3")), Block(1, Part(0, 3)), kEotByte, kEotByte,
               kEmptyBlock0},
     .files = {{"evil.sh", Part(0, 3)}},
     .succeeded = true},
    {.name = "YmodemShortFileFails",
     .options = {.batch = true},
     .input = {Block0(Info("a", "1000")), Block(1, Part(0, 128)), kEotByte, kEotByte},
     .files = {{"a", Part(0, 128)}},
     .succeeded = false},
    {.name = "YmodemGDamageFailsAndCancels",
     .options = {.start = kStartStream, .batch = true},
     .input = {Block0(Info("g", "300")), Block(1, Part(0, 128)), Block(2, Part(128, 128), true)},
     .files = {{"g", Part(0, 128)}},
     .succeeded = false,
     .answers = {'G', kAck, 'G', kCan, kCan, kCan, kCan, kCan, kCan, kCan, kCan, 8, 8, 8, 8, 8, 8,
                 8, 8}},
    {.name = "YmodemGNoAcksAndOneEot",
     .options = {.start = kStartStream, .batch = true},
     .input = {Block0(Info("g", "130")), Block(1, Part(0, 128)), Block(2, Part(128, 2)), kEotByte,
               kEmptyBlock0},
     .files = {{"g", Part(0, 130)}},
     .succeeded = true,
     .answers = {'G', kAck, 'G', kAck, 'G', kAck}},
};

// The row name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, ReceiverTest, ::testing::ValuesIn(kReceiveRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Text before the receiver's start byte (a banner) and a start byte later than the
// old nine seconds still start the transfer.
TEST(BlockSender, WaitsOutABannerAndALateStart) {
    MemorySource source;
    source.files["f"] = MemoryFile{Pattern(100, 4), 0};
    Recorder recorder;
    BlockSender sender(source, recorder, {"f"}, {.block = 128});
    sender.Start(0);
    // The text contains neither 'C' nor 'G', though it has a small 'c'. A capital one would look
    // like a receiver's start byte and begin the transfer early.
    std::string banner(300, 'x');
    banner += "rx: ready to receive f\r\n";
    for (Millis t = 0; t <= 14000; t += 1000) {
        sender.Receive({reinterpret_cast<const uint8_t*>(banner.data()), banner.size()}, t);
        sender.Poll(t);
    }
    EXPECT_TRUE(Take(sender).empty());
    const uint8_t start[] = {'C'};
    sender.Receive(start, 14500);
    auto block = Take(sender);
    // A block of 128 data bytes with its header and CRC. It carries number 1 because without batch
    // mode no block 0 goes first.
    ASSERT_EQ(block.size(), 133u);
    EXPECT_EQ(block[0], kSoh);
    EXPECT_EQ(block[1], 1);
}

// Six CANs in a row end a send; the peer having gone after the last EOT's answer
// costs one short wait, not a hundred EOTs.
TEST(BlockSender, CancelsAndEnds) {
    MemorySource source;
    source.files["f"] = MemoryFile{Pattern(100, 4), 0};
    Recorder recorder;
    {
        BlockSender sender(source, recorder, {"f"}, {.block = 128});
        sender.Start(0);
        // The 'C' comes first in the same call, so the cancel reaches a sender that has already
        // been started.
        const uint8_t start[] = {'C', kCan, kCan, kCan, kCan, kCan, kCan};
        sender.Receive(start, 0);
        EXPECT_TRUE(sender.Finished());
        EXPECT_FALSE(sender.Succeeded());
        EXPECT_EQ(recorder.status.back(), "Got ZCAN");
    }
    BlockSender sender(source, recorder, {"f"}, {.batch = true});
    sender.Start(0);
    const uint8_t start[] = {'C'};
    const uint8_t ack[] = {kAck};
    sender.Receive(start, 0);
    sender.Receive(ack, 0);  // block 0
    sender.Receive(start, 0);
    sender.Receive(ack, 0);  // the data
    // Throws away block 0, the data block and the EOT that have queued up so far, so that the next
    // Take holds the closing block alone.
    Take(sender);
    sender.Receive(ack, 0);  // EOT
    sender.Receive(start, 0);
    auto end = Take(sender);
    ASSERT_EQ(end.size(), 133u);  // the empty block 0
    // Index 3 is the first data byte, after the start byte, number and complement. Zero there
    // means an empty name.
    EXPECT_EQ(end[3], 0);
    int eots = 0;
    // From here the peer says nothing more, and only the clock moves. The sender has to end by
    // itself within the 120 seconds, and with success, since the file itself was acknowledged.
    for (Millis t = 0; t < 120000 && !sender.Finished(); t += 500) {
        sender.Poll(t);
        for (uint8_t b : Take(sender)) eots += b == kEot;
    }
    EXPECT_TRUE(sender.Succeeded());
    EXPECT_EQ(eots, 0);
}

struct AsciiRow {
    const char* name;
    std::vector<uint8_t> file;
    ascii::SendOptions options = {};
    std::vector<uint8_t> sent;
};

void PrintTo(const AsciiRow& row, std::ostream* os) { *os << row.name; }

// Works on its own copy, so kText stays whole for the other rows. The position has to lie inside
// the data.
std::vector<uint8_t> With(std::vector<uint8_t> v, size_t at, uint8_t byte) {
    v[at] = byte;
    return v;
}

// Holds letters only, so no byte of it can act as a line end or an end character unless a row puts
// one in.
const std::vector<uint8_t> kText = [] {
    std::vector<uint8_t> v(300);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>('a' + i % 26);
    return v;
}();

// The end character and all that follows it stay unsent: 0x1A at index 9 leaves 9 bytes, at 128 +
// 49 it leaves 177. With lfAfterCr an LF is added after each CR and the file's own LF still goes
// out, so CR LF becomes CR LF LF.
const AsciiRow kAsciiRows[] = {
    {.name = "WholeFileInBlocks", .file = kText, .sent = kText},
    {.name = "StopsAtEndCharacter",
     .file = With(kText, 9, 0x1A),
     .sent = {kText.begin(), kText.begin() + 9}},
    {.name = "StopsInSecondBlock",
     .file = With(kText, 128 + 49, 0x1A),
     .sent = {kText.begin(), kText.begin() + 177}},
    {.name = "LfAfterCr",
     .file = {'a', '\r', '\n', 'b', '\r', '\n'},
     .options = {.lfAfterCr = true},
     .sent = {'a', '\r', '\n', '\n', 'b', '\r', '\n', '\n'}},
};

class AsciiTest : public ::testing::TestWithParam<AsciiRow> {};

TEST_P(AsciiTest, SendsTheFile) {
    const AsciiRow& row = GetParam();
    MemorySource source;
    source.files["t"] = MemoryFile{row.file, 0};
    Recorder recorder;
    ascii::AsciiSender sender(source, recorder, "t", row.options);
    sender.Start(0);
    std::vector<uint8_t> sent;
    // One poll for each millisecond, with the output taken every time, so a file sent in several
    // pieces is put together again here.
    for (Millis t = 0; t < 100 && !sender.Finished(); ++t) {
        sender.Poll(t);
        auto bytes = Take(sender);
        sent.insert(sent.end(), bytes.begin(), bytes.end());
    }
    EXPECT_TRUE(sender.Succeeded());
    EXPECT_EQ(sent, row.sent);
}

INSTANTIATE_TEST_SUITE_P(Files, AsciiTest, ::testing::ValuesIn(kAsciiRows),
                         [](const auto& info) { return std::string(info.param.name); });

// With a line delay a line goes out only when the one before has had its pause.
TEST(AsciiSender, PacesLines) {
    MemorySource source;
    std::string text = "one\r\ntwo\r\nthree\r\n";
    source.files["t"] = MemoryFile{{text.begin(), text.end()}, 0};
    Recorder recorder;
    ascii::AsciiSender sender(source, recorder, "t", {.lineDelay = 200});
    sender.Start(0);
    sender.Poll(0);
    // The pause starts right after the CR, so the LF of the first line waits and leaves together
    // with the second line.
    EXPECT_EQ(Take(sender), (std::vector<uint8_t>{'o', 'n', 'e', '\r'}));
    // The CR went out at time 0 and the delay is 200, so nothing is due before 200. The poll at
    // 150 must therefore send nothing.
    EXPECT_EQ(sender.NextDeadline(), 200);
    sender.Poll(150);
    EXPECT_TRUE(Take(sender).empty());
    sender.Poll(200);
    EXPECT_EQ(Take(sender), (std::vector<uint8_t>{'\n', 't', 'w', 'o', '\r'}));
}

}  // namespace
}  // namespace ov::transfer::xymodem
