// Real-time factor and word error rate of Ovara's PocketSphinx listener on
// the librivox recordings of pocketsphinx-testdata, for the default decoder
// settings, the ones Ovara uses (PocketSphinxEngine::defaultTuning) and single
// changes to them, with and without interim hypotheses. The wider comparison
// on held-out speech is bench/speech_accuracy.cpp.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SpeechSets.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "linux/pocketsphinx/PocketSphinxListener.h"

using namespace ovara;

namespace {

// Each recording is a WAV file in this directory named by the id at the end of its line in the
// "transcription" file there.
const std::string kLibrivox = "/usr/share/pocketsphinx/test/data/librivox/";

struct Recording {
    std::vector<std::int16_t> samples;
    std::vector<std::string> words;
};

// Splits on whitespace and drops the "<s>" and "</s>" sentence markers, so hypotheses and
// references are compared word for word.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        if (w != "<s>" && w != "</s>") out.push_back(w);
    return out;
}

std::vector<Recording> recordings() {
    std::vector<Recording> result;
    std::ifstream transcription(kLibrivox + "transcription");
    std::string line;
    while (std::getline(transcription, line)) {
        // The id is whatever lies between the last '(' and the last ')' of the line, and
        // everything before that '(' is the reference text; lines without both brackets are
        // skipped.
        auto open = line.rfind('(');
        auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string id = line.substr(open + 1, close - open - 1);
        const auto samples = testing::readWav16k(kLibrivox + id + ".wav");
        std::vector<std::int16_t> pcm(samples.size());
        // Scales the float samples to 16-bit PCM for the listener, for example 0.5 becomes 16384.
        for (std::size_t i = 0; i < samples.size(); ++i) pcm[i] = static_cast<std::int16_t>(samples[i] * 32768.0f);
        result.push_back({pcm, words(line.substr(0, open))});
    }
    return result;
}

// A static map, so every caller shares one table and benchmarks are registered in name order; an
// empty argument list leaves the decoder at its defaults.
const std::map<std::string, std::vector<std::string>>& settings() {
    static const std::map<std::string, std::vector<std::string>> table = {
        {"default", {}},
        {"ovara", pocketsphinx::PocketSphinxEngine::defaultTuning()},
        {"one_pass_capped", {"-fwdflat", "no", "-bestpath", "no", "-maxhmmpf", "3000", "-maxwpf", "10"}},
        {"no_fwdflat", {"-fwdflat", "no", "-bestpath", "no"}},
        {"maxhmmpf3000", {"-maxhmmpf", "3000", "-maxwpf", "10"}},
        {"topn2", {"-topn", "2"}},
        {"pl_window10", {"-pl_window", "10"}},
    };
    return table;
}

// Decodes every recording the way the recognizer does: 85 ms chunks (a
// 4096-frame buffer at 48 kHz), voice-activity detection cutting utterances,
// with or without an interim hypothesis after every chunk of speech.
void BM_PocketSphinxLibrivox(benchmark::State& state, const std::string& name, bool interim) {
    // Loaded once per process and shared by all registered benchmarks.
    static const auto data = recordings();
    pocketsphinx::PocketSphinxEngine engine(pocketsphinx::PocketSphinxModels(), settings().at(name));
    auto model = engine.models().modelFor("en-US");
    if (!model || data.empty()) {
        state.SkipWithError("needs pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }
    double decodeSeconds = 0, audioSeconds = 0;
    std::size_t errors = 0, referenceWords = 0;
    for (auto _ : state) {
        // Errors restart each pass, so the WER reflects the last pass; decode and audio seconds
        // keep adding up, which leaves their ratio unchanged.
        errors = referenceWords = 0;
        for (const auto& r : data) {
            std::vector<std::string> heard;
            auto keep = [&](const std::string& text) {
                for (auto& w : words(text)) heard.push_back(w);
            };
            const auto begin = std::chrono::steady_clock::now();
            // The decode runs on the engine's decode queue, and drain waits for it, so the
            // measured time includes the hand-off to that queue.
            engine.decodeQueue().execute([&] {
                pocketsphinx::PocketSphinxListener listener(engine, *model, {interim, 0},
                                              {[](const std::string& text) { benchmark::DoNotOptimize(text.data()); }, keep,
                                               nullptr});
                listener.begin({});
                // 1365 samples at 16 kHz is about 85 ms, the same as 4096 frames at 48 kHz; the
                // last chunk is the remainder, e.g. 5000 samples feed as 1365, 1365, 1365 and 905.
                for (std::size_t at = 0; at < r.samples.size(); at += 1365)
                    listener.feed(r.samples.data() + at, std::min<std::size_t>(1365, r.samples.size() - at));
                listener.finish();
            });
            engine.decodeQueue().drain();
            decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            audioSeconds += static_cast<double>(r.samples.size()) / 16000.0;
            errors += bench::editDistance(heard, r.words);
            referenceWords += r.words.size();
        }
    }
    // Below 1 means decoding ran faster than the audio plays.
    state.counters["rtf"] = decodeSeconds / audioSeconds;
    // Word-level edit distance over all reference words, as a percentage.
    state.counters["wer_pct"] = 100.0 * static_cast<double>(errors) / static_cast<double>(referenceWords);
}

}  // namespace

int main(int argc, char** argv) {
    // Seven settings times two modes gives fourteen benchmarks, such as
    // "BM_PocketSphinxLibrivox/topn2/interim", registered before Initialize so a filter on the
    // command line can select them.
    for (const auto& [name, args] : settings())
        for (bool interim : {false, true})
            benchmark::RegisterBenchmark(
                ("BM_PocketSphinxLibrivox/" + name + (interim ? "/interim" : "/final_only")).c_str(),
                BM_PocketSphinxLibrivox, name, interim)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
