// The translation queue's own cost per interim text, on fakes: the common
// throttled case, and a text that passes and runs a (scripted) translation.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "fakes/FakeAudioRouting.h"
#include "fakes/FakeSessionServices.h"
#include "fakes/FakeTranslation.h"
#include "runtime/VirtualMainQueue.h"

namespace {

using namespace ovara;

struct Setup {
    VirtualMainQueue queue;
    InMemoryPreferencesStore preferences;
    EnglishLocalizer localizer;
    fakes::FakeTranslationServices services;
    FixedSystemInfo systemInfo;
    fakes::FakeSessionServices session;
    std::unique_ptr<AppState> state;

    Setup() {
        state = std::make_unique<AppState>(session.environment(queue, preferences, localizer, services, systemInfo,
                                                                       std::make_unique<fakes::FakeAudioRouting>()));
        TranslationSessionConfiguration config{"en", "pt-BR", std::nullopt};
        auto session = services.makeFakeSession(config);
        session->autoReply = [](const std::string& text) { return TranslationOutcome(text); };
        state->onTranslationSessionReady(session, config);
    }
};

// Interim texts that grow by one word: the throttle drops most of them.
void BM_InterimTextThrottled(benchmark::State& state) {
    Setup s;
    std::vector<std::string> texts;
    std::string text = "so";
    for (int i = 0; i < 64; ++i) texts.push_back(text += " word");
    s.state->handleInterimTranscript(texts.back());  // a long text was submitted just now
    std::size_t i = 0;
    for (auto _ : state) {
        // Same or one more word than the last submitted text: dropped.
        s.state->translateSegment(texts[texts.size() - 2 + (i++ & 1)], false);
    }
}

// Interim texts that each pass (revisions with fewer words) and run through
// the scripted session to the caption.
void BM_InterimTextTranslated(benchmark::State& state) {
    Setup s;
    const std::vector<std::string> texts = {"one two three four five six", "one two three four five",
                                            "one two three four", "one two three"};
    std::size_t i = 0;
    for (auto _ : state) {
        s.state->stopListening();  // resets the throttle so every text passes
        s.state->translateSegment(texts[i++ & 3], false);
        s.queue.runUntilIdle();
    }
    benchmark::DoNotOptimize(s.state->currentTranslation.peek());
}

}  // namespace

BENCHMARK(BM_InterimTextThrottled);
BENCHMARK(BM_InterimTextTranslated);

BENCHMARK_MAIN();
