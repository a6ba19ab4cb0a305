// Main thread. Cost of the text rules every recognised text goes through:
// trimming and the usable-text rule per transcript, canonical comparison per
// interim text. A transcript arrives a few times a second; target: under
// 20 microseconds per transcript (about 5 measured, most of it opening ICU's
// break iterator), so intake never shows up in a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "app/AppStateText.h"

namespace {

using namespace ovara;

// A typical interim transcript, with a trailing newline and accented letters.
const std::string kTranscript =
    "  la reuni\xC3\xB3n de ma\xC3\xB1" "ana empieza a las nueve y media en la sala grande del segundo piso\n";

void BM_TrimAndCheckUsable(benchmark::State& state) {
    for (auto _ : state) {
        std::string cleaned = transcript_text::trimmed(kTranscript);
        benchmark::DoNotOptimize(transcript_text::isUsable(cleaned));
    }
}
BENCHMARK(BM_TrimAndCheckUsable);

// Full count of a long text: the cost per cluster.
void BM_GraphemeCountLong(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += kTranscript;
    for (auto _ : state) benchmark::DoNotOptimize(transcript_text::graphemeCount(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GraphemeCountLong);

// The same interim text in composed and decomposed form: both are normalised.
void BM_CanonicallyEqualDiffering(benchmark::State& state) {
    const std::string composed = kTranscript;
    std::string decomposed = kTranscript;
    decomposed.replace(decomposed.find("\xC3\xB3"), 2, "o\xCC\x81");
    for (auto _ : state) benchmark::DoNotOptimize(transcript_text::canonicallyEqual(composed, decomposed));
}
BENCHMARK(BM_CanonicallyEqualDiffering);

}  // namespace

BENCHMARK_MAIN();
