// How fast the EMSI reader and the answering handshake run over ifcico's recorded
// bytes (the shared corpus), one byte at a time as a serial line delivers them.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/shared_corpus.h"
#include "emsi/emsi_handshake.h"

namespace {

using namespace ov::emsi;

std::string Recording(const char* name) {
    auto path = ov::test::SharedPath(std::string("corpus/fidonet/emsi/") + name);
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty string, which both benchmarks take as a missing
    // corpus and skip.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_ReadPackets(benchmark::State& state) {
    const std::string bytes = Recording("ifcico_answerer_output.bin");
    if (bytes.empty())
        return state.SkipWithError(ov::test::SharedMissing("corpus/fidonet/emsi").c_str());
    for (auto _ : state) {
        // The reader carries state from byte to byte, so each round starts with a new one.
        EmsiReader reader;
        std::string show;
        int packets = 0;
        // Feed returns a value when a byte completes a packet; has_value() adds 1 then and 0 for
        // the bytes between.
        for (char c : bytes) packets += reader.Feed(static_cast<uint8_t>(c), show).has_value();
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadPackets);

void BM_AnswerIfcicoCall(benchmark::State& state) {
    const std::string bytes = Recording("ifcico_caller_output.bin");
    if (bytes.empty())
        return state.SkipWithError(ov::test::SharedMissing("corpus/fidonet/emsi").c_str());
    const OurEmsiData ours{.address = "2:270/17", .systemName = "Bench"};
    for (auto _ : state) {
        EmsiAnswer answer(ours);
        EmsiOutput out;
        // Start comes before the first received byte; what the answerer sends collects in the same
        // output throughout the call.
        answer.Start(0, out);
        for (char c : bytes) {
            auto byte = static_cast<uint8_t>(c);
            answer.Receive({&byte, 1}, 0, out);
        }
        // Checked in every round, so a handshake that breaks off early is reported as an error and
        // not as a fast call.
        if (answer.Result() != HandshakeResult::Session) return state.SkipWithError("no session");
        benchmark::DoNotOptimize(out.send.data());
    }
    // One item is one whole call, so the rate reads as handshakes per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AnswerIfcicoCall);

}  // namespace

BENCHMARK_MAIN();
