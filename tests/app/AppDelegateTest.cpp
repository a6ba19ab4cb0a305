#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "fakes/FakeAudioRouting.h"
#include "fakes/FakeHotkeyService.h"
#include "fakes/FakeSessionServices.h"
#include "fakes/FakeTranslation.h"
#include "fakes/FakeUpdater.h"
#include "runtime/Log.h"
#include "runtime/VirtualMainQueue.h"

namespace ovara::testing {
namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    VirtualMainQueue queue;
    InMemoryPreferencesStore preferences;
    EnglishLocalizer localizer;
    fakes::FakeTranslationServices translation;
    FixedSystemInfo systemInfo;
    fakes::FakeSessionServices session;
    fakes::FakeHotkeyService hotkeys;
    fakes::FakeUpdaterFactory updaters;
    fakes::FakeAudioRouting* router = nullptr;
    std::unique_ptr<AppDelegate> delegate;

    AppDelegate& make() {
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        router = routing.get();
        delegate = std::make_unique<AppDelegate>(AppDelegateEnvironment{
            session.environment(queue, preferences, localizer, translation, systemInfo, std::move(routing)),
            session.analytics, AnalyticsConfiguration{"00000000-0000-4000-8000-000000000000"}, updaters.factory(),
            hotkeys});
        return *delegate;
    }
    static constexpr HotkeyCombination kOptionT{17, 0x0800};
};

TEST_F(AppDelegateTest, ConstructionMakesStateAndStartedUpdaterButShowsAndAsksNothing) {
    preferences.setString("languageFrom", "fr");
    preferences.setBool("useFastTranslation", false);
    make();
    EXPECT_EQ(delegate->appState().languagePair.peek().from, SupportedLanguage::french);
    EXPECT_FALSE(delegate->appState().useFastTranslation.peek());
    ASSERT_NE(updaters.made, nullptr);
    EXPECT_TRUE(updaters.made->started);
    EXPECT_EQ(session.permissions.microphoneRequests + session.permissions.speechRequests, 0);
    EXPECT_TRUE(session.analytics.initializations.empty());
    EXPECT_EQ(hotkeys.registrationCount(), 0u);
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, LaunchInitialisesAnalyticsWarmsUpAndBindsTheHotkey) {
    make().applicationDidFinishLaunching();
    queue.runUntilIdle();
    EXPECT_EQ(session.analytics.initializations, std::vector<std::string>{"00000000-0000-4000-8000-000000000000"});
    EXPECT_FALSE(delegate->appState().installedLanguages.peek().empty()) << "the preload refreshed the languages";

    hotkeys.press(kOptionT);
    queue.runUntilIdle();
    EXPECT_TRUE(delegate->appState().isListening.peek());
    hotkeys.press(kOptionT);
    EXPECT_FALSE(delegate->appState().isListening.peek());
}

TEST_F(AppDelegateTest, HotkeyChangeAndUpdateCheckGoThroughTheHooks) {
    make().applicationDidFinishLaunching();
    auto& state = delegate->appState();
    state.onHotkeyChanged.peek()(ShortcutKey::k, ModifierFlags::control() | ModifierFlags::shift());
    hotkeys.press(kOptionT);
    queue.runUntilIdle();
    EXPECT_FALSE(state.isStarting.peek() || state.isListening.peek()) << "the old combination is withdrawn";
    hotkeys.press(HotkeyCombination{40, 0x1200});
    queue.runUntilIdle();
    EXPECT_TRUE(state.isListening.peek());

    state.checkForUpdatesAction.peek()();
    EXPECT_EQ(updaters.made->userChecks, 1);
    updaters.made->finishCycle();  // no panel to restore: nothing happens
}

TEST_F(AppDelegateTest, TerminationStopsTheAudioRoute) {
    make().applicationDidFinishLaunching();
    delegate->appState().startListening();
    queue.runUntilIdle();
    ASSERT_TRUE(delegate->appState().isListening.peek());
    delegate->applicationWillTerminate();
    EXPECT_EQ(router->stopCount, 1);
    EXPECT_FALSE(delegate->appState().isListening.peek());
}

// Records the transcript lines, with that category switched on or off.
class TranscriptLog final : public log::Sink {
public:
    explicit TranscriptLog(bool on) : on_(on) { log::installSink(this); }
    ~TranscriptLog() override { log::installSink(nullptr); }
    bool enabled(log::Category category, log::Level level) const override {
        return category == log::Category::transcript ? on_ && level >= log::Level::info : level >= log::Level::warning;
    }
    void write(log::Category category, log::Level, std::string_view message) override {
        if (category == log::Category::transcript) lines.emplace_back(message);
    }
    std::vector<std::string> lines;

private:
    bool on_;
};

TEST_F(AppDelegateTest, TranscriptLogHoldsEachFinalResultAndItsTranslationOnlyWhenSwitchedOn) {
    for (bool on : {true, false}) {
        TranscriptLog transcript(on);
        delegate.reset();
        AppState& state = make().appState();
        TranslationSessionConfiguration config{"en", "pt-BR", std::nullopt};
        auto session = translation.makeFakeSession(config);
        session->autoReply = [](const std::string& text) { return TranslationOutcome(text == "hello there" ? "olá" : "?"); };
        state.onTranslationSessionReady(session, config);
        state.handleInterimTranscript("hello");
        queue.runUntilIdle();
        state.handleFinalTranscript("  hello there ");
        queue.runUntilIdle();
        ASSERT_EQ(state.currentTranslation.peek(), "olá");
        const std::vector<std::string> expected{"final: hello there", "translation: olá"};
        EXPECT_EQ(transcript.lines, on ? expected : std::vector<std::string>{}) << (on ? "on" : "off");
    }
}

}  // namespace
}  // namespace ovara::testing
