// XMODEM, XMODEM-1K, YMODEM and YMODEM-G: one transfer of a random file per run
// between a sender and a receiver joined by the test relay. Counters: payload bytes
// per second, and wire bytes (both directions) per payload byte. lrzsz's own pairs
// run on the same relay as the baseline. The file is a whole number of 1,024-byte
// blocks, so no protocol pads it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "relay.h"
#include "transfer_test_support.h"

namespace {

using namespace ov::transfer::test;

std::string Ovxfer() { return std::string(OV_BIN_DIR) + "/ovxfer"; }

struct Row {
    const char* name;
    std::vector<std::string> sender;    // "@" stands for the file's path
    std::vector<std::string> receiver;  // "@" stands for the file's name (XMODEM)
    bool ovxferReceives = false;        // ovxfer's --dir goes after the receiver's options
};

// Builds one side of the transfer. Only an argument that is exactly "@" is replaced; the sender
// runs in src and the receiver in dst, so the same file name never refers to the same file.
Peer Make(const std::vector<std::string>& argv, const std::string& dir, const std::string& file,
          bool sending) {
    Peer p;
    for (const auto& a : argv) p.argv.push_back(a == "@" ? (sending ? file : "payload.bin") : a);
    p.cwd = dir + (sending ? "/src" : "/dst");
    return p;
}

void Transfer(benchmark::State& state, const Row& row, size_t size, long bps) {
    // Every row needs all four lrzsz programs present, including the row that runs ovxfer on both
    // ends.
    for (const char* p : {"sx", "rx", "sb", "rb"}) {
        if (FindProgram(p).empty()) {
            state.SkipWithError("lrzsz is not installed");
            return;
        }
    }
    ScratchDir dir;
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "dst");
    auto payload = RandomBytes(size, 42);
    WriteBytes(dir / "src/payload.bin", payload);
    LineFaults line;
    // 0 leaves the line unpaced.
    line.bitsPerSecond = bps;
    double seconds = 0, wire = 0;
    for (auto _ : state) {
        // Removes the previous run's copy; otherwise a receiver that wrote nothing could still
        // pass the comparison below.
        std::filesystem::remove(dir / "dst/payload.bin");
        RelayResult r =
            RunJoined(Make(row.sender, dir.Path(), "payload.bin", true),
                      Make(row.receiver, dir.Path(), "payload.bin", false), line, 300000);
        // A run counts only if both programs exit with 0 and the received bytes equal the payload,
        // so a fast but damaged transfer never enters the averages.
        if (r.exitA != 0 || r.exitB != 0 || ReadBytes(dir / "dst/payload.bin") != payload) {
            state.SkipWithError("the transfer failed");
            return;
        }
        seconds += r.seconds;
        wire += static_cast<double>(r.bytesAtoB + r.bytesBtoA);
        // Hands the relay's own time to the benchmark, which is registered with UseManualTime;
        // deleting and comparing files therefore stays out of the result.
        state.SetIterationTime(r.seconds);
    }
    // Both counters are totals over all runs: three 1,048,576-byte transfers taking 6 s together
    // give 524,288 payload bytes per second, and 3,460,300 wire bytes for them give 1.10 per
    // payload byte.
    double runs = static_cast<double>(state.iterations());
    state.counters["payload_Bps"] = static_cast<double>(size) * runs / seconds;
    state.counters["wire_per_byte"] = wire / (static_cast<double>(size) * runs);
}

constexpr size_t kLarge = 1u << 20;
// Smaller because of the pace: 65,536 bytes are 524,288 bits, at least 4.5 s at 115,200 bits per
// second.
constexpr size_t kPaced = 64u << 10;

void Register() {
    const std::string ov = Ovxfer();
    const std::vector<Row> rows = {
        {"Xmodem/lrzsz_sx_to_rx", {"sx", "-q", "@"}, {"rx", "-qc", "@"}},
        {"Xmodem/ovxfer_to_rx", {ov, "send", "-q", "-p", "xmodem", "@"}, {"rx", "-qc", "@"}},
        {"Xmodem/sx_to_ovxfer", {"sx", "-q", "@"}, {ov, "receive", "-q", "-p", "xmodem", "@"}},
        {"Xmodem1k/lrzsz_sx_to_rx", {"sx", "-qk", "@"}, {"rx", "-qc", "@"}},
        {"Xmodem1k/ovxfer_to_rx", {ov, "send", "-q", "-p", "xmodem-1k", "@"}, {"rx", "-qc", "@"}},
        {"Xmodem1k/sx_to_ovxfer",
         {"sx", "-qk", "@"},
         {ov, "receive", "-q", "-p", "xmodem-1k", "@"}},
        {"Ymodem/lrzsz_sb_to_rb", {"sb", "-qk", "@"}, {"rb", "-q"}},
        {"Ymodem/ovxfer_to_rb", {ov, "send", "-q", "-p", "ymodem", "@"}, {"rb", "-q"}},
        {"Ymodem/sb_to_ovxfer", {"sb", "-qk", "@"}, {ov, "receive", "-q", "-p", "ymodem"}},
        {"YmodemG/sb_to_ovxfer", {"sb", "-qk", "@"}, {ov, "receive", "-q", "-p", "ymodem-g"}},
        {"YmodemG/ovxfer_to_ovxfer",
         {ov, "send", "-q", "-p", "ymodem-g", "@"},
         {ov, "receive", "-q", "-p", "ymodem-g"}},
    };
    for (const Row& row : rows) {
        // Each row is registered twice, for example as Xmodem/ovxfer_to_rx/unpaced and
        // Xmodem/ovxfer_to_rx/115200.
        for (auto [pace, fileSize, linePace] :
             {std::tuple{"unpaced", kLarge, 0L}, std::tuple{"115200", kPaced, 115200L}}) {
            std::string name = std::string(row.name) + "/" + pace;
            size_t size = fileSize;
            long bps = linePace;
            // The lambda must capture by value: it runs from main after Register has returned and
            // rows is gone. Unpaced transfers run three times, paced ones once.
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
    // Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered
    // by then.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
