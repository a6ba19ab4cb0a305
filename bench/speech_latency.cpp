// Time from the end of speech to the final text on the main queue, through
// the classic back end on PocketSphinx, with goforward.raw captured in real
// time as 4096-frame buffers at 48 kHz.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "live_speech/SpeechAudio.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/pocketsphinx/PocketSphinxRecognition.h"
#include "speech/SpeechRecognizerWrapper.h"

using namespace ovara;

namespace {

constexpr double kRate = 48000;
constexpr std::uint32_t kFrames = 4096;

// The end of the last 10 ms window louder than a tenth of the loudest one.
std::size_t speechEnd(const std::vector<float>& samples) {
    const std::size_t window = 160;
    std::vector<double> rms;
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i) sum += samples[i] * samples[i];
        rms.push_back(std::sqrt(sum / window));
    }
    const double loudest = *std::max_element(rms.begin(), rms.end());
    std::size_t last = 0;
    for (std::size_t w = 0; w < rms.size(); ++w)
        if (rms[w] > loudest / 10) last = w;
    return (last + 1) * window;
}

struct Capture {
    std::vector<PcmBufferPtr> buffers;
    std::size_t endBuffer = 0;      // buffer holding the end of speech
    std::uint32_t framesAfterEnd = 0;  // frames of that buffer after it
};

Capture prepare() {
    const auto speech = testing::readRaw16k(testing::kSpeechTestData + "/goforward.raw");
    Capture capture;
    capture.buffers = testing::captureBuffers(speech, kRate, kFrames, 2.0);
    const std::size_t end48k = speechEnd(speech) * 3;
    capture.endBuffer = end48k / kFrames;
    capture.framesAfterEnd = kFrames - static_cast<std::uint32_t>(end48k % kFrames);
    return capture;
}

void BM_EndOfSpeechToFinalText(benchmark::State& state) {
    static const Capture capture = prepare();
    auto tuning = pocketsphinx::PocketSphinxEngine::defaultTuning();
    if (state.range(0) > 0) tuning.insert(tuning.end(), {"-vad_postspeech", std::to_string(state.range(0))});
    pocketsphinx::PocketSphinxEngine engine(pocketsphinx::PocketSphinxModels(), tuning);
    auto model = engine.models().modelFor("en-US");
    if (!model) {
        state.SkipWithError("needs pocketsphinx-en-us");
        return;
    }
    engine.load(*model);
    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxRecognitionServices services(engine);
    SpeechRecognizerWrapper wrapper(queue, services);
    const auto bufferTime = std::chrono::duration<double>(kFrames / kRate);
    double totalMs = 0;
    int finals = 0;
    for (auto _ : state) {
        std::optional<Clock::time_point> finalAt;
        wrapper.onFinalTranscript.set([&](const std::string&) {
            if (!finalAt) finalAt = Clock::now();
        });
        wrapper.start("en-US", {}, true);
        Clock::time_point speechEndedAt{};
        std::atomic<bool> stop{false};
        std::thread microphone([&] {
            auto next = Clock::now();
            for (std::size_t i = 0; i < capture.buffers.size() && !stop; ++i) {
                next += std::chrono::duration_cast<Duration>(bufferTime);
                std::this_thread::sleep_until(next);  // the capture delivers a full buffer
                if (i == capture.endBuffer)
                    speechEndedAt = next - std::chrono::duration_cast<Duration>(
                                               std::chrono::duration<double>(capture.framesAfterEnd / kRate));
                wrapper.appendBuffer(capture.buffers[i]);
            }
        });
        queue.runUntil([&] { return finalAt.has_value(); }, std::chrono::seconds(15));
        stop = true;
        microphone.join();
        wrapper.stop();
        queue.runFor(std::chrono::milliseconds(50));
        if (finalAt) {
            totalMs += std::chrono::duration<double, std::milli>(*finalAt - speechEndedAt).count();
            ++finals;
        }
    }
    state.counters["latency_ms"] = finals ? totalMs / finals : -1;
    state.counters["finals"] = finals;
}
BENCHMARK(BM_EndOfSpeechToFinalText)
    ->ArgName("vad_postspeech")
    ->Arg(0)  // the decoder's default, 50 frames
    ->Arg(30)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
