// The cost of the largest document the editor takes: decoding, encoding, searching,
// and loading it into a real edit control (offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "editor/document_file.h"
#include "editor/text_codec.h"
#include "editor/text_search.h"
#include "editor/ui/edit_child.h"

namespace {

using namespace ov::editor;

// A BBS-style text of `size` bytes: 8-bit box characters, CR LF lines of 60 columns.
std::string SampleText(size_t size, bool eightBit) {
    // Both samples are shorter than 58 characters, so the padding below lengthens them and cuts
    // nothing off.
    std::string line = eightBit ? "\xba Files: \xb0\xb1\xb2 upload ratio 1:4, 512 KB per day \xba"
                                : "Files: upload ratio 1:4, 512 KB per day, mail on node 12";
    line.resize(58, '.');
    line += "\r\n";
    std::string out;
    while (out.size() + line.size() <= size) out += line;
    // Whole lines seldom fill the size exactly, so the rest becomes x: 32,768 bytes take 546 lines
    // (32,760 bytes) and 8 x.
    out.resize(size, 'x');
    return out;
}

void BM_Decode(benchmark::State& state) {
    const std::string text = SampleText(kMaxDocumentBytes, state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Arg 0 runs the plain ASCII text, Arg 1 the one with box characters.
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
    const std::string text = SampleText(kMaxDocumentBytes, state.range(0) != 0);
    // Decoded once before the loop, so the figure holds encoding alone.
    const DecodedText decoded = DecodeText(text);
    for (auto _ : state) benchmark::DoNotOptimize(EncodeText(decoded.lines, decoded.encoding));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SearchMiss(benchmark::State& state) {
    // Each position but the last few matches three letters of the needle and fails on the fourth,
    // so the search runs to the end of the text and finds nothing.
    std::u16string text(kMaxDocumentBytes, u'a');
    SearchRequest q;
    q.needle = u"aaab";
    for (auto _ : state) benchmark::DoNotOptimize(FindInText(text, q));
}
BENCHMARK(BM_SearchMiss)->Unit(benchmark::kMillisecond);

void BM_LoadIntoEditControl(benchmark::State& state) {
    // Qt reads the platform name while QApplication is constructed, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must outlive it. The benchmark
    // function is entered again for each size while a process may hold one application object; the
    // statics serve every entry.
    static int argc = 1;
    static char arg0[] = "editor_document_bench";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    const std::string text = SampleText(static_cast<size_t>(state.range(0)), true);
    for (auto _ : state) {
        // A new control each round: its construction and destruction are part of the time.
        ov::editor::ui::EditChild child;
        child.SetDocumentBytes(text);
        benchmark::DoNotOptimize(child.DocumentBytes());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadIntoEditControl)
    ->Arg(32 << 10)
    ->Arg(1 << 20)
    ->Arg(kMaxDocumentBytes)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
