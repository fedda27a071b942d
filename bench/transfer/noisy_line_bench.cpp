// ZMODEM sends on a noisy line: ovxfer to rz beside lrzsz's sz to rz, through the
// test relay corrupting bytes at a given rate in both directions, one run per seed.
// Prints, for each sender, how many runs completed with the file intact, and the
// wire bytes (both directions) and seconds per run, summed and worst.
//
//   noisy_line_bench [--seeds N] [--first S] [--size BYTES] [--rate R] [--bps N] [--only ov|sz]
//                    [--verbose] [--trace] [--logs DIR]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "relay.h"
#include "transfer_test_support.h"

namespace {

using namespace ov::transfer::test;

struct Options {
    int seeds = 10;
    uint32_t first = 1;
    size_t size = 300000;
    double rate = 1e-4;
    long bps = 0;  // the line's pace; 0: as fast as the pipes go
    std::string only;
    bool verbose = false;  // the logs' ends for every failed run
    std::string logs;      // a folder keeping every run's logs
    bool trace = false;    // ovxfer logs its protocol steps
};

struct Sender {
    std::string name;
    std::vector<std::string> argv;  // the file's path follows
};

int Run(const Options& o) {
    for (const char* p : {"sz", "rz"}) {
        if (FindProgram(p).empty()) {
            std::fprintf(stderr, "lrzsz (%s) is not installed\n", p);
            return 77;
        }
    }
    const std::vector<Sender> senders = {
        {"ov", {std::string(OV_BIN_DIR) + "/ovxfer", "send", "--protocol", "zmodem"}},
        {"sz", {"sz", "-q"}},
    };
    ScratchDir dir;
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "dst");
    const std::string file = dir / "src/noisy.bin";
    auto payload = RandomBytes(o.size, 7);
    WriteBytes(file, payload);
    for (Sender s : senders) {
        if (o.trace && s.name == "ov") s.argv.push_back("--trace");
        if (!o.only.empty() && o.only != s.name) continue;
        int complete = 0;
        double wire = 0, seconds = 0, worstWire = 0, worstSeconds = 0;
        std::string outcomes;
        for (int i = 0; i < o.seeds; ++i) {
            std::filesystem::remove(dir / "dst/noisy.bin");
            Peer sender{.argv = s.argv, .stderrPath = dir / "sender.err"};
            sender.argv.push_back(file);
            Peer receiver{.argv = {"rz", "-q"}, .cwd = dir / "dst", .stderrPath = dir / "rz.err"};
            LineFaults line;
            line.corruptRate = o.rate;
            line.seed = o.first + static_cast<uint32_t>(i);
            line.hangUpMs = 5000;
            line.bitsPerSecond = o.bps;
            RelayResult r = RunJoined(sender, receiver, line, 300000);
            bool ok = !r.timedOut && r.exitA == 0 && r.exitB == 0 &&
                      ReadBytes(dir / "dst/noisy.bin") == payload;
            complete += ok ? 1 : 0;
            double w = static_cast<double>(r.bytesAtoB + r.bytesBtoA);
            wire += w;
            seconds += r.seconds;
            worstWire = std::max(worstWire, w);
            worstSeconds = std::max(worstSeconds, r.seconds);
            outcomes += ok ? '+' : r.timedOut ? 'T' : '-';
            if (!o.logs.empty()) {
                for (const char* log : {"sender.err", "rz.err"}) {
                    std::filesystem::copy_file(
                        dir / log, o.logs + "/" + s.name + std::to_string(line.seed) + "." + log,
                        std::filesystem::copy_options::overwrite_existing);
                }
            }
            if (!ok && o.verbose) {
                for (const char* log : {"sender.err", "rz.err"}) {
                    auto text = ReadBytes(dir / log);
                    size_t from = text.size() > 600 ? text.size() - 600 : 0;
                    std::fprintf(stderr, "--- %s ends:\n%.*s\n", log,
                                 static_cast<int>(text.size() - from),
                                 reinterpret_cast<const char*>(text.data()) + from);
                }
            }
            std::fprintf(stderr,
                         "%s seed %u: %s exit %d/%d, %.0f wire bytes (%.2f x; %llu back), %.2f s\n",
                         s.name.c_str(), line.seed, ok ? "complete" : "FAILED", r.exitA, r.exitB, w,
                         w / static_cast<double>(o.size),
                         static_cast<unsigned long long>(r.bytesBtoA), r.seconds);
        }
        std::printf(
            "%s -> rz: %d of %d complete [%s]; wire %.2f x the file on average (worst %.2f x); "
            "%.2f s on average (worst %.2f s)\n",
            s.name.c_str(), complete, o.seeds, outcomes.c_str(),
            wire / o.seeds / static_cast<double>(o.size), worstWire / static_cast<double>(o.size),
            seconds / o.seeds, worstSeconds);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--verbose" || a == "--trace") {
            (a == "--trace" ? o.trace : o.verbose) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", a.c_str());
            return 2;
        }
        const char* v = argv[i + 1];
        if (a == "--seeds") {
            o.seeds = std::atoi(v);
        } else if (a == "--first") {
            o.first = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (a == "--size") {
            o.size = std::strtoull(v, nullptr, 10);
        } else if (a == "--rate") {
            o.rate = std::strtod(v, nullptr);
        } else if (a == "--bps") {
            o.bps = std::strtol(v, nullptr, 10);
        } else if (a == "--logs") {
            o.logs = v;
        } else if (a == "--only") {
            o.only = v;
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    return Run(o);
}
