// Bytes per second through the terminal display model (DisplayBlock in 1,024-byte
// blocks, as the receive poll hands them over, with the scroll-back fed), and
// through libvterm's screen on the same bytes at the same 80 x 25 size.
//
//   build/bench/terminal_bench --benchmark_filter=.
//
// Streams: every ANSI corpus file concatenated (raw, as a line would send them),
// and a long plain-text stream of 72-character lines. Without the shared corpus the
// corpus stream is reported as skipped.
//
// GrowingScreen: one million line feeds (each after one character) into a screen
// that grows as the text does, as ovansi --rows 0 draws it; its cost must stay
// linear in the stream.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/shared_corpus.h"
#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"

#ifdef OV_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

namespace fs = std::filesystem;
constexpr size_t kBlock = 1024;
constexpr size_t kStreamSize = 4 << 20;

std::vector<uint8_t> CorpusStream() {
    std::vector<fs::path> files;
    fs::path corpus = ov::test::SharedPath("corpus/ansi");
    if (corpus.empty()) return {};
    for (const auto& e : fs::recursive_directory_iterator(corpus))
        if (e.is_regular_file() && e.path().filename().string().rfind("LICENSE", 0) != 0)
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> one;
    for (const fs::path& p : files) {
        std::ifstream in(p, std::ios::binary);
        one.insert(one.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Each piece starts from a clean slate, as a new screen from a board would.
        const char reset[] = "\x1b[0m\x1b[2J";
        one.insert(one.end(), reset, reset + sizeof reset - 1);
    }
    std::vector<uint8_t> s;
    while (!one.empty() && s.size() < kStreamSize) s.insert(s.end(), one.begin(), one.end());
    return s;
}

std::vector<uint8_t> PlainStream() {
    std::vector<uint8_t> s;
    unsigned seed = 1;
    while (s.size() < kStreamSize) {
        for (int i = 0; i < 72; ++i) {
            seed = seed * 1103515245 + 12345;
            s.push_back(static_cast<uint8_t>(' ' + (seed >> 16) % 95));
        }
        s.push_back('\r');
        s.push_back('\n');
    }
    return s;
}

const std::vector<uint8_t>& Stream(int which) {
    static const std::vector<uint8_t> corpus = CorpusStream();
    static const std::vector<uint8_t> plain = PlainStream();
    return which == 0 ? corpus : plain;
}

// The stream of the benchmark's argument, or null (the benchmark marked skipped) when
// the corpus stream is asked for and the shared corpus is absent.
const std::vector<uint8_t>* StreamOrSkip(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Stream(static_cast<int>(state.range(0)));
    if (!bytes.empty()) return &bytes;
    static const std::string why = ov::test::SharedMissing("corpus/ansi");
    state.SkipWithError(why.c_str());
    return nullptr;
}

void Model(benchmark::State& state) {
    const std::vector<uint8_t>* stream = StreamOrSkip(state);
    if (stream == nullptr) return;
    const std::vector<uint8_t>& bytes = *stream;
    ov::terminal::ScrollBack scrollBack;
    ov::terminal::TerminalDisplay display(80, 25, &scrollBack);
    display.SetReplySink([](uint8_t) {});
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kBlock)
            display.DisplayBlock(bytes.data() + at,
                                 static_cast<int>(std::min(kBlock, bytes.size() - at)));
        benchmark::DoNotOptimize(display.Screen().Cells());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

#ifdef OV_HAVE_VTERM
void Libvterm(benchmark::State& state) {
    const std::vector<uint8_t>* stream = StreamOrSkip(state);
    if (stream == nullptr) return;
    const std::vector<uint8_t>& bytes = *stream;
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kBlock)
            vterm_input_write(vt, reinterpret_cast<const char*>(bytes.data()) + at,
                              std::min(kBlock, bytes.size() - at));
        vterm_screen_flush_damage(screen);
        // Drain what the terminal wants to send back, as the line would.
        char out[256];
        while (vterm_output_read(vt, out, sizeof out) > 0) {}
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
    vterm_free(vt);
}
BENCHMARK(Libvterm)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(Model)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void GrowingScreen(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(lines) * 3);
    for (int i = 0; i < lines; ++i) bytes.insert(bytes.end(), {'x', '\r', '\n'});
    for (auto _ : state) {
        ov::terminal::TerminalDisplay display(80, 1);
        display.Screen().SetGrowLimit(lines + 1);
        for (size_t at = 0; at < bytes.size(); at += kBlock)
            display.DisplayBlock(bytes.data() + at,
                                 static_cast<int>(std::min(kBlock, bytes.size() - at)));
        display.Screen().TrimToUsedRows();
        benchmark::DoNotOptimize(display.Screen().Cells());
        if (display.Screen().RowCount() != lines) state.SkipWithError("rows were lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
    state.counters["line_feeds"] = lines;
}
BENCHMARK(GrowingScreen)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
