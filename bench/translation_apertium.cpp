// Apertium latency: a warm session against a fresh `apertium` process, and
// the first sentence of a new session.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "linux/apertium/ApertiumProcess.h"
#include "linux/apertium/ApertiumTranslationServices.h"

namespace {

using namespace ovara;
using namespace ovara::apertium;
using Clock = std::chrono::steady_clock;

const std::string kSentence = "We are going to the beach today because the weather is nice.";  // 12 words

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void reportMedian(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
}

void translateOrFail(benchmark::State& state, ApertiumSession& session) {
    auto outcome = session.translateAndWait(kSentence);
    if (auto* error = std::get_if<Error>(&outcome)) state.SkipWithError(error->localizedDescription.c_str());
}

void warmSession(benchmark::State& state, const char* target) {
    ApertiumTranslationServices services;
    auto session = services.makeApertiumSession({"en", target, std::nullopt});
    translateOrFail(state, *session);
    std::vector<double> samples;
    for (auto _ : state) {
        auto start = Clock::now();
        translateOrFail(state, *session);
        samples.push_back(milliseconds(Clock::now() - start));
    }
    reportMedian(state, samples);
}

void BM_WarmSessionDirect(benchmark::State& state) { warmSession(state, "es"); }
void BM_WarmSessionPivot(benchmark::State& state) { warmSession(state, "pt-BR"); }

// What a naive integration pays: one `apertium eng-spa` process per sentence.
void BM_FreshApertiumProcess(benchmark::State& state) {
    std::vector<double> samples;
    for (auto _ : state) {
        auto start = Clock::now();
        SpawnedChain chain = spawnChain({{"apertium", "eng-spa"}});
        std::string input = kSentence + "\n";
        if (::send(chain.input.get(), input.data(), input.size(), MSG_NOSIGNAL) < 0) state.SkipWithError("send failed");
        ::shutdown(chain.input.get(), SHUT_WR);
        std::string output;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(chain.output.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        chain.processes.front().wait();
        samples.push_back(milliseconds(Clock::now() - start));
        benchmark::DoNotOptimize(output);
    }
    reportMedian(state, samples);
}

// Times `step` once per iteration on a new en -> target session, from the
// session's creation or from after `setUp`.
template <class SetUp, class Step>
void perNewSession(benchmark::State& state, const char* target, bool fromCreation, SetUp setUp, Step step) {
    ApertiumTranslationServices services;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = Clock::now();
        auto session = services.makeApertiumSession({"en", target, std::nullopt});
        setUp(*session);
        state.ResumeTiming();
        if (!fromCreation) start = Clock::now();
        step(session);
        samples.push_back(milliseconds(Clock::now() - start));
    }
    reportMedian(state, samples);
}

// From the creation of a session (which warms itself up) to the first caption.
void BM_FirstSentenceOfNewSession(benchmark::State& state) {
    perNewSession(state, "es", true, [](ApertiumSession&) {},
                  [&](std::shared_ptr<ApertiumSession>& s) { translateOrFail(state, *s); });
}

// The first sentence once the warm-up has finished, as when the speaker
// starts a moment after the session came.
void BM_FirstSentenceAfterWarmUp(benchmark::State& state) {
    perNewSession(state, "es", false, [](ApertiumSession& s) { (void)s.processIds(); /* queued after the warm-up */ },
                  [&](std::shared_ptr<ApertiumSession>& s) { translateOrFail(state, *s); });
}

// What the main thread pays to drop a session that is still warming up (a
// language change right after another).
void BM_DropSessionDuringWarmUp(benchmark::State& state) {
    perNewSession(state, "pt-BR", false, [](ApertiumSession&) {}, [](std::shared_ptr<ApertiumSession>& s) { s.reset(); });
}

}  // namespace

BENCHMARK(BM_DropSessionDuringWarmUp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WarmSessionDirect)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_WarmSessionPivot)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FreshApertiumProcess)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstSentenceOfNewSession)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstSentenceAfterWarmUp)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
