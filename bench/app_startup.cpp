// Start-up: from building the real services and the AppDelegate to the end
// of applicationDidFinishLaunching(), on the classic recognizer back end with
// PulseAudio (a private server), PocketSphinx and Apertium. Goal: 150 ms.
// The PocketSphinx decoder (about half a second) must load on its own queue,
// not inside this path; "decoder_ready_ms" shows when it is ready.
#include <benchmark/benchmark.h>

#include <chrono>

#include "e2e/RealApp.h"
#include "live_audio/PrivatePulseServer.h"
#include "platform/RealtimeMainQueue.h"

using namespace ovara;

namespace {

using Seconds = std::chrono::duration<double>;

void BM_LaunchToDidFinishLaunching(benchmark::State& state) {
    testing::PrivatePulseServer server;
    if (!server.running()) {
        state.SkipWithError("PulseAudio did not start");
        return;
    }
    RealtimeMainQueue queue;
    double launchMs = 0;
    double readyMs = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto app = std::make_unique<testing::RealApp>(queue, server.server());
        app->makeDelegate().applicationDidFinishLaunching();
        const auto launched = Clock::now();
        state.SetIterationTime(Seconds(launched - begin).count());
        launchMs += std::chrono::duration<double, std::milli>(launched - begin).count();

        app->waitForSpeechEngine();
        readyMs += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        app.reset();
        queue.runFor(std::chrono::milliseconds(0));
    }
    state.counters["launch_ms"] = launchMs / static_cast<double>(state.iterations());
    state.counters["decoder_ready_ms"] = readyMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LaunchToDidFinishLaunching)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
