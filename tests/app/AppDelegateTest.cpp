/*
 * Drives AppDelegate through launch, hotkey binding, update checks, onboarding with its relaunch,
 * and termination, with a fake for every platform service and all queued work running on a
 * VirtualMainQueue that tests drain with runUntilIdle or advanceSeconds. make() builds a
 * windowless delegate from the fake session environment, and launchWithWindows() builds one with
 * fake launch windows and a fake process, then runs its launch. Starting to listen and most launch
 * effects are queued, so assertions read AppState values through peek() only after the queue has
 * run. The fakes keep counts (relaunches, terminations, live windows, grabbed combinations) that
 * the tests compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/AppDelegate.h"
#include "fakes/FakeAudioRouting.h"
#include "fakes/FakeHotkeyService.h"
#include "fakes/FakeLaunch.h"
#include "fakes/FakeSessionServices.h"
#include "fakes/FakeTranslation.h"
#include "fakes/FakeUpdater.h"
#include "runtime/Log.h"
#include "runtime/VirtualMainQueue.h"
#include "support/LogRecorder.h"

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
    // Points into the routing that make() moves into the delegate, so it is valid only while that
    // delegate lives and is replaced on each make().
    fakes::FakeAudioRouting* router = nullptr;
    fakes::FakeApplicationProcess process;
    fakes::FakeLaunchWindows windows;
    // Held by pointer so a test can destroy the delegate and then check what late callbacks do.
    std::unique_ptr<AppDelegate> delegate;

    // Without a launch environment the run is a windowless one: caption-panel
    // mode whatever the preference says, as tests and benchmarks need.
    AppDelegate& make(LaunchEnvironment launch = {}) {
        // The raw pointer is taken before the move, because after it the fixture can no longer
        // reach the routing.
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        router = routing.get();
        delegate = std::make_unique<AppDelegate>(AppDelegateEnvironment{
            session.environment(queue, preferences, localizer, translation, systemInfo, std::move(routing)),
            session.analytics, AnalyticsConfiguration{"00000000-0000-4000-8000-000000000000"}, updaters.factory(),
            hotkeys, std::move(launch)});
        return *delegate;
    }
    // A run of the shipped program, with its windows and relaunch.
    AppDelegate& launchWithWindows() {
        // The queue is drained after the launch because the launch queues its work (preload,
        // window choice, hotkey binding) instead of doing it at once.
        make(windows.environment(process)).applicationDidFinishLaunching();
        queue.runUntilIdle();
        return *delegate;
    }
    // Presses the combination and drains the queue, so a start has time to land; if listening
    // started it is left on, and callers stop it themselves.
    bool altTStartsListening() {
        hotkeys.press(kOptionT);
        queue.runUntilIdle();
        return delegate->appState().isListening.peek();
    }
    // The combination the fake service is pressed with for the default Alt+T binding.
    static constexpr HotkeyCombination kOptionT{17, 0x0800};
};

// Construction alone reads the stored preferences and starts the updater; analytics, permission
// prompts and hotkey registration wait for applicationDidFinishLaunching.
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
    // The identifier given in AnalyticsConfiguration reaches the analytics fake unchanged, and
    // only once.
    EXPECT_EQ(session.analytics.initializations, std::vector<std::string>{"00000000-0000-4000-8000-000000000000"});
    EXPECT_FALSE(delegate->appState().installedLanguages.peek().empty()) << "the preload refreshed the languages";

    hotkeys.press(kOptionT);
    queue.runUntilIdle();
    EXPECT_TRUE(delegate->appState().isListening.peek());
    // The second press is checked without draining the queue: stopping takes effect at once, while
    // starting needed a queue run.
    hotkeys.press(kOptionT);
    EXPECT_FALSE(delegate->appState().isListening.peek());
}

// The hook is called straight after the launch, before any queue run, so the new binding replaces
// the default one immediately.
TEST_F(AppDelegateTest, HotkeyChangeAndUpdateCheckGoThroughTheHooks) {
    make().applicationDidFinishLaunching();
    auto& state = delegate->appState();
    state.onHotkeyChanged.peek()(ShortcutKey::k, ModifierFlags::control() | ModifierFlags::shift());
    hotkeys.press(kOptionT);
    // One virtual second lets any queued start run, so a false result shows that the old press
    // really reached nothing.
    queue.advanceSeconds(1);  // time for any start to get through
    EXPECT_FALSE(state.isListening.peek()) << "the old combination is withdrawn";
    // The press the test expects the newly bound Ctrl+Shift+K to produce in the fake service.
    hotkeys.press(HotkeyCombination{40, 0x1200});
    queue.runUntilIdle();
    EXPECT_TRUE(state.isListening.peek());

    state.checkForUpdatesAction.peek()();
    EXPECT_EQ(updaters.made->userChecks, 1);
    // A windowless run has no panel to lower or raise, so ending the cycle must be a no-op.
    updaters.made->finishCycle();  // no panel to restore: nothing happens
}

TEST_F(AppDelegateTest, TheLogSaysBoundOnlyWhenTheGrabHolds) {
    // Each pass builds its own service and a delegate on the stack, with an empty analytics
    // configuration and no launch environment, so the two outcomes cannot share a grab.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "another application holds Alt+T" : "Alt+T is free");
        fakes::FakeHotkeyService service;
        if (refused) service.refuse(kOptionT);
        // Recording at info level is needed because the "bound" line is logged at that level.
        LogRecorder log(log::Level::info);
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        AppDelegate run(AppDelegateEnvironment{
            session.environment(queue, preferences, localizer, translation, systemInfo, std::move(routing)),
            session.analytics, AnalyticsConfiguration{}, updaters.factory(), service});
        run.applicationDidFinishLaunching();
        queue.runUntilIdle();
        // Counts recorded lines that contain the text anywhere, so the exact wording around it
        // does not matter.
        const auto said = [&](const std::string& text) {
            return std::count_if(log.lines.begin(), log.lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        // Exactly one of the two lines must appear in each case: a refused grab must not also
        // claim to be bound.
        EXPECT_EQ(said("global hotkey bound"), refused ? 0 : 1);
        EXPECT_EQ(said("refused the hotkey"), refused ? 1 : 0);
    }
}

TEST_F(AppDelegateTest, ToggleRequestStartsAndStopsListeningLikeTheHotkey) {
    make().applicationDidFinishLaunching();
    queue.runUntilIdle();
    auto& state = delegate->appState();
    delegate->toggleListening();
    queue.runUntilIdle();
    EXPECT_TRUE(state.isListening.peek());
    delegate->toggleListening();
    queue.runUntilIdle();
    EXPECT_FALSE(state.isListening.peek());
}

// Termination works without a queue run: the route is stopped once and listening is cleared
// synchronously.
TEST_F(AppDelegateTest, TerminationStopsTheAudioRoute) {
    make().applicationDidFinishLaunching();
    delegate->appState().startListening();
    queue.runUntilIdle();
    ASSERT_TRUE(delegate->appState().isListening.peek());
    delegate->applicationWillTerminate();
    EXPECT_EQ(router->stopCount, 1);
    EXPECT_FALSE(delegate->appState().isListening.peek());
}

// What a run shows, by the stored "hasCompletedOnboarding".
struct LaunchCase {
    const char* name;
    // nullopt leaves the key absent; a string value checks a stored value of the wrong type.
    std::optional<InMemoryPreferencesStore::Value> stored;
    bool onboarding;
};

class AppDelegateLaunchTest : public AppDelegateTest, public ::testing::WithParamInterface<LaunchCase> {};

// Only a stored bool true counts as completed: a missing key, false and the string "true" all lead
// to onboarding.
TEST_P(AppDelegateLaunchTest, OnboardingOnlyUntilCompletedThenCaptionPanelAndHotkey) {
    const LaunchCase& c = GetParam();
    if (c.stored) {
        // A bool is written with setBool, and any other stored value must be the string
        // alternative.
        if (const bool* flag = std::get_if<bool>(&*c.stored)) preferences.setBool(kHasCompletedOnboardingKey, *flag);
        else preferences.setString(kHasCompletedOnboardingKey, std::get<std::string>(*c.stored));
    }
    launchWithWindows();
    EXPECT_EQ(windows.onboardingsAlive, c.onboarding ? 1 : 0);
    EXPECT_EQ(windows.completions.size(), c.onboarding ? 1u : 0u);
    EXPECT_EQ(windows.panelsAlive, c.onboarding ? 0 : 1);
    // An onboarding run makes no hotkey manager at all, so nothing is grabbed.
    EXPECT_EQ(delegate->hotkeyManager() == nullptr, c.onboarding);
    EXPECT_EQ(hotkeys.grabbed().empty(), c.onboarding);
    EXPECT_EQ(altTStartsListening(), !c.onboarding) << "Alt+T does nothing before onboarding is done";
    // In a caption-panel run this stops the listening that altTStartsListening left on; in
    // onboarding there is nothing to stop.
    delegate->toggleListening();
    queue.runUntilIdle();
    EXPECT_FALSE(delegate->appState().isListening.peek()) << "a toggle request stops, or does nothing in onboarding";
    EXPECT_EQ(process.relaunches, 0);
    const auto& values = preferences.values();
    const auto kept = values.find(kHasCompletedOnboardingKey);
    // The stored value, or its absence, must be exactly what the case wrote, so the delegate
    // neither adds nor rewrites the flag.
    EXPECT_EQ(kept == values.end() ? std::nullopt : std::optional(kept->second), c.stored) << "the delegate writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Preference, AppDelegateLaunchTest,
                         ::testing::Values(LaunchCase{"missing", std::nullopt, true},
                                           LaunchCase{"false", false, true},
                                           LaunchCase{"wrongType", std::string("true"), true},
                                           LaunchCase{"true", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, UpdateCheckLowersTheSettingsPanelFirstAndTheCycleEndRaisesIt) {
    preferences.setBool(kHasCompletedOnboardingKey, true);
    AppState& state = launchWithWindows().appState();
    std::vector<int> checksWhenLowered;
    // Records how many user checks had run each time the panel was lowered; a 0 proves that
    // lowering came first.
    windows.onRaised = [&](bool raised) {
        if (!raised) checksWhenLowered.push_back(updaters.made->userChecks);
    };
    state.checkForUpdatesAction.peek()();
    EXPECT_EQ(checksWhenLowered, std::vector<int>{0}) << "lowered before the check starts";
    EXPECT_EQ(updaters.made->userChecks, 1);
    updaters.made->finishCycle();
    // One lower for the check and one raise at the end of the cycle, in that order.
    EXPECT_EQ(windows.raised, (std::vector<bool>{false, true}));

    // With a hotkey manager the hook reports success and swaps the grab instead of adding a second
    // one.
    EXPECT_TRUE(state.onHotkeyChanged.peek()(ShortcutKey::k, ModifierFlags::control()));
    EXPECT_EQ(hotkeys.grabbed().size(), 1u) << "the new combination replaced Alt+T";
    EXPECT_FALSE(hotkeys.grabbed().contains(kOptionT));
}

// An onboarding run has no caption panel and no hotkey manager: the update check still runs, but
// nothing is raised or registered.
TEST_F(AppDelegateTest, HooksOfAnOnboardingRunStartTheUpdateCheckAndTouchNothingElse) {
    AppState& state = launchWithWindows().appState();
    state.checkForUpdatesAction.peek()();
    EXPECT_EQ(updaters.made->userChecks, 1) << "the check starts without a caption panel";
    updaters.made->finishCycle();
    EXPECT_TRUE(windows.raised.empty());
    state.onHotkeyChanged.peek()(ShortcutKey::k, ModifierFlags::control());
    EXPECT_TRUE(hotkeys.history().empty()) << "no hotkey binding, nothing registered";
}

TEST_F(AppDelegateTest, ThreadedRelaunchAnswerTerminatesThisRunOnTheMainQueue) {
    launchWithWindows();
    windows.completions.front()();
    // A second completion call must not start a second relaunch.
    windows.completions.front()();
    EXPECT_EQ(process.relaunches, 1) << "one relaunch per run";
    // The answer arrives on another thread; termination is only posted to the main queue, so
    // nothing is counted until the queue runs.
    std::thread system([this] { process.answer(true); });
    system.join();
    EXPECT_EQ(process.terminations, 0) << "only on the main queue";
    EXPECT_EQ(windows.onboardingsAlive, 1);
    queue.runUntilIdle();
    EXPECT_EQ(process.terminations, 1);
    // Running the termination also closes both windows and releases every grab.
    EXPECT_EQ(windows.onboardingsAlive, 0);
    EXPECT_EQ(windows.panelsAlive, 0);
    EXPECT_TRUE(hotkeys.grabbed().empty());
    delegate->applicationWillTerminate();
}

// A failed relaunch leaves this run on the caption panel with a working hotkey, and logs exactly
// one line at the recorder's default level naming the cause.
TEST_F(AppDelegateTest, RelaunchThatCannotStartKeepsThisRunUsableWithTheCaptionPanel) {
    LogRecorder log;
    launchWithWindows();
    windows.completions.front()();
    process.answer(false);
    queue.runUntilIdle();
    EXPECT_EQ(process.terminations, 0) << "quitting would leave the user with nothing";
    EXPECT_EQ(windows.onboardingsAlive, 0);
    EXPECT_EQ(windows.panelsAlive, 1);
    EXPECT_TRUE(altTStartsListening());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("could not start Ovara again after onboarding (no such program)"), std::string::npos)
        << log.lines[0];
}

// Onboarding finished where its completion could not be saved (a config
// folder that cannot be written): a new process would read none of it and
// show onboarding again, so this run goes on with the caption panel.
TEST_F(AppDelegateTest, CompletionThatCouldNotBeSavedShowsTheCaptionPanelWithoutARelaunch) {
    LogRecorder log(log::Level::info);
    launchWithWindows();
    // Saves are made to fail before the flag is written, so the completion finds the stored value
    // unsaved.
    preferences.setSavesFail(true);
    preferences.setBool(kHasCompletedOnboardingKey, true);
    windows.completions.front()();
    queue.runUntilIdle();
    EXPECT_EQ(process.relaunches, 0);
    EXPECT_EQ(process.terminations, 0);
    EXPECT_EQ(windows.onboardingsAlive, 0);
    EXPECT_EQ(windows.panelsAlive, 1);
    EXPECT_TRUE(altTStartsListening());
    // The failed save is reported exactly once.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& line) { return line.find("not saved") != std::string::npos; }),
              1)
        << ::testing::PrintToString(log.lines);
}

TEST_F(AppDelegateTest, RelaunchAnswerAfterTheDelegateWentDoesNothing) {
    launchWithWindows();
    windows.completions.front()();
    // The delegate is destroyed before the relaunch answer arrives, so the queued answer must find
    // nothing to act on.
    delegate.reset();
    process.answer(true);
    queue.runUntilIdle();
    EXPECT_EQ(process.terminations, 0);
    // The onboarding window went with the delegate, and the late answer brings nothing back.
    EXPECT_EQ(windows.onboardingsAlive, 0);
}

// Records the transcript lines, with that category switched on or off.
class TranscriptLog final : public log::Sink {
public:
    // Installs itself as the process log sink and removes it on destruction, so only one instance
    // may be alive at a time.
    explicit TranscriptLog(bool on) : on_(on) { log::installSink(this); }
    ~TranscriptLog() override { log::installSink(nullptr); }
    bool enabled(log::Category category, log::Level level) const override {
        // Transcript lines pass only when switched on and at info or above; every other category
        // is limited to warnings and above.
        return category == log::Category::transcript ? on_ && level >= log::Level::info : level >= log::Level::warning;
    }
    void write(log::Category category, log::Level, std::string_view message) override {
        // Only transcript messages are kept, so other categories let through by enabled() never
        // reach lines.
        if (category == log::Category::transcript) lines.emplace_back(message);
    }
    std::vector<std::string> lines;

private:
    bool on_;
};

TEST_F(AppDelegateTest, TranscriptLogHoldsEachFinalResultAndItsTranslationOnlyWhenSwitchedOn) {
    for (bool on : {true, false}) {
        TranscriptLog transcript(on);
        // The previous pass's delegate is dropped first, so the new AppState is built while this
        // pass's sink is installed.
        delegate.reset();
        AppState& state = make().appState();
        TranslationSessionConfiguration config{"en", "pt-BR", std::nullopt};
        // This local shadows the fixture's session services within the loop body.
        auto session = translation.makeFakeSession(config);
        // The reply depends on the exact text, so "olá" appearing proves the final transcript was
        // trimmed before translation.
        session->autoReply = [](const std::string& text) { return TranslationOutcome(text == "hello there" ? "olá" : "?"); };
        state.onTranslationSessionReady(session, config);
        // An interim transcript must leave no transcript line, only the final one does.
        state.handleInterimTranscript("hello");
        queue.runUntilIdle();
        state.handleFinalTranscript("  hello there ");
        queue.runUntilIdle();
        ASSERT_EQ(state.currentTranslation.peek(), "olá");
        // The final line shows the text after trimming, followed by the line of its translation.
        const std::vector<std::string> expected{"final: hello there", "translation: olá"};
        EXPECT_EQ(transcript.lines, on ? expected : std::vector<std::string>{}) << (on ? "on" : "off");
    }
}

}  // namespace
}  // namespace ovara::testing
