// What opening a large packet costs: 10,000 messages of 13 blocks (16.6 MB of
// MESSAGES.DAT) spread over 1 or 50 conferences, with their index files or without
// (the reader then walks MESSAGES.DAT). Reported: load time, messages reachable from
// the area list, next/previous latency, and the resident set size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/message_box.h"
#include "qwk/qwk_files.h"
#include "qwk/qwk_format.h"
#include "qwk/qwk_packet.h"
#include "qwk/qwk_reader.h"

namespace {

using namespace ov::qwk;

constexpr int kMessages = 10000;
// With the header block a message takes 13 blocks of 128 bytes, 1,664 bytes; 10,000 of them make
// the 16.6 MB.
constexpr int kTextBlocks = 12;

// Finds the line that begins with the key and reads the number after it; atol skips the blanks and
// stops at the unit, so "VmRSS:  5120 kB" gives 5120. The result is -1 if no line matches or there
// is no /proc.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// One generated packet directory (and its zip) per shape, removed at exit.
struct Packet {
    std::string dir;
    std::string zip;
};

struct ScratchDirectory {
    std::string path;
    // The path is empty if the directory could not be made; then there is nothing to remove.
    ~ScratchDirectory() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

const std::string& Root() {
    // Made at the first call and destroyed at normal exit, so all packets share one directory that
    // is removed with them.
    static const ScratchDirectory root{[] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qwkbenchXXXXXX").string();
        return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }()};
    return root.path;
}

// Returns the packet of this shape, generating it at the first request. A benchmark function can
// be entered several times while the number of rounds is settled, and the later entries get the
// stored one. References stay valid because a std::map does not move its elements.
const Packet& Make(int conferences, bool withIndex) {
    static std::map<std::pair<int, bool>, Packet> made;
    auto key = std::make_pair(conferences, withIndex);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    Packet p;
    p.dir = Root() + "/c" + std::to_string(conferences) + (withIndex ? "n" : "x");
    std::filesystem::create_directories(p.dir);
    // The conference count is written as one less than the real number: 50 conferences give 49,
    // the highest number, since they start at 0. The loop below then writes a number and a name
    // for each of the 50.
    std::string control =
        "Bench BBS\r\nCity\r\n555\r\nSysop\r\n1,BENCH\r\n01-01-2026,12:00\r\nME\r\n"
        "\r\n0\r\n" +
        std::to_string(kMessages) + "\r\n" + std::to_string(conferences - 1) + "\r\n";
    for (int c = 0; c < conferences; ++c)
        control += std::to_string(c) + "\r\nArea " + std::to_string(c) + "\r\n";
    std::ofstream(p.dir + "/CONTROL.DAT", std::ios::binary) << control;

    std::ofstream msgs(p.dir + "/MESSAGES.DAT", std::ios::binary);
    // The first 128-byte block belongs to no message, so the first header is block 2, counting
    // from 1.
    msgs << std::string(128, ' ');
    std::map<int, std::string> ndx;
    std::string text;
    // Lines end with 0xE3, the QWK line end. They are added until fewer than 80 bytes or so are
    // left of the 1,536, and the rest is filled with blanks, so no line is cut.
    for (int line = 0; text.size() < kTextBlocks * 128 - 80; ++line)
        text +=
            "Line " + std::to_string(line) + " of a message of benchmark text, long enough.\xE3";
    text.resize(kTextBlocks * 128, ' ');
    int32_t block = 2;
    for (int m = 0; m < kMessages; ++m) {
        // Messages go round the conferences in turn: with 50 of them, each gets 200.
        int conference = m % conferences;
        QwkHeader h;
        h.number = std::to_string(m + 1);
        h.date = "01-02-26";
        h.time = "12:00";
        h.to = "ALL";
        h.from = "SOMEONE";
        h.subject = "Message " + std::to_string(m + 1);
        h.blocks = std::to_string(kTextBlocks + 1);
        h.conference = static_cast<uint16_t>(conference);
        Block b = EncodeHeader(h);
        msgs.write(reinterpret_cast<const char*>(b.data()), b.size());
        msgs << text;
        // Made before block moves on, so the entry points at this message's header: 2, 15, 28 and
        // so on.
        auto e = EncodeNdxEntry({block, static_cast<uint8_t>(conference)});
        ndx[conference].append(e.begin(), e.end());
        block += kTextBlocks + 1;
    }
    // The end of the messages may still sit in the stream's buffer; zip reads the file from disk
    // below, so it must be closed first.
    msgs.close();
    if (withIndex)
        for (const auto& [c, bytes] : ndx)
            std::ofstream(p.dir + "/" + IndexFileName(c), std::ios::binary) << bytes;
    // The zip lies beside the directory and not in it, so the * in the command doesn't take it in.
    // With -0 the files are stored without compression.
    p.zip = p.dir + ".QWK";
    std::string cmd = "cd '" + p.dir + "' && zip -q -j -0 '" + p.zip + "' *";
    // Without a working zip the path stays empty; the benchmarks on the unpacked directory can
    // still run.
    if (std::system(cmd.c_str()) != 0) p.zip.clear();
    return made.emplace(key, p).first->second;
}

// The browser's load sequence on an unpacked packet: CONTROL.DAT, every area's count,
// the first area's index.
int LoadAreas(QwkReader& reader) {
    // Comes first, because the list of conferences used below is read from CONTROL.DAT.
    if (!reader.ParseControlDat()) return -1;
    int reachable = reader.CountIndexEntries(kReplyArea) + reader.CountIndexEntries(kPersonalArea);
    for (const Conference& c : reader.Control().conferences)
        reachable += reader.CountIndexEntries(c.number);
    // front() needs at least one conference; the packets made here have 1 or 50.
    reader.LoadConferenceIndex(reader.Control().conferences.front().number);
    return reachable;
}

void BM_LoadUnpacked(benchmark::State& state) {
    const Packet& p = Make(static_cast<int>(state.range(0)), state.range(1) != 0);
    int reachable = 0;
    for (auto _ : state) {
        QwkReader reader(p.dir);
        reachable = LoadAreas(reader);
        benchmark::DoNotOptimize(reachable);
    }
    state.counters["reachable"] = reachable;
    state.counters["rss_kb"] = static_cast<double>(StatusKb("VmRSS:"));
    // The peak belongs to the whole process, so it also covers the making of the packet and the
    // benchmarks run before this one.
    state.counters["peak_rss_kb"] = static_cast<double>(StatusKb("VmHWM:"));
}
BENCHMARK(BM_LoadUnpacked)
    ->ArgNames({"conferences", "ndx"})
    ->Args({1, 1})
    ->Args({50, 1})
    ->Args({1, 0})
    ->Args({50, 0})
    ->Unit(benchmark::kMillisecond);

void BM_LoadPacketThroughUnzip(benchmark::State& state) {
    const Packet& p = Make(static_cast<int>(state.range(0)), true);
    ov::platform::ScriptedMessageBoxes boxes;
    // The scripted boxes stand in for real ones while packets load. They are a local object, so
    // they are uninstalled below before the function returns.
    ov::platform::InstallMessageBoxes(&boxes);
    QwkSession session;
    session.settings.workDirectory = Root() + "/work";
    int reachable = 0;
    for (auto _ : state) {
        if (!LoadPacket(session, p.zip)) {
            state.SkipWithError("the packet did not load");
            // Leaves the loop and not the function, so the work directory is still emptied and the
            // boxes uninstalled.
            break;
        }
        reachable = LoadAreas(session.reader);
        session.packetPath.clear();  // no closing sequence between rounds
    }
    EmptyWorkDirectory(session.settings.workDirectory);
    ov::platform::InstallMessageBoxes(nullptr);
    state.counters["reachable"] = reachable;
    state.counters["peak_rss_kb"] = static_cast<double>(StatusKb("VmHWM:"));
}
BENCHMARK(BM_LoadPacketThroughUnzip)
    ->ArgName("conferences")
    ->Arg(1)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);

// ">>" then "<<": one message read each way, in the largest area.
void BM_NextPrevious(benchmark::State& state) {
    const Packet& p = Make(static_cast<int>(state.range(0)), true);
    QwkReader reader(p.dir);
    LoadAreas(reader);
    // Conference 0 exists in both shapes and holds count / 2 as a valid start: 5,000 of 10,000
    // messages, or 100 of 200.
    int count = reader.LoadConferenceIndex(0);
    int position = count / 2;
    for (auto _ : state) {
        // One step forward, then one back: 5001, 5000 and again 5001. The position ends each round
        // where it began, so every round reads the same two messages. The remainder keeps it below
        // count.
        reader.SetPosition(++position % count);
        reader.ReadQwkMessage();
        reader.SetPosition(--position % count);
        reader.ReadQwkMessage();
        benchmark::DoNotOptimize(reader.Lines().data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["area_messages"] = count;
    state.counters["lines"] = static_cast<double>(reader.Lines().size());
}
BENCHMARK(BM_NextPrevious)->ArgName("conferences")->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
