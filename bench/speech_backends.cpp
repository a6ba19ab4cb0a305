// The two recognizer back ends on PocketSphinx, compared on the sets of
// bench/fetch-speech-sets: each set is played as one session, its
// recordings separated by short pauses, as 4096-frame buffers at 48 kHz.
// The classic back end ends a task at every final and starts the next one
// 0.15 s later, dropping what arrives in between; the analyzer streams.
// Printed per set and back end: word error rate of the finals, sentences with
// no final, the median delay from the end of a sentence to its final and
// from a word's end to the first text showing it.
//
// Time is the main queue's virtual clock: after every buffer the decoder is
// waited for and the clock moves on by the buffer's length, so the figures
// hold the back ends' own delays (the gap, the detector) and not how fast this
// machine decodes (bench/speech_accuracy.cpp measures that).
#include <cstdio>
#include <memory>

#include "SpeechSets.h"
#include "runtime/Executor.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;
using namespace ovara::bench;

namespace {

constexpr double kRate = 48000;
constexpr std::uint32_t kFrames = 4096;

struct Outcome {
    std::size_t errors = 0, words = 0, sentences = 0, unfinalised = 0;
    std::vector<double> endToFinal, wordToText;
};

Outcome play(pocketsphinx::PocketSphinxEngine& engine, const Set& set, bool analyzer, double pauseSeconds) {
    // One session: the recordings with a pause after each, and where their
    // speech and words end on the session's clock.
    std::vector<float> session;
    std::vector<TimedWord> words;
    std::vector<std::string> reference;
    for (const auto& r : set.recordings) {
        const double start = static_cast<double>(session.size()) / 16000;
        for (const auto& w : r.wordEnds) words.push_back({w.word, start + w.endSeconds});
        reference.insert(reference.end(), r.words.begin(), r.words.end());
        session.insert(session.end(), r.samples.begin(), r.samples.end());
        session.resize(session.size() + static_cast<std::size_t>(pauseSeconds * 16000), 0.0f);
    }
    const auto ends = testing::speechEnds(session, std::min(0.6, pauseSeconds * 0.8));
    const auto buffers = testing::captureBuffers(session, kRate, kFrames, 1.0);

    VirtualMainQueue queue;
    SpeechBackEnds backEnds(engine);
    InlineExecutor background;
    auto recognizer = backEnds.make(queue, analyzer, background);
    auto* analyzerWrapper = dynamic_cast<SpeechAnalyzerWrapper*>(recognizer.get());
    testing::WordShowing showing(words);
    std::vector<double> finals;
    std::vector<std::string> heard;
    auto now = [&] { return std::chrono::duration<double>(queue.now().time_since_epoch()).count(); };
    const double origin = now();
    recognizer->onTranscript.set([&](const std::string& t) { showing.text(t, false, now() - origin); });
    recognizer->onFinalTranscript.set([&](const std::string& t) {
        finals.push_back(now() - origin);
        showing.text(t, true, now() - origin);
        for (auto& w : testing::wordsOf(t)) heard.push_back(w);
    });
    recognizer->start("en-US", {}, true);
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            if (analyzerWrapper) analyzerWrapper->waitForProcessing();
            engine.decodeQueue().drain();
            queue.runUntilIdle();
        }
    };
    settle();
    const auto bufferTime = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(kFrames / kRate));
    for (const auto& buffer : buffers) {
        queue.advance(bufferTime);  // the buffer fills up
        recognizer->appendBuffer(buffer);
        settle();
    }
    recognizer->stop();
    settle();

    Outcome o;
    o.errors = editDistance(heard, reference);
    o.words = reference.size();
    for (const auto& l : testing::endOfSpeechLatencies(ends, finals)) {
        ++o.sentences;
        if (l)
            o.endToFinal.push_back(*l);
        else
            ++o.unfinalised;
    }
    o.wordToText = showing.latencies();
    return o;
}

}  // namespace

int main() {
    const auto loaded = modelAndSets();
    if (!loaded) return 1;
    const auto& sets = loaded->second;
    pocketsphinx::PocketSphinxEngine engine;
    std::printf("%-12s %-6s %-9s | %6s %10s %12s %12s\n", "set", "pause", "back end", "WER %", "no final", "end->final ms",
                "word->text ms");
    for (double pause : {1.0, 0.6}) {
        Outcome total[2];
        for (const auto& set : sets)
            for (int analyzer = 0; analyzer < 2; ++analyzer) {
                const Outcome o = play(engine, set, analyzer == 1, pause);
                std::printf("%-12s %5.1fs %-9s | %6.1f %4zu of %3zu %12.0f %12.0f\n", set.name.c_str(), pause,
                            analyzer ? "analyzer" : "classic", 100.0 * static_cast<double>(o.errors) / static_cast<double>(o.words),
                            o.unfinalised, o.sentences, 1000 * testing::median(o.endToFinal),
                            1000 * testing::median(o.wordToText));
                Outcome& t = total[analyzer];
                t.errors += o.errors;
                t.words += o.words;
                t.sentences += o.sentences;
                t.unfinalised += o.unfinalised;
                t.endToFinal.insert(t.endToFinal.end(), o.endToFinal.begin(), o.endToFinal.end());
                t.wordToText.insert(t.wordToText.end(), o.wordToText.begin(), o.wordToText.end());
            }
        for (int analyzer = 0; analyzer < 2; ++analyzer) {
            const Outcome& t = total[analyzer];
            std::printf("%-12s %5.1fs %-9s | %6.1f %4zu of %3zu %12.0f %12.0f\n", "[all]", pause,
                        analyzer ? "analyzer" : "classic", 100.0 * static_cast<double>(t.errors) / static_cast<double>(t.words),
                        t.unfinalised, t.sentences, 1000 * testing::median(t.endToFinal),
                        1000 * testing::median(t.wordToText));
        }
    }
    return 0;
}
