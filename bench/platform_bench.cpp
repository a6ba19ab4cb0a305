// Baselines for the runtime primitives: the main queue and observable writes.
#include <benchmark/benchmark.h>

#include "runtime/Observable.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;

// Each iteration posts a million closures, each adding its index to a shared sum, to a fresh queue
// and then drains them, so the timing includes the queue's own setup.
static void BM_MainQueuePostAndRunMillion(benchmark::State& state) {
    for (auto _ : state) {
        VirtualMainQueue queue;
        long sum = 0;
        for (int i = 0; i < 1'000'000; ++i) queue.post([&sum, i] { sum += i; });
        queue.runUntilIdle();
        benchmark::DoNotOptimize(sum);
    }
    // Reported as tasks per second: a million tasks per iteration.
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_MainQueuePostAndRunMillion)->Unit(benchmark::kMillisecond);

static void BM_ObservableWriteOneObserver(benchmark::State& state) {
    Observable<int> field{0};
    long calls = 0;
    auto sub = field.observe([&] { ++calls; });
    int v = 0;
    for (auto _ : state) field.set(++v);
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_ObservableWriteOneObserver);

static void BM_ObservableEqualWrite(benchmark::State& state) {
    Observable<int> field{0};
    auto sub = field.observe([] {});
    // Every write stores 0, the value the field already holds, so this times a write that leaves
    // the value unchanged while one empty observer is attached.
    for (auto _ : state) field.set(0);
}
BENCHMARK(BM_ObservableEqualWrite);

BENCHMARK_MAIN();
