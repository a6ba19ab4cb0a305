// Start-up: from building the real services and the AppDelegate to the end
// of applicationDidFinishLaunching(), on the classic recognizer back end with
// PulseAudio (a private server), PocketSphinx and Apertium. Goal: 150 ms.
// BM_LinuxApplicationLaunch builds the shipped composition root (Qt main
// queue, settings file, X11 hotkeys, curl analytics) as main() does; it needs
// the display and PulseAudio server that scripts/test-services starts.
// The PocketSphinx decoder (about half a second) must load on its own queue,
// not inside this path; "decoder_ready_ms" shows when it is ready.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "main/LinuxApplication.h"
#include "e2e/ShippedApp.h"
#include "live_audio/PrivatePulseServer.h"
#include "runtime/RealtimeMainQueue.h"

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
        auto app = std::make_unique<testing::ShippedApp>(queue, server.server());
        (*app)->applicationDidFinishLaunching();
        const auto launched = Clock::now();
        state.SetIterationTime(Seconds(launched - begin).count());
        launchMs += std::chrono::duration<double, std::milli>(launched - begin).count();

        (*app)->drainSpeechQueue();
        readyMs += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        app.reset();
        queue.runFor(std::chrono::milliseconds(0));
    }
    state.counters["launch_ms"] = launchMs / static_cast<double>(state.iterations());
    state.counters["decoder_ready_ms"] = readyMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LaunchToDidFinishLaunching)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LinuxApplicationLaunch(benchmark::State& state) {
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
        state.SkipWithError("needs scripts/test-services (DISPLAY, PULSE_SERVER)");
        return;
    }
    double launchMs = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto app = std::make_unique<LinuxApplication>();
        app->applicationDidFinishLaunching();
        const auto launched = Clock::now();
        state.SetIterationTime(Seconds(launched - begin).count());
        launchMs += std::chrono::duration<double, std::milli>(launched - begin).count();
        app.reset();
        QCoreApplication::processEvents();
    }
    state.counters["launch_ms"] = launchMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LinuxApplicationLaunch)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Settings and models of this run only, never the user's.
    std::string pattern = (std::filesystem::temp_directory_path() / "ovara-bench-XXXXXX").string();
    const std::string home = mkdtemp(pattern.data()) ? pattern : std::string();
    if (!home.empty()) {
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    }
    int result = 1;
    {
        std::unique_ptr<QApplication> qt;
        if (std::getenv("DISPLAY")) qt = std::make_unique<QApplication>(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        result = 0;
    }
    std::error_code ignored;
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
    return result;
}
