// Word latency through the whole app: from the last sample of a spoken word
// to the interim text holding that word in AppState's currentTranscript.
//
// The recording is fed as the microphone would deliver it: 48 kHz mono
// buffers of 4096 frames, each handed over when it is full, at real-time
// pace, into the real AudioRouter, SpeechRecognizerWrapper and PocketSphinx
// (only the capture engine is scripted). Where each word ends comes from a
// full offline decode of the same recording with the same model (its word
// segments, 10 ms frames, silence kept). A word counts as shown when a
// transcript first holds it, matched in order within its own utterance
// (testing::WordShowing): a final ends the utterance, so the words of one
// sentence are never credited to another. The time runs from the word's last
// sample at real-time pace, so the wait for a buffer to fill is included.
// Recordings: one librivox sentence, and three with pauses between them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "e2e/ShippedApp.h"
#include "linux/pocketsphinx/PocketSphinxModels.h"
#include "fakes/FakeAudioEngine.h"
#include "live_audio/PrivatePulseServer.h"
#include "live_speech/SpeechAudio.h"
#include "live_speech/WordTiming.h"
#include "runtime/RealtimeMainQueue.h"

using namespace ovara;

namespace {

constexpr double kRate = 48000;
constexpr std::uint32_t kFrames = 4096;

void BM_WordToInterimTranscript(benchmark::State& state) {
    const auto samples =
        state.range(0) == 0
            ? testing::readWav16k(testing::kSpeechTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0870.wav")
            : testing::sentencesWithPauses().samples;
    testing::PrivatePulseServer server;
    if (samples.empty() || !server.running()) {
        state.SkipWithError("needs pocketsphinx-testdata and PulseAudio");
        return;
    }
    RealtimeMainQueue queue;
    fakes::FakeAudioEngineFactory microphone;
    microphone.inputFormat = AudioFormat::monoFloat(kRate);
    testing::ShippedApp app(queue, server.server(), {}, &microphone);
    auto model = pocketsphinx::PocketSphinxModels().modelFor("en-US");
    if (!model) {
        state.SkipWithError("needs pocketsphinx-en-us");
        return;
    }
    const auto words = testing::offlineWordEnds(*model, samples);
    const auto buffers = testing::captureBuffers(samples, kRate, kFrames, 2.0);
    AppState& appState = app->appState();
    app->applicationDidFinishLaunching();
    appState.audioSource = AudioSource::mic;
    app->drainSpeechQueue();  // the model load is start-up's, not this measure's

    std::vector<double> latencies;
    std::size_t matched = 0;
    for (auto _ : state) {
        appState.startListening();
        if (!queue.runUntil([&] { return appState.isListening.peek(); }, std::chrono::seconds(10))) {
            state.SkipWithError(appState.errorMessage.peek().value_or("listening did not start").c_str());
            return;
        }
        const auto begin = Clock::now() + std::chrono::milliseconds(20);
        std::atomic<bool> stop{false};
        std::thread capture([&] {
            for (std::size_t i = 0; i < buffers.size() && !stop; ++i) {
                // A buffer is handed over once its last frame has been captured.
                std::this_thread::sleep_until(begin + std::chrono::duration_cast<Duration>(
                                                          std::chrono::duration<double>((i + 1) * kFrames / kRate)));
                microphone.deliver(buffers[i]);
            }
        });
        testing::WordShowing showing(words);
        std::string seen;
        bool seenFinal = false;
        const double total = static_cast<double>(buffers.size()) * kFrames / kRate;
        queue.runUntil(
            [&] {
                const std::string& text = appState.currentTranscript.peek();
                const bool isFinal = appState.currentTranscriptIsFinal.peek();
                if (text == seen && isFinal == seenFinal) return false;
                seen = text;
                seenFinal = isFinal;
                showing.text(text, isFinal, std::chrono::duration<double>(Clock::now() - begin).count());
                return false;
            },
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(total + 1.0)));
        stop = true;
        capture.join();
        for (double l : showing.latencies()) latencies.push_back(1000 * l);
        matched += showing.latencies().size();
        appState.stopListening();
        queue.runUntil([&] { return !appState.isListening.peek(); }, std::chrono::seconds(5));
    }
    state.counters["median_ms"] = testing::median(latencies);
    state.counters["words"] = static_cast<double>(words.size());
    state.counters["matched"] = static_cast<double>(matched) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WordToInterimTranscript)
    ->ArgName("sentences_with_pauses")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
