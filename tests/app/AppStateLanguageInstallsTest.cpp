#include "app/AppStateFixture.h"
#include "app/LanguageDownloadWindow.h"
#include "fakes/FakeLanguageDownloads.h"

namespace ovara::testing {
namespace {

using L = SupportedLanguage;
using Status = LanguageAvailabilityStatus;

std::string code(L l) { return std::string(language::rawValue(l)); }
TranslationSessionConfiguration config(L from, L to, std::optional<TranslationStrategy> strategy = std::nullopt) {
    return {code(from), code(to), strategy};
}

// An AppState whose downloads go through the real panel logic, with the
// platform download and the window played by fakes.
class LanguageInstalls : public AppStateFixture {
protected:
    void SetUp() override {
        services.defaultStatus = Status::supported;
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        router = routing.get();
        auto environment = session.environment(queue, preferences, localizer, services, systemInfo, std::move(routing));
        environment.downloadPanel = &panel;
        state = std::make_unique<AppState>(std::move(environment));
    }
    // The pickers change the pair.
    void changePair(L from, L to) {
        app().languagePair = LanguagePair{from, to};
        app().onLanguagePairChanged();
    }
    std::vector<TranslationSessionConfiguration> shown() const {
        std::vector<TranslationSessionConfiguration> configs;
        for (const auto& r : downloads.requests) configs.push_back(r.configuration);
        return configs;
    }
    void finish(bool success) {
        success ? downloads.succeed() : downloads.fail();
        settle();
    }

    fakes::FakeLanguagePackDownloads downloads;
    fakes::FakeLanguageDownloadSurface surface;
    LanguageDownloadWindow panel{queue, downloads, surface};
};

TEST_F(LanguageInstalls, PairChangesWithinTheDebounceQueryOnlyTheLast) {
    changePair(L::english, L::french);
    queue.advanceSeconds(0.2);
    changePair(L::english, L::german);
    queue.advanceSeconds(0.2);
    changePair(L::french, L::german);
    settle();
    services.statusRequests.clear();  // the reconfigurations' questions
    queue.advanceSeconds(0.59);
    EXPECT_TRUE(services.statusRequests.empty());
    queue.advanceSeconds(0.01);
    ASSERT_EQ(services.statusRequests.size(), 1u);
    EXPECT_EQ(services.statusRequests[0].source, "fr");
    EXPECT_EQ(services.statusRequests[0].target, "de");
    EXPECT_EQ(shown(), std::vector{config(L::french, L::german)});
    EXPECT_EQ(app().pairInstallInFlight.peek(), (AppState::PairKey{L::french, L::german}));
    EXPECT_EQ(app().preparingTranslationLanguage.peek(), L::german);
    EXPECT_TRUE(app().freshTranslationInstallActive());
}

TEST_F(LanguageInstalls, AnInstalledPairShowsNoPanel) {
    services.setStatus("fr", "de", Status::installed);
    changePair(L::french, L::german);
    queue.advanceSeconds(1.0);
    EXPECT_TRUE(downloads.requests.empty());
    EXPECT_FALSE(app().pairInstallInFlight.peek());
    EXPECT_FALSE(app().preparingTranslationLanguage.peek());
    EXPECT_TRUE(app().confirmedLanguages.peek().empty());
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
    const Case cases[] = {
        {"queued pair runs after success", true, false, {config(L::english, L::japanese), config(L::french, L::italian)}},
        {"queued pair runs after dismissal", false, false, {config(L::english, L::japanese), config(L::french, L::italian)}},
        {"queued pair no longer current is dropped", true, true, {config(L::english, L::japanese)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        downloads.requests.clear();
        app().triggerLanguageDownload(L::japanese);
        changePair(L::french, L::german);
        changePair(L::french, L::italian);  // replaces the queued pair
        EXPECT_EQ(app().pairInstallQueued.peek(), (AppState::PairKey{L::french, L::italian}));
        if (c.pairMovesOnWhileQueued) app().languagePair = LanguagePair{L::english, L::german};
        queue.advanceSeconds(1.0);
        ASSERT_EQ(downloads.requests.size(), 1u) << "nothing starts while the download is up";
        finish(c.downloadSucceeds);
        EXPECT_FALSE(app().pairInstallQueued.peek());
        queue.advanceSeconds(0.6);  // debounced again
        EXPECT_EQ(shown(), c.expected);
    }
}

TEST_F(LanguageInstalls, RefusedSingleDownloadsAreNotQueued) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> before;
    };
    const Case cases[] = {
        {"installed", [](AppState& s) { s.installedLanguages = std::set{L::english, L::korean}; }},
        {"already downloading", [](AppState& s) { s.triggerLanguageDownload(L::korean); }},
        {"another download", [](AppState& s) { s.triggerLanguageDownload(L::german); }},
        {"pair install up", [](AppState& s) { s.pairInstallInFlight = AppState::PairKey{L::french, L::german}; }},
        {"low-latency install up",
         [](AppState& s) { s.lowLatencyInstallInFlight = AppState::PairKey{L::french, L::german}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        downloads.requests.clear();
        c.before(app());
        const auto before = downloads.requests.size();
        app().triggerLanguageDownload(L::korean);
        EXPECT_EQ(downloads.requests.size(), before);
        for (bool success : {true, false}) {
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
    queue.advanceSeconds(7.0);
    const TimePoint done = queue.now();
    finish(true);
    EXPECT_EQ(app().confirmedLanguages.peek(), (std::map<L, TimePoint>{{L::french, done}, {L::german, done}}));
    EXPECT_EQ(app().confirmedPairs.peek(),
              (std::map<AppState::PairKey, TimePoint>{{{L::french, L::german}, done}, {{L::german, L::french}, done}}));
    EXPECT_TRUE(app().installedLanguages.peek().contains(L::french));
    EXPECT_TRUE(app().installedLanguages.peek().contains(L::german));
    EXPECT_FALSE(app().pairInstallInFlight.peek());
    EXPECT_FALSE(app().preparingTranslationLanguage.peek());
    EXPECT_TRUE(app().translationAvailable.peek()) << "the confirmations make the pair usable";
    EXPECT_EQ(app().translationConfig.peek(), config(L::french, L::german));
}

TEST_F(LanguageInstalls, ClosingThePanelMidDownloadThenSuccessStillRecordsEverything) {
    changePair(L::french, L::german);
    queue.advanceSeconds(0.6);
    app().triggerLanguageDownload(L::korean);  // refused while the pair installs
    changePair(L::french, L::italian);         // queued
    surface.close();
    EXPECT_FALSE(app().pairInstallInFlight.peek()) << "closing ends the request at once";
    EXPECT_FALSE(app().preparingTranslationLanguage.peek());
    EXPECT_FALSE(app().pairInstallQueued.peek()) << "and runs the queue";
    downloads.succeed(0);  // the closed panel's download carries on and succeeds
    settle();
    EXPECT_TRUE(app().confirmedPairs.peek().contains(AppState::PairKey{L::french, L::german}));
    EXPECT_TRUE(app().installedLanguages.peek().contains(L::german));
    queue.advanceSeconds(0.6);
    EXPECT_EQ(shown(), (std::vector{config(L::french, L::german), config(L::french, L::italian)}));
}

TEST_F(LanguageInstalls, DownloadingEnglishFetchesEnglishToPortugueseAndConfirmsEnglish) {
    app().triggerLanguageDownload(L::english);
    EXPECT_EQ(shown(), std::vector{config(L::english, L::portuguese)});
    EXPECT_EQ(app().downloadingLanguage.peek(), L::english);
    EXPECT_EQ(app().preparingTranslationLanguage.peek(), L::english);
    finish(true);
    std::set<L> confirmed;
    for (const auto& [l, at] : app().confirmedLanguages.peek()) confirmed.insert(l);
    EXPECT_EQ(confirmed, std::set{L::english});
    EXPECT_EQ(app().confirmedPairs.peek().size(), 1u);
    EXPECT_TRUE(app().confirmedPairs.peek().contains(AppState::PairKey{L::english, L::english}));
    EXPECT_FALSE(app().downloadingLanguage.peek());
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
        services.holdStatusAnswers = true;
        services.statusRequests.clear();
        downloads.succeed();
        settle();
        EXPECT_EQ(app().preparingTranslationLanguage.peek().has_value(), c.preparingKeptForCheck);
        std::vector<std::size_t> lowLatencyQuestions;
        for (std::size_t i = 0; i < services.statusRequests.size(); ++i) {
            if (services.statusRequests[i].strategy == TranslationStrategy::lowLatency) lowLatencyQuestions.push_back(i);
        }
        ASSERT_EQ(lowLatencyQuestions.size(), c.preparingKeptForCheck ? 1u : 0u);
        for (auto i : lowLatencyQuestions) services.answerStatus(i, c.lowLatency);
        for (std::size_t i = 0; i < services.statusRequests.size(); ++i) {
            if (services.statusRequests[i].completion) services.answerStatus(i, Status::supported);
        }
        services.holdStatusAnswers = false;
        settle();
        EXPECT_EQ(downloads.requests.size(), c.lowLatencyPanel ? 2u : 1u);
        if (c.lowLatencyPanel) {
            EXPECT_EQ(downloads.requests.back().configuration,
                      config(L::french, L::german, TranslationStrategy::lowLatency));
            EXPECT_EQ(app().lowLatencyInstallInFlight.peek(), (AppState::PairKey{L::french, L::german}));
            EXPECT_EQ(app().preparingTranslationLanguage.peek(), L::german);
            EXPECT_FALSE(app().freshTranslationInstallActive()) << "a low-latency install does not count";
            surface.close();
            EXPECT_TRUE(app().lowLatencyConfirmedPairs.peek().empty()) << "dismissal confirms nothing";
            EXPECT_FALSE(app().lowLatencyInstallInFlight.peek());
        }
        EXPECT_FALSE(app().preparingTranslationLanguage.peek());
        const std::set<AppState::PairKey> both{{L::french, L::german}, {L::german, L::french}};
        EXPECT_EQ(app().lowLatencyConfirmedPairs.peek(), c.confirmed ? both : std::set<AppState::PairKey>{});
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
    EXPECT_EQ(app().lowLatencyConfirmedPairs.peek().size(), 2u);
    EXPECT_EQ(app().translationConfig.peek(), config(L::french, L::german, TranslationStrategy::lowLatency));
}

}  // namespace
}  // namespace ovara::testing
