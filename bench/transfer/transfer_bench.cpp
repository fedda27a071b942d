// One transfer of a random file per run between a sender and a receiver joined by
// the test relay, for ZMODEM, XMODEM, XMODEM-1K, YMODEM and YMODEM-G. Counters:
// payload bytes per second, and wire bytes (both directions) per payload byte.
// lrzsz's own pairs run on the same relay as the baseline. Files are a whole number
// of 1,024-byte blocks, so no protocol pads them.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "relay.h"
#include "transfer_test_support.h"

namespace {

using namespace ov::transfer::test;

// One pairing of programs. Each command is an argument list whose first element is the program
// itself, which Transfer looks up before it starts anything.
struct Row {
    std::string name;
    std::vector<std::string> sender;    // run in src; "@" stands for the file's name
    std::vector<std::string> receiver;  // run in dst; "@" likewise (XMODEM names it)
    size_t unpacedSize;                 // the unpaced file; paced runs send 64 KB
};

constexpr const char* kFile = "payload.bin";
constexpr size_t kPaced = 64u << 10;

// Both sides get the same bare file name for "@", because the working directory already separates
// the source from the received copy. An argument that merely contains "@" is left as it is.
Peer Make(const std::vector<std::string>& argv, const std::string& cwd) {
    Peer p;
    for (const auto& a : argv) p.argv.push_back(a == "@" ? kFile : a);
    p.cwd = cwd;
    return p;
}

void Transfer(benchmark::State& state, const Row& row, size_t size, long bps) {
    // Checks just the two programs of this row, so without lrzsz its rows are skipped while the
    // ovxfer_to_ovxfer pair can still run.
    for (const auto* argv : {&row.sender, &row.receiver}) {
        if (FindProgram(argv->front()).empty()) {
            state.SkipWithError((argv->front() + " is not installed").c_str());
            return;
        }
    }
    ScratchDir dir;
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "dst");
    // Kept in memory for the whole benchmark, as the reference each received file is compared
    // with.
    auto payload = RandomBytes(size, 42);
    WriteBytes(dir / (std::string("src/") + kFile), payload);
    LineFaults line;
    line.bitsPerSecond = bps;
    double seconds = 0, wire = 0;
    for (auto _ : state) {
        // The receiver starts each run with no file of that name, so an old copy can neither pass
        // the check below nor affect how the receiver names the new one.
        std::filesystem::remove(dir / (std::string("dst/") + kFile));
        // The sender is side A and the receiver side B, which gives exitA, exitB and the two byte
        // counts their meaning.
        RelayResult r = RunJoined(Make(row.sender, dir.Path() + "/src"),
                                  Make(row.receiver, dir.Path() + "/dst"), line, 300000);
        // Exit codes alone are not enough: the file must also match byte for byte. One failure
        // ends this benchmark, and no counters are set.
        if (r.exitA != 0 || r.exitB != 0 ||
            ReadBytes(dir / (std::string("dst/") + kFile)) != payload) {
            state.SkipWithError("the transfer failed");
            return;
        }
        seconds += r.seconds;
        wire += static_cast<double>(r.bytesAtoB + r.bytesBtoA);
        // Reports the relay's time in place of the loop's own, leaving out the file removal and
        // the comparison.
        state.SetIterationTime(r.seconds);
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["payload_Bps"] = static_cast<double>(size) * runs / seconds;
    // 1.0 would mean no overhead. XMODEM with CRC sends each 128-byte block as 133 bytes and gets
    // a one-byte answer, so it comes to about 134 / 128 = 1.05.
    state.counters["wire_per_byte"] = wire / (static_cast<double>(size) * runs);
}

void Register() {
    const std::string ov = std::string(OV_BIN_DIR) + "/ovxfer";
    // File sizes, not block lengths: 8 MiB for the ZMODEM rows and 1 MiB for the block protocols.
    constexpr size_t kZmodem = 8u << 20, kBlock = 1u << 20;
    const std::vector<Row> rows = {
        {"Zmodem/send/lrzsz_sz_to_rz", {"sz", "-q", "@"}, {"rz", "-q"}, kZmodem},
        {"Zmodem/send/lrzsz_sz8_to_rz", {"sz", "-q", "-8", "@"}, {"rz", "-q"}, kZmodem},
        {"Zmodem/send/ovxfer_to_rz", {ov, "send", "--quiet", "@"}, {"rz", "-q"}, kZmodem},
        {"Zmodem/send/ovxfer1k_to_rz",
         {ov, "send", "--quiet", "--block", "1024", "@"},
         {"rz", "-q"},
         kZmodem},
        {"Zmodem/receive/sz_to_ovxfer",
         {"sz", "-q", "@"},
         {ov, "receive", "--quiet", "--dir", "."},
         kZmodem},
        {"Zmodem/receive/sz8_to_ovxfer",
         {"sz", "-q", "-8", "@"},
         {ov, "receive", "--quiet", "--dir", "."},
         kZmodem},
        {"Xmodem/lrzsz_sx_to_rx", {"sx", "-q", "@"}, {"rx", "-qc", "@"}, kBlock},
        {"Xmodem/ovxfer_to_rx",
         {ov, "send", "-q", "-p", "xmodem", "@"},
         {"rx", "-qc", "@"},
         kBlock},
        {"Xmodem/sx_to_ovxfer",
         {"sx", "-q", "@"},
         {ov, "receive", "-q", "-p", "xmodem", "@"},
         kBlock},
        {"Xmodem1k/lrzsz_sx_to_rx", {"sx", "-qk", "@"}, {"rx", "-qc", "@"}, kBlock},
        {"Xmodem1k/ovxfer_to_rx",
         {ov, "send", "-q", "-p", "xmodem-1k", "@"},
         {"rx", "-qc", "@"},
         kBlock},
        {"Xmodem1k/sx_to_ovxfer",
         {"sx", "-qk", "@"},
         {ov, "receive", "-q", "-p", "xmodem-1k", "@"},
         kBlock},
        {"Ymodem/lrzsz_sb_to_rb", {"sb", "-qk", "@"}, {"rb", "-q"}, kBlock},
        {"Ymodem/ovxfer_to_rb", {ov, "send", "-q", "-p", "ymodem", "@"}, {"rb", "-q"}, kBlock},
        {"Ymodem/sb_to_ovxfer", {"sb", "-qk", "@"}, {ov, "receive", "-q", "-p", "ymodem"}, kBlock},
        {"YmodemG/sb_to_ovxfer",
         {"sb", "-qk", "@"},
         {ov, "receive", "-q", "-p", "ymodem-g"},
         kBlock},
        {"YmodemG/ovxfer_to_ovxfer",
         {ov, "send", "-q", "-p", "ymodem-g", "@"},
         {ov, "receive", "-q", "-p", "ymodem-g"},
         kBlock},
    };
    for (const Row& row : rows) {
        // The paced case ignores the row's own size. At 115,200 bits per second an 8 MiB file
        // would need over nine minutes, while 64 KiB needs about five seconds.
        for (auto [pace, size, bps] :
             {std::tuple{"unpaced", row.unpacedSize, 0L}, std::tuple{"115200", kPaced, 115200L}}) {
            const std::string name = row.name + "/" + pace;
            // Captures copies of the row, size and pace, since the benchmark runs after Register
            // has returned and its vector is destroyed. A pace of 0 gives three runs, any other a
            // single one.
            benchmark::RegisterBenchmark(name.c_str(),
                                         [=](benchmark::State& s) { Transfer(s, row, size, bps); })
                ->UseManualTime()
                ->Iterations(bps ? 1 : 3)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmarks must be registered before RunSpecifiedBenchmarks applies any filter and runs
    // them.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
