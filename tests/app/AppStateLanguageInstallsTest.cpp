/*
 * Tests how AppState drives language-pack downloads through the real LanguageDownloadWindow, with
 * fake pack downloads, a fake download surface and fake availability services. The fixture
 * rebuilds the environment in SetUp so the panel is wired in. changePair mimics the pickers, shown
 * lists every configuration handed to the download fake in order, and finish ends a download
 * through the fake and then drains the queue. The cases cover the debounce on pair changes and
 * pair changes queued behind a single-language download. They also cover refusal of overlapping
 * downloads, the timed confirmation of languages after a pair install, and the low-latency model
 * check that can follow it.
 */
#include "app/AppStateFixture.h"
#include "app/LanguageDownloadWindow.h"
#include "fakes/FakeLanguageDownloads.h"

namespace ovara::testing {
namespace {

using L = SupportedLanguage;
using Status = LanguageAvailabilityStatus;

// Gives the code string that the availability fake records, so tests can compare it with
// statusRequests entries and build expected configurations.
std::string code(L l) { return std::string(language::rawValue(l)); }
// Builds the configuration a download request is expected to carry; the strategy stays empty
// unless a low-latency download is expected, so comparing with requests checks the strategy too.
TranslationSessionConfiguration config(L from, L to, std::optional<TranslationStrategy> strategy = std::nullopt) {
    return {code(from), code(to), strategy};
}

// An AppState whose downloads go through the real panel logic, with the
// platform download and the window played by fakes.
class LanguageInstalls : public AppStateFixture {
protected:
    // Defaults the availability answer to supported, so pairs need a download and open panels
    // unless a test sets another status. Loops call SetUp again to get a fresh AppState, which
    // also points router at the new fake.
    void SetUp() override {
        services.defaultStatus = Status::supported;
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        // Keeps a raw pointer before the unique_ptr is moved into the environment; AppState then
        // owns the fake, so the pointer is usable only while state lives.
        router = routing.get();
        auto environment = session.environment(queue, preferences, localizer, services, systemInfo, std::move(routing));
        // Must be set before AppState is built, because the environment is moved into it.
        environment.downloadPanel = &panel;
        state = std::make_unique<AppState>(std::move(environment));
    }
    // The pickers change the pair.
    void changePair(L from, L to) {
        // Assigning the pair alone does not start the install flow; onLanguagePairChanged does,
        // and it starts the debounce.
        app().languagePair = LanguagePair{from, to};
        app().onLanguagePairChanged();
    }
    std::vector<TranslationSessionConfiguration> shown() const {
        std::vector<TranslationSessionConfiguration> configs;
        // Keeps request order, so tests compare the whole history of panels rather than only the
        // newest.
        for (const auto& r : downloads.requests) configs.push_back(r.configuration);
        return configs;
    }
    void finish(bool success) {
        // Settles afterwards so that follow-up work the completion posts to the queue has run
        // before the test looks.
        success ? downloads.succeed() : downloads.fail();
        settle();
    }

    fakes::FakeLanguagePackDownloads downloads;
    fakes::FakeLanguageDownloadSurface surface;
    // Declared after the two fakes it is built from, so member initialisation order constructs
    // them first.
    LanguageDownloadWindow panel{queue, downloads, surface};
};

TEST_F(LanguageInstalls, PairChangesWithinTheDebounceQueryOnlyTheLast) {
    changePair(L::english, L::french);
    queue.advanceSeconds(0.2);
    changePair(L::english, L::german);
    queue.advanceSeconds(0.2);
    changePair(L::french, L::german);
    settle();
    // Each pair change also reconfigures translation, which asks the services at once; clearing
    // leaves only the install's own question.
    services.statusRequests.clear();  // the reconfigurations' questions
    // The last change was at 0.4 s, so the clock is now at 0.99 s. Timers left from the changes at
    // 0 s and 0.2 s would have fired at 0.6 s and 0.8 s, so an empty list shows they were
    // cancelled.
    queue.advanceSeconds(0.59);
    EXPECT_TRUE(services.statusRequests.empty());
    queue.advanceSeconds(0.01);
    ASSERT_EQ(services.statusRequests.size(), 1u);
    EXPECT_EQ(services.statusRequests[0].source, "fr");
    EXPECT_EQ(services.statusRequests[0].target, "de");
    EXPECT_EQ(shown(), std::vector{config(L::french, L::german)});
    // German is the target of the pair being installed, and a pair install counts as a fresh
    // install.
    EXPECT_EQ(app().preparingTranslationLanguage.peek(), L::german);
    EXPECT_TRUE(app().freshTranslationInstallActive());
}

TEST_F(LanguageInstalls, AnInstalledPairShowsNoPanel) {
    // Set before the change so the debounced check finds nothing to download.
    services.setStatus("fr", "de", Status::installed);
    changePair(L::french, L::german);
    queue.advanceSeconds(1.0);
    EXPECT_TRUE(downloads.requests.empty());
    EXPECT_FALSE(app().freshTranslationInstallActive());
    EXPECT_FALSE(app().preparingTranslationLanguage.peek());
    // A pair found already installed confirms no language, so a refresh still leaves French out.
    app().refreshInstalledLanguages();
    settle();
    EXPECT_FALSE(app().installedLanguages.peek().contains(L::french)) << "nothing was confirmed";
}

// Pair changes while a single download is up wait for it; the last one waits,
// and only while it is still the pair when the download ends.
TEST_F(LanguageInstalls, PairChangesWaitBehindASingleDownload) {
    struct Case {
        const char* name;
        bool downloadSucceeds;
        bool pairMovesOnWhileQueued;
        std::vector<TranslationSessionConfiguration> expected;
    };
    // Each case starts a Japanese download, which shows as English to Japanese. It then queues
    // French to German and then French to Italian; only the last queued pair may follow.
    const Case cases[] = {
        {"queued pair runs after success", true, false, {config(L::english, L::japanese), config(L::french, L::italian)}},
        {"queued pair runs after dismissal", false, false, {config(L::english, L::japanese), config(L::french, L::italian)}},
        {"queued pair no longer current is dropped", true, true, {config(L::english, L::japanese)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are fixture members and outlive SetUp, so requests from the earlier case are
        // cleared by hand.
        SetUp();
        downloads.requests.clear();
        app().triggerLanguageDownload(L::japanese);
        changePair(L::french, L::german);
        changePair(L::french, L::italian);  // replaces the queued pair
        // Sets the field without onLanguagePairChanged, so nothing new is queued, but the queued
        // French to Italian pair is no longer current.
        if (c.pairMovesOnWhileQueued) app().languagePair = LanguagePair{L::english, L::german};
        // A full second is past the debounce, yet the queued pair must not start while the
        // Japanese panel is up.
        queue.advanceSeconds(1.0);
        ASSERT_EQ(downloads.requests.size(), 1u) << "nothing starts while the download is up";
        finish(c.downloadSucceeds);
        // Once the single download ends, the queued pair goes through the 0.6 s debounce again.
        queue.advanceSeconds(0.6);  // debounced again
        EXPECT_EQ(shown(), c.expected);
        // Completes the queued pair's download if one started and is still pending, so the last
        // check would catch a second run.
        if (downloads.requests.back().completion) finish(true);
        queue.advanceSeconds(1.0);
        EXPECT_EQ(shown(), c.expected) << "the queue ran once";
    }
}

TEST_F(LanguageInstalls, RefusedSingleDownloadsAreNotQueued) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> before;
    };
    // Each case leaves something that must make the Korean download refuse: Korean already
    // installed, Korean or German already downloading, a pair panel, or a low-latency panel.
    const Case cases[] = {
        {"installed", [](AppState& s) { s.installedLanguages = std::set{L::english, L::korean}; }},
        {"already downloading", [](AppState& s) { s.triggerLanguageDownload(L::korean); }},
        {"another download", [](AppState& s) { s.triggerLanguageDownload(L::german); }},
        {"pair install up",
         [this](AppState&) {
             changePair(L::french, L::german);
             queue.advanceSeconds(0.6);
         }},
        {"low-latency install up",
         [this](AppState&) {  // follows the pair install on the newer system
             // On this system a successful pair install is followed by a low-latency panel for the
             // same pair, which then holds other installs back.
             systemInfo.setSystemVersion(kLowLatencySystemVersion);
             changePair(L::french, L::german);
             queue.advanceSeconds(0.6);
             finish(true);
             ASSERT_EQ(shown().back(), config(L::french, L::german, TranslationStrategy::lowLatency));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before SetUp because the last case changes the system version, and fixture members
        // carry over between cases.
        systemInfo.setSystemVersion(kBaselineSystemVersion);
        SetUp();
        downloads.requests.clear();
        c.before(app());
        // Counted after the setup step, so only what the Korean trigger adds is measured.
        const auto before = downloads.requests.size();
        app().triggerLanguageDownload(L::korean);
        EXPECT_EQ(downloads.requests.size(), before);
        // Ends any download still pending, first with success and then with failure, so a wrongly
        // queued Korean download would get its chance to start.
        for (bool success : {true, false}) {
            // Stops once the newest request has no pending completion, that is, once nothing is
            // left to end.
            if (downloads.requests.empty() || !downloads.requests.back().completion) break;
            finish(success);
        }
        queue.advanceSeconds(1.0);
        EXPECT_EQ(downloads.requests.size(), before) << "nothing was queued";
    }
}

TEST_F(LanguageInstalls, ASuccessfulPairInstallConfirmsBothLanguagesAndDirectionsAtOneTime) {
    changePair(L::french, L::german);
    queue.advanceSeconds(0.6);
    ASSERT_EQ(downloads.requests.size(), 1u);
    // Advances seven seconds first, so the confirmation time taken below differs from the time the
    // download started.
    queue.advanceSeconds(7.0);
    const TimePoint done = queue.now();
    finish(true);
    EXPECT_TRUE(app().installedLanguages.peek().contains(L::french));
    EXPECT_TRUE(app().installedLanguages.peek().contains(L::german));
    EXPECT_FALSE(app().freshTranslationInstallActive());
    EXPECT_FALSE(app().preparingTranslationLanguage.peek());
    EXPECT_TRUE(app().translationAvailable.peek()) << "the confirmations make the pair usable";
    EXPECT_EQ(app().translationConfig.peek(), config(L::french, L::german));

    // Until five minutes after the download, a refresh counts both languages
    // installed; one reported installed loses its own confirmation but the
    // pair's, in both directions, keeps the pair usable.
    auto refreshed = [&] {
        app().refreshInstalledLanguages();
        settle();
        return app().installedLanguages.peek();
    };
    // Leaves the clock 0.1 s short of five minutes after done, so these refreshes are still inside
    // the window.
    queue.advanceSeconds(299.9);
    EXPECT_TRUE(refreshed().contains(L::german));
    EXPECT_TRUE(refreshed().contains(L::french));
    // One refresh that reports French installed, here through French to English, uses up French's
    // own confirmation. The next refresh, with the status back to supported, no longer lists
    // French.
    services.setStatus("fr", "en", Status::installed);
    refreshed();
    services.setStatus("fr", "en", Status::supported);
    EXPECT_FALSE(refreshed().contains(L::french)) << "French's own confirmation is gone";
    // The pair's own confirmation still makes both directions available even though French alone
    // is no longer confirmed.
    for (auto [from, to] : {std::pair{L::french, L::german}, {L::german, L::french}}) {
        app().languagePair = LanguagePair{from, to};
        app().updateTranslationConfig();
        settle();
        EXPECT_TRUE(app().translationAvailable.peek()) << code(from) << code(to);
    }
    // French to Italian has no pair confirmation, so translation is unavailable for it.
    app().languagePair = LanguagePair{L::french, L::italian};
    app().updateTranslationConfig();
    settle();
    EXPECT_FALSE(app().translationAvailable.peek());
    // This brings the clock to exactly 300 s after done, and at that point German's confirmation
    // has lapsed.
    queue.advanceSeconds(0.1);
    EXPECT_FALSE(refreshed().contains(L::german)) << "confirmed at " << toSeconds(done.time_since_epoch());
}

TEST_F(LanguageInstalls, ClosingThePanelMidDownloadThenSuccessStillRecordsEverything) {
    changePair(L::french, L::german);
    queue.advanceSeconds(0.6);
    app().triggerLanguageDownload(L::korean);  // refused while the pair installs
    changePair(L::french, L::italian);         // queued
    // Closing the surface ends the request at once, while the download itself keeps running.
    surface.close();
    EXPECT_FALSE(app().freshTranslationInstallActive()) << "closing ends the request at once";
    EXPECT_FALSE(app().preparingTranslationLanguage.peek());
    // Index 0 is the pair's download, the only one started, because the Korean trigger was
    // refused.
    downloads.succeed(0);  // the closed panel's download carries on and succeeds
    settle();
    EXPECT_TRUE(app().installedLanguages.peek().contains(L::french));
    EXPECT_TRUE(app().installedLanguages.peek().contains(L::german));
    // With the panel gone, the queued French to Italian pair runs after its 0.6 s debounce.
    queue.advanceSeconds(0.6);
    EXPECT_EQ(shown(), (std::vector{config(L::french, L::german), config(L::french, L::italian)}));
}

TEST_F(LanguageInstalls, DownloadingEnglishFetchesEnglishToPortugueseAndConfirmsEnglish) {
    // A single English download is fetched as English to Portuguese, as the expected request
    // shows.
    app().triggerLanguageDownload(L::english);
    EXPECT_EQ(shown(), std::vector{config(L::english, L::portuguese)});
    EXPECT_EQ(app().downloadingLanguage.peek(), L::english);
    EXPECT_EQ(app().preparingTranslationLanguage.peek(), L::english);
    finish(true);
    EXPECT_FALSE(app().downloadingLanguage.peek());
    app().refreshInstalledLanguages();
    settle();
    // Only the requested language is confirmed; Portuguese arrived with the pack, but a refresh
    // does not list it.
    EXPECT_EQ(app().installedLanguages.peek(), std::set{L::english}) << "Portuguese came along unconfirmed";
}

// What follows a successful pair install on each system and setting.
TEST_F(LanguageInstalls, LowLatencyCheckFollowsAPairInstallOnlyWhereItApplies) {
    struct Case {
        const char* name;
        SystemVersion system;
        bool fast;
        Status lowLatency;
        bool preparingKeptForCheck;
        bool lowLatencyPanel;
        bool confirmed;
    };
    // Each row gives the system, the fast-translation setting and the low-latency answer. It then
    // gives whether German stays preparing during the check, whether a low-latency panel opens,
    // and whether the strategy ends up confirmed. For example, a downloadable model on the newer
    // system with fast translation on keeps German preparing and opens a second panel, which then
    // fails and confirms nothing.
    const Case cases[] = {
        {"older system", kBaselineSystemVersion, true, Status::installed, false, false, false},
        {"fast translation off", kLowLatencySystemVersion, false, Status::installed, false, false, false},
        {"model installed", kLowLatencySystemVersion, true, Status::installed, true, false, true},
        {"model downloadable", kLowLatencySystemVersion, true, Status::supported, true, true, false},
        {"model unsupported", kLowLatencySystemVersion, true, Status::unsupported, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        systemInfo.setSystemVersion(c.system);
        preferences.setBool(kUseFastTranslationKey, c.fast);
        SetUp();
        downloads.requests.clear();
        changePair(L::french, L::german);
        queue.advanceSeconds(0.6);
        ASSERT_EQ(downloads.requests.size(), 1u);
        // Held answers let the test see which questions the successful install asks before any of
        // them is answered.
        services.holdStatusAnswers = true;
        services.statusRequests.clear();
        downloads.succeed();
        settle();
        EXPECT_EQ(app().preparingTranslationLanguage.peek().has_value(), c.preparingKeptForCheck);
        std::vector<std::size_t> lowLatencyQuestions;
        // Collects the indexes of low-latency questions; one is expected when the check applies
        // and none otherwise.
        for (std::size_t i = 0; i < services.statusRequests.size(); ++i) {
            if (services.statusRequests[i].strategy == TranslationStrategy::lowLatency) lowLatencyQuestions.push_back(i);
        }
        ASSERT_EQ(lowLatencyQuestions.size(), c.preparingKeptForCheck ? 1u : 0u);
        for (auto i : lowLatencyQuestions) services.answerStatus(i, c.lowLatency);
        for (std::size_t i = 0; i < services.statusRequests.size(); ++i) {
            // Answers every other question still waiting, so no held completion lingers once
            // answers are released.
            if (services.statusRequests[i].completion) services.answerStatus(i, Status::supported);
        }
        services.holdStatusAnswers = false;
        settle();
        EXPECT_EQ(downloads.requests.size(), c.lowLatencyPanel ? 2u : 1u);
        if (c.lowLatencyPanel) {
            EXPECT_EQ(downloads.requests.back().configuration,
                      config(L::french, L::german, TranslationStrategy::lowLatency));
            EXPECT_EQ(app().preparingTranslationLanguage.peek(), L::german);
            EXPECT_FALSE(app().freshTranslationInstallActive()) << "a low-latency install does not count";
            app().triggerLanguageDownload(L::korean);
            EXPECT_EQ(downloads.requests.size(), 2u) << "but holds other installs back";
            // Closing the low-latency panel releases its hold, so the next Korean trigger opens a
            // third request.
            surface.close();
            app().triggerLanguageDownload(L::korean);
            EXPECT_EQ(downloads.requests.size(), 3u) << "until it is dismissed";
            // Ends the pending download so nothing is left open before the final checks.
            finish(false);
        }
        EXPECT_FALSE(app().preparingTranslationLanguage.peek());
        // A confirmed model, in both directions, gives the configuration its strategy.
        services.setStatus("fr", "de", Status::installed);
        services.setStatus("de", "fr", Status::installed);
        for (auto [from, to] : {std::pair{L::french, L::german}, {L::german, L::french}}) {
            app().languagePair = LanguagePair{from, to};
            app().updateTranslationConfig();
            settle();
            ASSERT_TRUE(app().translationConfig.peek()) << code(from) << code(to);
            EXPECT_EQ(app().translationConfig.peek()->preferredStrategy == TranslationStrategy::lowLatency, c.confirmed)
                << code(from) << code(to);
        }
        // Statuses are fixture state and would otherwise leak into the next case.
        services.clearStatuses();
    }
}

TEST_F(LanguageInstalls, SwitchingFastTranslationOnChecksTheCurrentPairsLowLatencyModel) {
    systemInfo.setSystemVersion(kLowLatencySystemVersion);
    SetUp();
    app().languagePair.set(LanguagePair{L::french, L::german});
    app().useFastTranslation = false;
    services.setStatus("fr", "de", Status::installed);
    // Off to off, off to on, on to on: only the switch on asks.
    for (auto [value, questions] : {std::pair{false, 0}, {true, 1}, {true, 0}}) {
        services.statusRequests.clear();
        app().useFastTranslation = value;
        settle();
        int lowLatency = 0;
        for (const auto& r : services.statusRequests) lowLatency += r.strategy == TranslationStrategy::lowLatency;
        EXPECT_EQ(lowLatency, questions) << value;
    }
    EXPECT_EQ(app().translationConfig.peek(), config(L::french, L::german, TranslationStrategy::lowLatency));
    // With the reverse pair installed, the low-latency confirmation made for French to German also
    // gives German to French its strategy, with no new question.
    services.setStatus("de", "fr", Status::installed);
    app().languagePair = LanguagePair{L::german, L::french};
    app().updateTranslationConfig();
    settle();
    EXPECT_EQ(app().translationConfig.peek(), config(L::german, L::french, TranslationStrategy::lowLatency))
        << "confirmed in both directions";
}

}  // namespace
}  // namespace ovara::testing
