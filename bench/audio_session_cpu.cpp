// CPU that a listening session with both sources costs this process while
// the default sink and the stand-in microphone carry silence, recognition
// excluded (a recognizer that only counts buffers). Runs against a private
// PulseAudio server of its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <memory>

#include "live_audio/LiveRoute.h"
#include "live_audio/PrivatePulseServer.h"
#include "runtime/RealtimeMainQueue.h"

using namespace ovara;
using namespace std::chrono_literals;

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_BothSourcesSessionOnSilence(benchmark::State& state) {
    testing::PrivatePulseServer server;
    if (!server.running()) {
        state.SkipWithError("no PulseAudio server could be started");
        return;
    }
    RealtimeMainQueue main;
    testing::LiveRoute route(server.server(), main);
    auto& router = route.router;
    auto& levels = route.levels;
    // Silence into both sinks, at the rate the server takes it.
    testing::ChildProcess toSystem({"pacat", "--server=" + server.server(), "--device=ovara_system", "--raw",
                                    "--format=s16le", "--rate=48000", "--channels=2", "/dev/zero"});
    testing::ChildProcess toMic({"pacat", "--server=" + server.server(), "--device=ovara_mic", "--raw",
                                 "--format=s16le", "--rate=48000", "--channels=2", "/dev/zero"});

    router.start(AudioSource::both, "en-US", {}, true);
    router.waitForSystemAudioStart();
    main.runFor(1s);  // settle
    const long levelsBefore = levels;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const auto wall0 = Clock::now();
        main.runFor(std::chrono::seconds(state.range(0)));
        const double cpu = processCpuSeconds() - cpu0;
        const double wall = toSeconds(Clock::now() - wall0);
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["levels_per_second"] = double(levels - levelsBefore) / wall;
    }
    router.stop();
    state.counters["buffers_to_recognizer"] = double(route.counter->buffers);
}
BENCHMARK(BM_BothSourcesSessionOnSilence)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
