// Both recognizer back ends on PocketSphinx, on three sentences captured in
// real time as 4096-frame buffers at 48 kHz with a pause after each: the
// time from the end of each sentence's speech to its final text on the main
// queue, how many sentences got one, how many finals there were per sentence
// (how pause length maps to splits), the word error rate of the finals, and
// the median delay from a word played to the first text showing it. The
// classic back end restarts after every final with a 0.15 s gap; a short
// pause shows what that gap loses.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "SpeechSets.h"
#include "live_speech/SpeechAudio.h"
#include "live_speech/WordTiming.h"
#include "runtime/Executor.h"
#include "runtime/RealtimeMainQueue.h"

using namespace ovara;

namespace {

constexpr double kRate = 48000;
constexpr std::uint32_t kFrames = 4096;
const char* const kReference =
    "he was not an ill disposed young man unless to be rather cold hearted and rather selfish is to be ill disposed "
    "he might even have been made amiable himself";

// range(0): 0 classic, 1 analyzer; range(1): pause after each sentence, ms.
void BM_SentencesWithPauses(benchmark::State& state) {
    const bool analyzer = state.range(0) == 1;
    const auto recording = testing::sentencesWithPauses(static_cast<double>(state.range(1)) / 1000);
    pocketsphinx::PocketSphinxEngine engine;
    auto model = engine.models().modelFor("en-US");
    if (!model || recording.samples.empty()) {
        state.SkipWithError("needs pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }
    engine.load(*model);
    const auto buffers = testing::captureBuffers(recording.samples, kRate, kFrames, 1.0);
    const auto ends = testing::speechEnds(recording.samples);
    const auto wordEnds = testing::offlineWordEnds(*model, recording.samples);

    RealtimeMainQueue queue;
    bench::SpeechBackEnds backEnds(engine);
    BackgroundExecutor background{1};
    auto recognizer = backEnds.make(queue, analyzer, background);

    std::vector<double> sentenceLatencies, wordLatencies;
    std::size_t finalised = 0, errors = 0, referenceWords = 0, sentences = 0, finalCount = 0, spoken = 0;
    for (auto _ : state) {
        std::vector<double> finals;
        std::vector<std::string> heard;
        testing::WordShowing showing(wordEnds);
        const auto begin = Clock::now() + std::chrono::milliseconds(20);
        auto since = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
        recognizer->onTranscript.set([&](const std::string& text) { showing.text(text, false, since()); });
        recognizer->onFinalTranscript.set([&](const std::string& text) {
            finals.push_back(since());
            showing.text(text, true, since());
            for (auto& w : testing::wordsOf(text)) heard.push_back(w);
        });
        recognizer->start("en-US", {}, true);
        std::atomic<bool> stop{false};
        std::thread microphone([&] {
            for (std::size_t i = 0; i < buffers.size() && !stop; ++i) {
                // A buffer is handed over once its last frame has been captured.
                std::this_thread::sleep_until(begin + std::chrono::duration_cast<Duration>(
                                                          std::chrono::duration<double>((i + 1) * kFrames / kRate)));
                recognizer->appendBuffer(buffers[i]);
            }
        });
        const double total = static_cast<double>(buffers.size()) * kFrames / kRate;
        queue.runUntil([] { return false; }, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(total + 1.0)));
        stop = true;
        microphone.join();
        recognizer->stop();
        queue.runFor(std::chrono::milliseconds(50));
        for (const auto& latency : testing::endOfSpeechLatencies(ends, finals))
            if (latency) {
                sentenceLatencies.push_back(1000 * *latency);
                ++finalised;
            }
        sentences += ends.size();
        finalCount += finals.size();
        spoken += recording.ends.size();
        for (double l : showing.latencies()) wordLatencies.push_back(1000 * l);
        const auto reference = testing::wordsOf(kReference);
        errors += bench::editDistance(heard, reference);
        referenceWords += reference.size();
    }
    state.counters["end_to_final_ms"] = testing::median(sentenceLatencies);
    state.counters["sentences_finalised"] = static_cast<double>(finalised) / static_cast<double>(sentences);
    // Above 1 when pauses inside a sentence split it, below when a pause
    // between sentences does not.
    state.counters["finals_per_sentence"] = static_cast<double>(finalCount) / static_cast<double>(spoken);
    state.counters["wer_pct"] = 100.0 * static_cast<double>(errors) / static_cast<double>(referenceWords);
    state.counters["word_to_text_ms"] = testing::median(wordLatencies);
}
BENCHMARK(BM_SentencesWithPauses)
    ->ArgNames({"analyzer", "pause_ms"})
    ->ArgsProduct({{0, 1}, {1200, 700, 400}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
