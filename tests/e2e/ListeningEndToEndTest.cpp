// Main thread. A whole listening session on the shipped composition root:
// system audio captured from a private PulseAudio server, recognised by
// PocketSphinx, translated by Apertium with the session the hand-over obtains.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <set>
#include <sstream>
#include <string>

#include "e2e/ShippedApp.h"
#include "live_audio/PrivatePulseServer.h"
#include "live_speech/SpeechAudio.h"
#include "runtime/RealtimeMainQueue.h"
#include "support/LiveServices.h"

namespace ovara {
namespace {

using namespace std::chrono_literals;

constexpr auto kSpeechWait = 60s;
// The clearest of the recordings: "he was not an ill disposed young man".
const std::string kRecording = "sense_and_sensibility_01_austen_64kb-0880";

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(testing::lowercase(text));
    for (std::string w; in >> w;) found.push_back(w);
    return found;
}

// The words the recording's transcription holds, without the <s> markers.
std::set<std::string> transcriptionWords(const std::string& recording) {
    std::ifstream in(testing::kSpeechTestData + "/librivox/transcription");
    for (std::string line; std::getline(in, line);) {
        if (line.find("(" + recording + ")") == std::string::npos) continue;
        std::set<std::string> found;
        for (const auto& w : words(line))
            if (w.front() != '<' && w.front() != '(') found.insert(w);
        return found;
    }
    return {};
}

std::size_t wordsOf(const std::string& text, const std::set<std::string>& expected) {
    auto heard = words(text);
    return static_cast<std::size_t>(std::count_if(heard.begin(), heard.end(), [&](const std::string& w) {
        return expected.contains(w);
    }));
}

bool looksSpanish(const std::string& text) {
    static const std::set<std::string> functionWords{"el", "la",  "los", "las", "un", "una", "de",  "del", "que",
                                                     "y",  "en",  "no",  "era", "es", "su",  "por", "para", "con",
                                                     "él", "mal", "joven", "hombre", "hubo", "había"};
    auto heard = words(text);
    return std::any_of(heard.begin(), heard.end(), [](const std::string& w) { return functionWords.contains(w); });
}

TEST(ListeningEndToEndThreaded, SystemAudioIsRecognisedTranslatedAndResetOnStop) {
    OVARA_REQUIRE_LIVE_SERVICES();
    const auto expected = transcriptionWords(kRecording);
    ASSERT_FALSE(expected.empty()) << "pocketsphinx-testdata's librivox transcription is missing";
    testing::PrivatePulseServer server;
    ASSERT_TRUE(server.running());
    RealtimeMainQueue queue;
    testing::ShippedApp app(queue, server.server(), {{kLanguageFromKey, "en"}, {kLanguageToKey, "es"}});
    AppState& state = app->appState();
    ASSERT_EQ(state.languagePair.peek(), (LanguagePair{SupportedLanguage::english, SupportedLanguage::spanish}));

    app->applicationDidFinishLaunching();
    state.audioSource = AudioSource::system;
    state.startListening();
    ASSERT_TRUE(queue.runUntil([&] { return state.isListening.peek() || state.errorMessage.peek(); }, 10s))
        << "the session neither started nor failed";
    ASSERT_TRUE(state.isListening.peek()) << state.errorMessage.peek().value_or("");
    EXPECT_EQ(state.pillState.peek(), PillState::listening);

    auto playback = server.play("ovara_system", testing::kSpeechTestData + "/librivox/" + kRecording + ".wav");
    ASSERT_TRUE(playback->started());
    EXPECT_TRUE(queue.runUntil([&] { return wordsOf(state.currentTranscript.peek(), expected) >= 2; }, kSpeechWait))
        << "transcript: \"" << state.currentTranscript.peek() << "\"";
    // Nothing hands a session over but the application itself.
    const bool translated = queue.runUntil(
        [&] {
            const std::string& translation = state.currentTranslation.peek();
            return !translation.empty() && translation != state.currentTranscript.peek() && looksSpanish(translation);
        },
        kSpeechWait);
    EXPECT_TRUE(translated) << "transcript: \"" << state.currentTranscript.peek() << "\", translation: \""
                            << state.currentTranslation.peek() << "\"";
    EXPECT_EQ(state.translationProvider.sessionConfig(), (TranslationSessionConfiguration{"en", "es", std::nullopt}));
    EXPECT_FALSE(state.errorMessage.peek().has_value()) << *state.errorMessage.peek();
    RecordProperty("transcript", state.currentTranscript.peek());
    RecordProperty("translation", state.currentTranslation.peek());

    state.stopListening();
    queue.runUntil([&] { return !state.isListening.peek(); }, 5s);
    EXPECT_FALSE(state.isListening.peek());
    EXPECT_EQ(state.pillState.peek(), PillState::collapsed);
    EXPECT_EQ(state.currentTranscript.peek(), "");
    EXPECT_EQ(state.currentTranslation.peek(), "");
    app->applicationWillTerminate();
}

// Quitting right after launch: the launch's queued work must not reach the
// services once they are gone, though the main queue runs on.
TEST(ListeningEndToEndThreaded, QuittingRightAfterLaunchLeavesNothingBehind) {
    OVARA_REQUIRE_LIVE_SERVICES();
    testing::PrivatePulseServer server;
    ASSERT_TRUE(server.running());
    RealtimeMainQueue queue;
    {
        testing::ShippedApp app(queue, server.server());
        app->applicationDidFinishLaunching();
        app->appState().startListening();
        app->applicationWillTerminate();
    }
    queue.runFor(0ms);  // runs what is due now, no waiting
}

// Background blocks still queued when the user quits call the services: they
// run before the services go. The executor's workers are held until the
// session is gone, so the blocks are still queued when teardown starts.
TEST(ListeningEndToEndThreaded, BackgroundWorkQueuedAtQuitRunsBeforeTheServicesGo) {
    OVARA_REQUIRE_LIVE_SERVICES();
    RealtimeMainQueue queue;
    testing::ShippedApp app(queue, std::nullopt);
    constexpr int kWorkers = 2;  // the shipped executor's
    auto sessionGone = std::make_shared<std::latch>(1);
    // An action the session owns: it goes with the session.
    app->appState().openSettingsAction = [release = std::shared_ptr<void>(nullptr, [sessionGone](void*) {
                                              sessionGone->count_down();
                                          })] {};
    for (int i = 0; i < kWorkers; ++i) app->background().execute([sessionGone] { sessionGone->wait(); });
    std::atomic<int> answers{0};
    TranslationServices& services = app->translationServices();
    app->background().execute([&services, &answers] {
        for (int i = 0; i < 50; ++i)
            services.languageStatus("en", "es", std::nullopt, [&answers](LanguageAvailabilityStatus) { ++answers; });
    });
    app.quit();
    EXPECT_EQ(answers.load(), 50);
}

}  // namespace
}  // namespace ovara
