// What the display pays per drawn character, and what opening the list costs on a full
// ring.
#include <benchmark/benchmark.h>

#include <memory>

#include "terminal/scrollback.h"

namespace {

using ov::terminal::ScrollBack;

void BM_ScrollBackAppend(benchmark::State& state) {
    auto sb = std::make_unique<ScrollBack>();
    const char text[] = "The quick brown fox jumps over the lazy dog.\r\n";
    for (auto _ : state) {
        // Stops at the terminating NUL, so one iteration appends 46 characters, the same number
        // that sizeof text - 1 gives the items counter.
        for (const char* p = text; *p; ++p) sb->Append(static_cast<uint8_t>(*p));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (sizeof text - 1));
}
BENCHMARK(BM_ScrollBackAppend);

void BM_ScrollBackLinesFullRing(benchmark::State& state) {
    auto sb = std::make_unique<ScrollBack>();
    const int lineLength = static_cast<int>(state.range(0));
    // Goes 1,000 bytes past the ring's size so that it has wrapped before timing starts. With an
    // argument of 79, every 80th byte is a line feed (i = 79, 159, ...); with 0, every byte is
    // one.
    for (size_t i = 0; i < ScrollBack::kSize + 1000; ++i)
        sb->Append(i % (lineLength + 1) == static_cast<size_t>(lineLength) ? '\n' : 'x');
    size_t lines = 0;
    for (auto _ : state) {
        auto walk = sb->Lines();
        lines = walk.size();
        benchmark::DoNotOptimize(walk.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(state.iterations() * ScrollBack::kSize);
}
BENCHMARK(BM_ScrollBackLinesFullRing)->Arg(0)->Arg(79)->Arg(4000);

}  // namespace

BENCHMARK_MAIN();
