// ovxfer against Debian's lrzsz, joined through a relay on pipes: ovxfer receiving
// from sz and sending to rz, with sz/rz options, awkward file sizes, batches,
// existing files, an interrupted and resumed transfer, and a damaged line. Every row
// checks the files byte for byte and the exit codes; a damaged line may make a
// transfer fail, but never with a wrong file reported good. A line that corrupts one
// byte in 10,000 both ways, with several seeds, must not fail a send to rz at all,
// and it must cost less than sz pays on the same line.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "relay.h"
#include "transfer_test_support.h"

namespace ov::transfer::test {
namespace {

namespace fs = std::filesystem;

enum class Way { kFromSz, kToRz };
// What the destination holds under the first file's name before the transfer that is checked.
// kInterrupted gets there by running a first transfer that is cut half way; the other kinds are
// written straight to disk.
enum class Existing { kNone, kSame, kDifferent, kPrefix, kInterrupted };
// kIntactOrCleanFailure accepts a failed transfer on a damaged line, but an exit code of 0 from
// ovxfer together with a wrong file still fails the test.
enum class Expect { kIntact, kIntactOrCleanFailure };

// One row of the table. The rows use designated initializers, so they must name the fields in the
// order declared here. sizes needs at least one entry, because the test reads sizes[0] whatever
// the kind of case.
struct InteropCase {
    const char* name;
    Way way = Way::kFromSz;
    std::vector<size_t> sizes;
    // Options for sz or rz, whichever is the peer; ovxferOptions go to the other side.
    std::vector<std::string> peerOptions = {};
    std::vector<std::string> ovxferOptions = {};
    Existing existing = Existing::kNone;
    LineFaults faults = {};
    Expect expect = Expect::kIntact;
    // When set: the bytes on the line, both ways, stay below this many times the files.
    double wireLimit = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const InteropCase& c, std::ostream* os) { *os << c.name; }

std::string Ovxfer() { return std::string(OV_BIN_DIR) + "/ovxfer"; }

// The index keeps files of equal size in one batch apart. File 0 of 8193 bytes is "f0_8193.bin";
// the test relies on the last character not being '0' when it looks for a renamed copy.
std::string FileName(size_t index, size_t size) {
    return "f" + std::to_string(index) + "_" + std::to_string(size) + ".bin";
}

class InteropTest : public ::testing::TestWithParam<InteropCase> {
protected:
    void SetUp() override {
        // Both programs are required whichever way the case goes. The skip returns from SetUp at
        // once and the test body does not run.
        if (FindProgram("sz").empty() || FindProgram("rz").empty()) {
            GTEST_SKIP() << "lrzsz (sz, rz) is not installed";
        }
        fs::create_directories(m_dir / "src");
        fs::create_directories(m_dir / "dst");
    }

    // Runs one transfer of the case's files; returns the relay's result with a as
    // the sender.
    RelayResult Transfer(const InteropCase& c, const LineFaults& faults) {
        std::vector<std::string> names;
        for (size_t i = 0; i < c.sizes.size(); ++i) names.push_back(FileName(i, c.sizes[i]));
        Peer sender, receiver;
        // The sender is always peer a and the receiver peer b, so bytesAtoB carries the file data
        // in both ways of transfer. sz runs inside src and is given bare names, while ovxfer is
        // given full paths; either way the files are expected in dst under their bare names.
        if (c.way == Way::kFromSz) {
            sender.argv = {"sz", "-q"};
            sender.argv.insert(sender.argv.end(), c.peerOptions.begin(), c.peerOptions.end());
            sender.argv.insert(sender.argv.end(), names.begin(), names.end());
            sender.cwd = m_dir / "src";
            receiver.argv = {Ovxfer(), "receive", "--protocol", "zmodem", "--dir", m_dir / "dst"};
            receiver.argv.insert(receiver.argv.end(), c.ovxferOptions.begin(),
                                 c.ovxferOptions.end());
        } else {
            sender.argv = {Ovxfer(), "send", "--protocol", "zmodem"};
            sender.argv.insert(sender.argv.end(), c.ovxferOptions.begin(), c.ovxferOptions.end());
            for (const auto& n : names) sender.argv.push_back(m_dir / ("src/" + n));
            receiver.argv = {"rz", "-q"};
            receiver.argv.insert(receiver.argv.end(), c.peerOptions.begin(), c.peerOptions.end());
            receiver.cwd = m_dir / "dst";
        }
        sender.stderrPath = m_dir / "sender.err";
        receiver.stderrPath = m_dir / "receiver.err";
        return RunJoined(sender, receiver, faults, 90000);
    }

    // ovxfer is peer b when it receives and peer a when it sends.
    int OvxferExit(const InteropCase& c, const RelayResult& r) const {
        return c.way == Way::kFromSz ? r.exitB : r.exitA;
    }

    std::string Log() const {
        auto text = [](const std::string& path) {
            auto bytes = ReadBytes(path);
            return std::string(bytes.begin(), bytes.end());
        };
        // The relay truncates these files at each start, so after an interrupted and resumed case
        // only the second run's messages are left here.
        return "sender: " + text(m_dir / "sender.err") +
               "\nreceiver: " + text(m_dir / "receiver.err");
    }

    // Must stay declared before m_dir, whose initializer calls m_scratch.Path(); members are
    // initialized in order of declaration.
    ScratchDir m_scratch;
    fs::path m_dir = m_scratch.Path();
};

TEST_P(InteropTest, FilesArriveWhole) {
    const InteropCase& c = GetParam();
    std::vector<std::vector<uint8_t>> contents;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        // The seed depends on both index and size, so contents are the same on every run but
        // differ between the files of a batch: file 0 of 5000 bytes uses 5000, file 1 of 77 bytes
        // uses 31 + 77 = 108. A file stored under another one's name would therefore show up.
        contents.push_back(RandomBytes(c.sizes[i], static_cast<uint32_t>(i * 31 + c.sizes[i])));
        WriteBytes(m_dir / ("src/" + FileName(i, c.sizes[i])), contents.back());
    }
    // Only the first file of a batch is ever put in place beforehand; the others arrive at free
    // names.
    const std::string first = m_dir / ("dst/" + FileName(0, c.sizes[0]));
    std::vector<uint8_t> before;
    switch (c.existing) {
        case Existing::kSame:
            before = contents[0];
            break;
        case Existing::kDifferent:
            // Same length as the new file, other bytes: the size alone cannot tell the two apart.
            before = RandomBytes(c.sizes[0], 999);
            break;
        case Existing::kPrefix:
            // The first third of the true contents: 100,000 bytes of a 300,000-byte file.
            before.assign(contents[0].begin(),
                          contents[0].begin() + static_cast<long>(c.sizes[0] / 3));
            break;
        case Existing::kInterrupted: {
            LineFaults cut;
            // Counted in bytes delivered from sender to receiver, protocol overhead included. For
            // 600,000 bytes the line breaks once 300,000 have passed, so the file cannot have
            // arrived whole.
            cut.cutAfter = c.sizes[0] / 2;
            RelayResult broken = Transfer(c, cut);
            EXPECT_NE(OvxferExit(c, broken), 0) << Log();
            // The resumed run needs the partial file under its final name, so going on without it
            // would test nothing.
            ASSERT_TRUE(fs::exists(first));
            auto partial = ReadBytes(first);
            // Has to stop the test on failure: the comparison below walks as many bytes of
            // contents[0] as partial holds, and would run past the end if partial were longer.
            ASSERT_LT(partial.size(), contents[0].size());
            EXPECT_TRUE(std::equal(partial.begin(), partial.end(), contents[0].begin()));
            break;
        }
        case Existing::kNone:
            break;
    }
    // before is still empty for kNone and kInterrupted, so the partial file left by the cut run is
    // not overwritten here.
    if (!before.empty()) WriteBytes(first, before);

    RelayResult r = Transfer(c, c.faults);
    ASSERT_FALSE(r.timedOut) << Log();
    int ovxferExit = OvxferExit(c, r);
    int peerExit = c.way == Way::kFromSz ? r.exitA : r.exitB;

    bool allSame = true;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        std::string path = m_dir / ("dst/" + FileName(i, c.sizes[i]));
        if (i == 0 && c.existing == Existing::kDifferent) {
            // The file already there is kept; the new one goes under a new name.
            EXPECT_EQ(ReadBytes(path), before);
            // Only the last character changes: "f0_30000.bin" is looked for as "f0_30000.bi0".
            path.back() = '0';
        }
        bool same = ReadBytes(path) == contents[i];
        // Gathered for every row, because the rows that may fail are judged only after the loop,
        // together with the exit code.
        allSame = allSame && same;
        if (c.expect == Expect::kIntact) {
            EXPECT_TRUE(same) << FileName(i, c.sizes[i]) << "\n" << Log();
        }
    }
    if (c.expect == Expect::kIntact) {
        EXPECT_EQ(ovxferExit, 0) << Log();
        EXPECT_EQ(peerExit, 0) << Log();
    } else {
        // For these rows either outcome passes, so the result is printed to show which one
        // happened.
        std::printf("%s: ovxfer exit %d, peer exit %d, %.1f s\n", c.name, ovxferExit, peerExit,
                    r.seconds);
    }
    if (c.expect != Expect::kIntact && ovxferExit == 0) {
        // Success is only ever reported for files that really arrived.
        EXPECT_TRUE(allSame) << Log();
    }
    if (c.wireLimit > 0) {
        // Both directions count against the limit: a 300,000-byte file with a limit of 2.5 must
        // take fewer than 750,000 bytes, headers, resends and answers included.
        uint64_t total = 0;
        for (size_t size : c.sizes) total += size;
        EXPECT_LT(static_cast<double>(r.bytesAtoB + r.bytesBtoA),
                  c.wireLimit * static_cast<double>(total))
            << r.bytesAtoB << " bytes sent, " << r.bytesBtoA << " back\n"
            << Log();
    }
    // r is the second transfer alone. With 100,000 of 300,000 bytes in place, 200,000 plus the
    // framing must stay below 300,000; a restart from zero would exceed that.
    if (c.existing == Existing::kPrefix || c.existing == Existing::kInterrupted) {
        // Only the missing part crossed the line.
        EXPECT_LT(r.bytesAtoB, c.sizes[0]) << Log();
    }
}

LineFaults Corrupt(double rate, uint32_t seed = 1) {
    LineFaults f;
    f.corruptRate = rate;
    f.seed = seed;
    return f;
}
// One byte in 10,000 corrupted both ways: sz sends rz 2.6 times the file on such a
// line (the median of 200 seeds; from 2.0 to 3.4 times), and needs rz's ten-second
// time-out in one run of eight.
InteropCase NoisyLine(const char* name, uint32_t seed) {
    // expect is left at its default, kIntact, so unlike the other damaged-line rows these must
    // deliver the file with exit code 0 on both sides.
    return {.name = name,
            .way = Way::kToRz,
            .sizes = {300000},
            .faults = Corrupt(1e-4, seed),
            .wireLimit = 2.5};
}
LineFaults Drop(double rate) {
    LineFaults f;
    f.dropRate = rate;
    return f;
}
// The relay gives each direction its own copy of the faults, so each one counts its own delivered
// bytes towards the stall.
LineFaults Stall(uint64_t after, int ms) {
    LineFaults f;
    f.stallAfter = after;
    f.stallMs = ms;
    return f;
}

// The empty file, a single byte, and sizes at and next to 1024 and 8192, where a last block is
// exactly full, one byte short or one byte over.
const std::vector<size_t> kEdgeSizes = {0, 1, 1023, 1024, 8192, 8193};
constexpr size_t k20Mb = 20u * 1000u * 1000u;
constexpr auto kMaybe = Expect::kIntactOrCleanFailure;

// The names become part of the test names, so they must be unique and hold only letters and
// digits. Fields left out take the defaults of InteropCase: no existing file, a clean line, an
// intact result.
const InteropCase kCases[] = {
    {.name = "FromSzEdgeSizes", .way = Way::kFromSz, .sizes = kEdgeSizes},
    {.name = "FromSz8k", .way = Way::kFromSz, .sizes = {8193, 100000}, .peerOptions = {"-8"}},
    {.name = "FromSzEscapeAll", .way = Way::kFromSz, .sizes = {3072, 8193}, .peerOptions = {"-e"}},
    {.name = "FromSzWindow", .way = Way::kFromSz, .sizes = {100000}, .peerOptions = {"-w", "4096"}},
    {.name = "FromSz20MB", .way = Way::kFromSz, .sizes = {k20Mb}, .peerOptions = {"-8"}},
    {.name = "FromSzBatch", .way = Way::kFromSz, .sizes = {5000, 77, 12345, 1, 40000}},
    {.name = "FromSzExistingSame",
     .way = Way::kFromSz,
     .sizes = {30000, 10},
     .existing = Existing::kSame},
    {.name = "FromSzExistingDifferent",
     .way = Way::kFromSz,
     .sizes = {30000},
     .existing = Existing::kDifferent},
    {.name = "FromSzExistingPrefix",
     .way = Way::kFromSz,
     .sizes = {300000},
     .existing = Existing::kPrefix},
    {.name = "FromSzResumed",
     .way = Way::kFromSz,
     .sizes = {600000},
     .existing = Existing::kInterrupted},
    {.name = "ToRzEdgeSizes", .way = Way::kToRz, .sizes = kEdgeSizes},
    {.name = "ToRzEscapeAll", .way = Way::kToRz, .sizes = {3072, 8193}, .peerOptions = {"-e"}},
    {.name = "ToRz1kBlocks",
     .way = Way::kToRz,
     .sizes = {100000},
     .ovxferOptions = {"--block", "1024"}},
    {.name = "ToRz20MB", .way = Way::kToRz, .sizes = {k20Mb}},
    {.name = "ToRzBatch", .way = Way::kToRz, .sizes = {5000, 77, 12345, 1, 40000}},
    {.name = "FromSzCorrupt1e4",
     .way = Way::kFromSz,
     .sizes = {300000},
     .faults = Corrupt(1e-4),
     .expect = kMaybe},
    {.name = "FromSzCorrupt1e3",
     .way = Way::kFromSz,
     .sizes = {100000},
     .faults = Corrupt(1e-3),
     .expect = kMaybe},
    {.name = "FromSzDropped",
     .way = Way::kFromSz,
     .sizes = {300000},
     .faults = Drop(1e-4),
     .expect = kMaybe},
    {.name = "FromSzStall",
     .way = Way::kFromSz,
     .sizes = {300000},
     .faults = Stall(100000, 3000),
     .expect = kMaybe},
    {.name = "ToRzCorrupt1e4",
     .way = Way::kToRz,
     .sizes = {300000},
     .faults = Corrupt(1e-4),
     .expect = kMaybe},
    {.name = "ToRzCorrupt1e3",
     .way = Way::kToRz,
     .sizes = {100000},
     .faults = Corrupt(1e-3),
     .expect = kMaybe},
    {.name = "ToRzDropped",
     .way = Way::kToRz,
     .sizes = {300000},
     .faults = Drop(1e-4),
     .expect = kMaybe},
    {.name = "ToRzStall",
     .way = Way::kToRz,
     .sizes = {300000},
     .faults = Stall(100000, 3000),
     .expect = kMaybe},
    NoisyLine("ToRzNoisyLineSeed1", 1),
    NoisyLine("ToRzNoisyLineSeed2", 2),
    NoisyLine("ToRzNoisyLineSeed3", 3),
    NoisyLine("ToRzNoisyLineSeed4", 4),
    NoisyLine("ToRzNoisyLineSeed5", 5),
    NoisyLine("ToRzNoisyLineSeed6", 6),
};

// Names each instance after its row instead of its index, which gives
// Lrzsz/InteropTest.FilesArriveWhole/FromSz8k and lets a filter pick one row.
INSTANTIATE_TEST_SUITE_P(Lrzsz, InteropTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::transfer::test
