/*
 * Stress-tests both wrappers against one shared engine. Two capture threads loop over the same
 * speech buffers while the main thread starts and stops the wrapper twenty times. The template
 * accepts any wrapper with start, stop and appendBuffer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SpeechAudio.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/pocketsphinx/PocketSphinxAnalysis.h"
#include "linux/pocketsphinx/PocketSphinxRecognition.h"
#include "speech/SpeechAnalyzerWrapper.h"
#include "speech/SpeechRecognizerWrapper.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace ovara::testing;

namespace {

// Capture threads keep appending speech while the main thread starts and
// stops the back end; the decoder is shared by every task.
template <class Wrapper>
void raceAppendWithStartStop(RealtimeMainQueue& queue, Wrapper& wrapper) {
    auto buffers = captureBuffers(readRaw16k(kSpeechTestData + "/goforward.raw"), 48000, 4096, 0.5);
    std::atomic<bool> done{false};
    std::vector<std::thread> capture;
    // Each capture thread replays all the buffers until done is set, so appends keep overlapping
    // every start and stop.
    for (int t = 0; t < 2; ++t)
        capture.emplace_back([&] {
            while (!done)
                for (auto& b : buffers) wrapper.appendBuffer(b);
        });
    // Twenty cycles, each pumping the main queue for 20 ms between start and stop.
    for (int i = 0; i < 20; ++i) {
        wrapper.start("en-US", {"forward"}, true);
        queue.runFor(std::chrono::milliseconds(20));
        wrapper.stop();
    }
    // Stops the capture threads, then pumps 50 ms more so that callbacks already posted can run.
    done = true;
    for (auto& t : capture) t.join();
    queue.runFor(std::chrono::milliseconds(50));
}

TEST(PocketSphinxClassicThreaded, AppendRacesStartAndStop) {
    OVARA_REQUIRE_LIVE_SERVICES();
    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxEngine engine;
    pocketsphinx::PocketSphinxRecognitionServices services(engine);
    SpeechRecognizerWrapper wrapper(queue, services);
    std::atomic<int> texts{0};
    wrapper.onTranscript.set([&](const std::string&) { ++texts; });
    raceAppendWithStartStop(queue, wrapper);
    // Waits for queued decode jobs before the wrapper and engine are destroyed. The only check is
    // that the run ends; the interim count is just reported.
    engine.decodeQueue().drain();
    SUCCEED() << texts.load() << " interim texts";
}

TEST(PocketSphinxAnalyzerThreaded, AppendRacesStartAndStop) {
    OVARA_REQUIRE_LIVE_SERVICES();
    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxEngine engine;
    pocketsphinx::PocketSphinxAnalysisServices services(engine);
    InMemoryPreferencesStore preferences;
    pocketsphinx::PocketSphinxAssetInventory assets(engine.models(), preferences);
    resampling::SoxrAudioConverterFactory converters;
    SpeechAnalyzerWrapper wrapper(queue, services, assets, converters);
    raceAppendWithStartStop(queue, wrapper);
    engine.decodeQueue().drain();
}

}  // namespace
