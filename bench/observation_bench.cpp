// Main thread. Costs of view bindings: arming a tracking scope, and a burst of
// writes that must end in one render. A caption view re-arms on every change,
// and level meters write about 30 times a second, so both must stay far below
// a frame.
// Targets, in CPU time: arm and fire under 1 µs; a 100-write burst under
// 20 µs, ending in exactly one render (checked: the run fails otherwise).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/Observable.h"
#include "runtime/RenderBinding.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;

static void BM_TrackingScopeArmAndFire(benchmark::State& state) {
    Observable<int> level{0};
    Observable<std::string> text{"caption"};
    Observable<bool> visible{true};
    long fired = 0;
    int v = 0;
    for (auto _ : state) {
        auto scope = withObservationTracking(
            [&] {
                benchmark::DoNotOptimize(level.get());
                benchmark::DoNotOptimize(text.get());
                benchmark::DoNotOptimize(visible.get());
            },
            [&] { ++fired; });
        level.set(++v);
    }
    if (fired != state.iterations()) state.SkipWithError("a scope did not fire exactly once");
}
BENCHMARK(BM_TrackingScopeArmAndFire);

static void BM_RenderBindingBurstOfHundredWrites(benchmark::State& state) {
    VirtualMainQueue queue;
    Observable<double> amplitude{0};
    long renders = 0;
    RenderBinding meter(queue, [&] {
        ++renders;
        benchmark::DoNotOptimize(amplitude.get());
    });
    double a = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) amplitude.set(a += 0.001);
        queue.runUntilIdle();
    }
    if (renders - 1 != state.iterations()) state.SkipWithError("a burst did not end in exactly one render");
    state.counters["renders_per_burst"] = static_cast<double>(renders - 1) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderBindingBurstOfHundredWrites);

static void BM_WriteWithTenObservers(benchmark::State& state) {
    Observable<int> field{0};
    long calls = 0;
    std::vector<Subscription> subs;
    for (int i = 0; i < 10; ++i) subs.push_back(field.observe([&] { ++calls; }));
    int v = 0;
    for (auto _ : state) field.set(++v);
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_WriteWithTenObservers);

BENCHMARK_MAIN();
