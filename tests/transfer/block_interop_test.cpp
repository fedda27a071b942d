// ovxfer's XMODEM, XMODEM-1K, YMODEM and YMODEM-G against Debian's lrzsz (sx, rx,
// sb, rb), joined through the relay on pipes, both ways, over awkward file sizes;
// and YMODEM-G between two ovxfers, which lrzsz cannot check (rb never asks for a
// stream). Every row compares the files by content and the exit codes. XMODEM
// carries no size: the receiver keeps the 0x1A padding of the last block. YMODEM
// carries size and date: the file is cut to its size and gets its date. A damaged
// line may make a transfer fail, but never with a wrong file reported good.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "relay.h"
#include "transfer_test_support.h"

namespace ov::transfer::test {
namespace {

namespace fs = std::filesystem;

enum class Way { kFromPeer, kToPeer, kOvxferBoth };
enum class Expect { kIntact, kIntactOrCleanFailure, kCleanFailure };

struct BlockCase {
    const char* name;
    const char* protocol;  // ovxfer's --protocol
    Way way = Way::kFromPeer;
    std::vector<std::string> peer = {};  // the lrzsz program and its options
    std::vector<size_t> sizes;
    std::vector<std::string> ovxferOptions = {};
    bool batch = false;   // one YMODEM batch of every size; else one transfer per size
    size_t padBlock = 0;  // XMODEM: the received file is padded up to whole blocks
    LineFaults faults = {};
    Expect expect = Expect::kIntact;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

std::string Ovxfer() { return std::string(OV_BIN_DIR) + "/ovxfer"; }

std::string FileName(size_t index, size_t size) {
    return "f" + std::to_string(index) + "_" + std::to_string(size) + ".bin";
}

constexpr time_t kDate = 1000000000;  // 2001-09-09, set on every source file

// What a received XMODEM file may be: the data, then 0x1A up to a whole block (128
// or padBlock bytes).
bool PaddedCopy(const std::vector<uint8_t>& got, const std::vector<uint8_t>& sent,
                size_t padBlock) {
    if (got.size() < sent.size() || !std::equal(sent.begin(), sent.end(), got.begin()))
        return false;
    if (got.size() % 128 != 0 || got.size() - sent.size() >= padBlock) return false;
    return std::all_of(got.begin() + static_cast<long>(sent.size()), got.end(),
                       [](uint8_t b) { return b == 0x1A; });
}

class BlockInteropTest : public ::testing::TestWithParam<BlockCase> {
protected:
    void SetUp() override {
        for (const char* p : {"sx", "rx", "sb", "rb"}) {
            if (FindProgram(p).empty()) GTEST_SKIP() << "lrzsz (" << p << ") is not installed";
        }
        fs::create_directories(m_dir / "src");
        fs::create_directories(m_dir / "dst");
    }

    RelayResult Transfer(const BlockCase& c, const std::vector<std::string>& names) {
        Peer sender, receiver;
        std::vector<std::string> peer = c.peer;
        bool toPeer = c.way == Way::kToPeer;
        if (c.way == Way::kFromPeer) {
            sender.argv = peer;
            sender.argv.insert(sender.argv.end(), names.begin(), names.end());
            sender.cwd = m_dir / "src";
        } else {
            sender.argv = {Ovxfer(), "send", "--protocol", c.protocol};
            sender.argv.insert(sender.argv.end(), c.ovxferOptions.begin(), c.ovxferOptions.end());
            for (const auto& n : names) sender.argv.push_back(m_dir / ("src/" + n));
        }
        if (toPeer) {
            receiver.argv = peer;
            if (!c.batch) receiver.argv.push_back(names.front());
            receiver.cwd = m_dir / "dst";
        } else {
            receiver.argv = {Ovxfer(), "receive", "--protocol", c.protocol, "--dir", m_dir / "dst"};
            if (c.way == Way::kFromPeer) {
                receiver.argv.insert(receiver.argv.end(), c.ovxferOptions.begin(),
                                     c.ovxferOptions.end());
            }
            if (!c.batch) receiver.argv.push_back(names.front());
        }
        sender.stderrPath = m_dir / "sender.err";
        receiver.stderrPath = m_dir / "receiver.err";
        return RunJoined(sender, receiver, c.faults, 120000);
    }

    std::string Log() const {
        auto text = [](const std::string& path) {
            auto bytes = ReadBytes(path);
            return std::string(bytes.begin(), bytes.end());
        };
        return "sender: " + text(m_dir / "sender.err") +
               "\nreceiver: " + text(m_dir / "receiver.err");
    }

    // One run of names; checks the files and the exit codes.
    void Run(const BlockCase& c, const std::vector<size_t>& indexes) {
        std::vector<std::string> names;
        std::vector<std::vector<uint8_t>> contents;
        for (size_t i : indexes) {
            names.push_back(FileName(i, c.sizes[i]));
            contents.push_back(RandomBytes(c.sizes[i], static_cast<uint32_t>(i * 31 + 7)));
            std::string path = m_dir / ("src/" + names.back());
            WriteBytes(path, contents.back());
            utimbuf times{kDate, kDate};
            ::utime(path.c_str(), &times);
        }
        RelayResult r = Transfer(c, names);
        ASSERT_FALSE(r.timedOut) << Log();
        int ovxferExit = c.way == Way::kFromPeer ? r.exitB : r.exitA;
        int peerExit = c.way == Way::kFromPeer ? r.exitA : r.exitB;
        bool allGood = true;
        for (size_t k = 0; k < names.size(); ++k) {
            std::string path = m_dir / ("dst/" + names[k]);
            auto got = ReadBytes(path);
            bool good = c.padBlock ? PaddedCopy(got, contents[k], c.padBlock) : got == contents[k];
            allGood = allGood && good && fs::exists(path);
            if (c.expect == Expect::kIntact) {
                EXPECT_TRUE(good) << names[k] << " has " << got.size() << " bytes\n" << Log();
                struct stat st {};
                if (!c.padBlock && ::stat(path.c_str(), &st) == 0) {
                    EXPECT_EQ(st.st_mtime, kDate) << names[k];
                }
            }
        }
        switch (c.expect) {
            case Expect::kIntact:
                EXPECT_EQ(ovxferExit, 0) << Log();
                EXPECT_EQ(peerExit, 0) << Log();
                break;
            case Expect::kCleanFailure:
                EXPECT_NE(ovxferExit, 0) << Log();
                [[fallthrough]];
            case Expect::kIntactOrCleanFailure:
                std::printf("%s: ovxfer exit %d, peer exit %d, %.1f s\n", c.name, ovxferExit,
                            peerExit, r.seconds);
                // Success is only ever reported for files that really arrived.
                if (ovxferExit == 0) {
                    EXPECT_TRUE(allGood) << Log();
                }
                break;
        }
        for (const auto& n : names) fs::remove(m_dir / ("dst/" + n));
    }

    ScratchDir m_scratch;
    fs::path m_dir = m_scratch.Path();
};

TEST_P(BlockInteropTest, FilesArriveWhole) {
    const BlockCase& c = GetParam();
    std::vector<size_t> all;
    for (size_t i = 0; i < c.sizes.size(); ++i) all.push_back(i);
    if (c.batch) {
        Run(c, all);
        return;
    }
    for (size_t i : all) {
        SCOPED_TRACE(FileName(i, c.sizes[i]));
        Run(c, {i});
        if (HasFatalFailure()) return;
    }
}

LineFaults Corrupt(double rate, uint32_t seed = 1) {
    LineFaults f;
    f.hangUpMs = 5000;
    f.corruptRate = rate;
    f.seed = seed;
    return f;
}
LineFaults Drop(double rate) {
    LineFaults f;
    f.hangUpMs = 5000;
    f.dropRate = rate;
    return f;
}
LineFaults Stall(uint64_t after, int ms) {
    LineFaults f;
    f.hangUpMs = 5000;
    f.stallAfter = after;
    f.stallMs = ms;
    return f;
}

constexpr size_t k1Mb = 1u << 20;
const std::vector<size_t> kSizes = {0, 1, 127, 128, 129, 1023, 1024, 1025, k1Mb};
const std::vector<size_t> kSmallSizes = {0, 1, 127, 128, 129, 1023, 1024, 1025};
constexpr auto kMaybe = Expect::kIntactOrCleanFailure;

const BlockCase kCases[] = {
    // XMODEM, one file a run.
    {.name = "XmodemFromSx",
     .protocol = "xmodem",
     .peer = {"sx", "-q"},
     .sizes = kSizes,
     .padBlock = 128},
    {.name = "XmodemFromSxChecksum",
     .protocol = "xmodem",
     .peer = {"sx", "-q"},
     .sizes = {1, 129, 5000},
     .ovxferOptions = {"--checksum"},
     .padBlock = 128},
    {.name = "Xmodem1kFromSx",
     .protocol = "xmodem-1k",
     .peer = {"sx", "-qk"},
     .sizes = kSizes,
     .padBlock = 1024},
    {.name = "XmodemToRx",
     .protocol = "xmodem",
     .way = Way::kToPeer,
     .peer = {"rx", "-q"},
     .sizes = kSizes,
     .padBlock = 128},
    {.name = "XmodemToRxCrc",
     .protocol = "xmodem",
     .way = Way::kToPeer,
     .peer = {"rx", "-qc"},
     .sizes = {1, 129, 5000},
     .padBlock = 128},
    {.name = "Xmodem1kToRx",
     .protocol = "xmodem-1k",
     .way = Way::kToPeer,
     .peer = {"rx", "-qc"},
     .sizes = kSizes,
     .padBlock = 1024},
    // YMODEM: every size in one batch.
    {.name = "YmodemFromSb",
     .protocol = "ymodem",
     .peer = {"sb", "-q"},
     .sizes = kSizes,
     .batch = true},
    {.name = "YmodemFromSb1k",
     .protocol = "ymodem",
     .peer = {"sb", "-qk"},
     .sizes = kSizes,
     .batch = true},
    {.name = "YmodemToRb",
     .protocol = "ymodem",
     .way = Way::kToPeer,
     .peer = {"rb", "-q"},
     .sizes = kSizes,
     .batch = true},
    {.name = "YmodemGFromSb",
     .protocol = "ymodem-g",
     .peer = {"sb", "-qk"},
     .sizes = kSizes,
     .batch = true},
    {.name = "YmodemGOvxferBoth",
     .protocol = "ymodem-g",
     .way = Way::kOvxferBoth,
     .sizes = kSizes,
     .batch = true},
    {.name = "YmodemOvxferBoth",
     .protocol = "ymodem",
     .way = Way::kOvxferBoth,
     .sizes = kSmallSizes,
     .batch = true},
    // A damaged line.
    {.name = "XmodemFromSxCorrupt",
     .protocol = "xmodem",
     .peer = {"sx", "-q"},
     .sizes = {100000},
     .padBlock = 128,
     .faults = Corrupt(1e-4),
     .expect = kMaybe},
    {.name = "Xmodem1kToRxCorrupt",
     .protocol = "xmodem-1k",
     .way = Way::kToPeer,
     .peer = {"rx", "-qc"},
     .sizes = {100000},
     .padBlock = 1024,
     .faults = Corrupt(1e-4),
     .expect = kMaybe},
    {.name = "YmodemFromSbDropped",
     .protocol = "ymodem",
     .peer = {"sb", "-qk"},
     .sizes = {100000, 3000},
     .batch = true,
     .faults = Drop(1e-4),
     .expect = kMaybe},
    {.name = "YmodemToRbCorrupt",
     .protocol = "ymodem",
     .way = Way::kToPeer,
     .peer = {"rb", "-q"},
     .sizes = {100000, 3000},
     .batch = true,
     .faults = Corrupt(1e-4),
     .expect = kMaybe},
    {.name = "YmodemToRbStall",
     .protocol = "ymodem",
     .way = Way::kToPeer,
     .peer = {"rb", "-q"},
     .sizes = {100000},
     .batch = true,
     .faults = Stall(30000, 3000),
     .expect = kMaybe},
    {.name = "YmodemGFromSbCorrupt",
     .protocol = "ymodem-g",
     .peer = {"sb", "-qk"},
     .sizes = {300000},
     .batch = true,
     .faults = Corrupt(1e-4),
     .expect = Expect::kCleanFailure},
    {.name = "YmodemGOvxferBothDropped",
     .protocol = "ymodem-g",
     .way = Way::kOvxferBoth,
     .sizes = {300000},
     .batch = true,
     .faults = Drop(1e-4),
     .expect = Expect::kCleanFailure},
};

INSTANTIATE_TEST_SUITE_P(Lrzsz, BlockInteropTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ASCII send to cat, a line every 50 ms: the text up to the end character arrives,
// paced (twenty lines take their pauses). ASCII receive from cat stores the text up
// to the end character and ends well when the line closes.
TEST(AsciiInterop, SendsPacedToCatAndReceivesFromCat) {
    ScratchDir scratch;
    fs::path dir = scratch.Path();
    fs::create_directories(dir / "dst");
    std::string text;
    for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
    std::vector<uint8_t> file(text.begin(), text.end());
    file.push_back(0x1A);
    file.insert(file.end(), {'n', 'o', 't', ' ', 's', 'e', 'n', 't'});
    WriteBytes(dir / "t.txt", file);

    Peer sender{
        .argv = {Ovxfer(), "send", "--protocol", "ascii", "--line-delay", "50", dir / "t.txt"}};
    Peer cat{.argv = {"sh", "-c", "cat > got.txt"}, .cwd = dir / "dst"};
    RelayResult sent = RunJoined(sender, cat, {}, 30000);
    EXPECT_EQ(sent.exitA, 0);
    EXPECT_EQ(sent.exitB, 0);
    auto got = ReadBytes(dir / "dst/got.txt");
    EXPECT_EQ(std::string(got.begin(), got.end()), text);
    EXPECT_GE(sent.seconds, 19 * 0.05);

    Peer source{.argv = {"cat", dir / "t.txt"}};
    Peer receiver{
        .argv = {Ovxfer(), "receive", "--protocol", "ascii", "--dir", dir / "dst", "in.txt"}};
    RelayResult received = RunJoined(source, receiver, {}, 30000);
    EXPECT_EQ(received.exitB, 0);
    got = ReadBytes(dir / "dst/in.txt");
    EXPECT_EQ(std::string(got.begin(), got.end()), text);
}

}  // namespace
}  // namespace ov::transfer::test
