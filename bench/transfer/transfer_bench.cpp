// One transfer of a random file per run between a sender and a receiver joined by
// the test relay. Counters: payload bytes per second, and wire bytes (both
// directions) per payload byte. lrzsz's own pair runs on the same relay as the
// baseline.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "relay.h"
#include "transfer_test_support.h"

namespace {

using namespace ov::transfer::test;

enum Program { kSz, kSz8, kRz, kOvSend, kOvSend1k, kOvReceive };

std::string Ovxfer() { return std::string(OV_BIN_DIR) + "/ovxfer"; }

Peer Make(Program p, const std::string& dir, const std::string& file) {
    switch (p) {
        case kSz:
            return {{"sz", "-q", file}, dir + "/src", {}};
        case kSz8:
            return {{"sz", "-q", "-8", file}, dir + "/src", {}};
        case kRz:
            return {{"rz", "-q"}, dir + "/dst", {}};
        case kOvSend:
            return {{Ovxfer(), "send", "--quiet", dir + "/src/" + file}, {}, {}};
        case kOvSend1k:
            return {{Ovxfer(), "send", "--quiet", "--block", "1024", dir + "/src/" + file}, {}, {}};
        case kOvReceive:
            return {{Ovxfer(), "receive", "--quiet", "--dir", dir + "/dst"}, {}, {}};
    }
    return {};
}

void Transfer(benchmark::State& state, Program sender, Program receiver, size_t size, long bps) {
    if (FindProgram("sz").empty() || FindProgram("rz").empty()) {
        state.SkipWithError("lrzsz is not installed");
        return;
    }
    ScratchDir dir;
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "dst");
    auto payload = RandomBytes(size, 42);
    WriteBytes(dir / "src/payload.bin", payload);
    LineFaults line;
    line.bitsPerSecond = bps;
    double seconds = 0, wire = 0;
    for (auto _ : state) {
        std::filesystem::remove(dir / "dst/payload.bin");
        RelayResult r = RunJoined(Make(sender, dir.Path(), "payload.bin"),
                                  Make(receiver, dir.Path(), "payload.bin"), line, 120000);
        if (r.exitA != 0 || r.exitB != 0 || ReadBytes(dir / "dst/payload.bin") != payload) {
            state.SkipWithError("the transfer failed");
            return;
        }
        seconds += r.seconds;
        wire += static_cast<double>(r.bytesAtoB + r.bytesBtoA);
        state.SetIterationTime(r.seconds);
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["payload_Bps"] = static_cast<double>(size) * runs / seconds;
    state.counters["wire_per_byte"] = wire / (static_cast<double>(size) * runs);
}

constexpr size_t kLarge = 8u << 20;
constexpr size_t kPaced = 96u << 10;

void Register() {
    struct Row {
        const char* name;
        Program sender, receiver;
    };
    const Row rows[] = {
        {"send/lrzsz_sz_to_rz", kSz, kRz},         {"send/lrzsz_sz8_to_rz", kSz8, kRz},
        {"send/ovxfer_to_rz", kOvSend, kRz},       {"send/ovxfer1k_to_rz", kOvSend1k, kRz},
        {"receive/sz_to_ovxfer", kSz, kOvReceive}, {"receive/sz8_to_ovxfer", kSz8, kOvReceive},
    };
    for (const Row& row : rows) {
        for (auto [pace, size, bps] :
             {std::tuple{"unpaced", kLarge, 0L}, std::tuple{"115200", kPaced, 115200L}}) {
            std::string name = std::string("Zmodem/") + row.name + "/" + pace;
            benchmark::RegisterBenchmark(
                name.c_str(),
                [=](benchmark::State& s) { Transfer(s, row.sender, row.receiver, size, bps); })
                ->UseManualTime()
                ->Iterations(bps ? 1 : 3)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
