/*
 * Tests how updateTranslationConfig sets translationAvailable, translationConfig with its
 * preferred strategy, and translationTrigger. The inputs are the language pair, the reported
 * availability status, and the confirmations left by pair installs and downloads. The helpers
 * choose a pair and run an update, and confirmLowLatency makes fast translation find an installed
 * model. services records each status request and can hold its answer, so tests can answer out of
 * order. configurationUpdates counts computations, while translationTrigger moves only when the
 * applied configuration changes.
 */
#include "AppStateFixture.h"

namespace ovara::testing {
namespace {

using Status = LanguageAvailabilityStatus;
using S = SupportedLanguage;

class AppStateTranslationConfig : public AppStateFixture {
protected:
    void choose(S from, S to) { app().languagePair = LanguagePair{from, to}; }
    // Switching fast translation on finds the current pair's low-latency model installed.
    void confirmLowLatency() {
        services.defaultStatus = Status::installed;
        // Switched off, then on, so a computation runs with fast translation on after the
        // installed status is in place.
        app().useFastTranslation = false;
        app().useFastTranslation = true;
        settle();
    }
    void update() {
        app().updateTranslationConfig();
        settle();
    }
    TimePoint now() { return queue.now(); }
};

// Each case builds a fresh state, runs its confirm step under a supported default, then sets the
// real status and checks both availability and the applied configuration.
TEST_F(AppStateTranslationConfig, AvailabilityRule) {
    // A pair install confirms both languages and directions; a refresh that
    // finds the languages installed drops their own confirmations only.
    auto pairOnly = [this](S from, S to) {
        // After the refresh only the pair confirmation is left, covering either direction of the
        // pair.
        installPair(from, to);
        for (S l : {from, to}) services.setStatus(std::string(language::rawValue(l)), "en", Status::installed);
        app().refreshInstalledLanguages();
        settle();
    };
    struct Case {
        const char* name;
        S from, to;
        Status status;
        std::function<void()> confirm;
        bool available;
    };
    // Availability holds when the status is installed, when a pair confirmation covers the pair in
    // either direction, when both sides were downloaded, when one side is English and the other
    // was downloaded, or for English to English even when unsupported.
    const std::vector<Case> cases = {
        {"installed", S::french, S::german, Status::installed, [] {}, true},
        {"supported, nothing confirmed", S::french, S::german, Status::supported, [] {}, false},
        {"unsupported, nothing confirmed", S::french, S::german, Status::unsupported, [] {}, false},
        {"pair confirmed, sides not", S::french, S::german, Status::supported, [&] { pairOnly(S::german, S::french); }, true},
        {"another pair confirmed only", S::french, S::german, Status::supported, [&] { pairOnly(S::french, S::italian); }, false},
        {"both sides confirmed", S::french, S::german, Status::supported,
         [this] {
             downloadLanguage(S::french);
             downloadLanguage(S::german);
         },
         true},
        {"one side confirmed", S::french, S::german, Status::supported, [this] { downloadLanguage(S::german); }, false},
        {"english with the other side confirmed", S::english, S::german, Status::supported,
         [this] { downloadLanguage(S::german); }, true},
        {"english to english", S::english, S::english, Status::unsupported, [] {}, true},
    };
    for (const auto& c : cases) {
        // A fresh state and cleared statuses for each row, so confirmations from earlier rows
        // cannot leak in.
        state.reset();
        services.clearStatuses();
        services.defaultStatus = Status::supported;
        withDownloadPanel = true;
        AppState& s = makeState();
        c.confirm();
        queue.advanceSeconds(10000);  // age does not matter
        // Only now is the case's own status set, so the check sees just the confirmation and this
        // status.
        services.clearStatuses();
        services.defaultStatus = c.status;
        choose(c.from, c.to);
        update();
        EXPECT_EQ(s.translationAvailable.peek(), c.available) << c.name;
        const TranslationSessionConfiguration pairConfig{std::string(language::rawValue(c.from)),
                                                         std::string(language::rawValue(c.to)), std::nullopt};
        // Available cases adopt the chosen pair with no strategy; unavailable ones keep a
        // different configuration, so this equality must follow c.available.
        EXPECT_EQ(s.translationConfig.peek() == pairConfig, c.available) << c.name;
        // In every case the availability request carries no strategy.
        EXPECT_EQ(services.statusRequests.back().strategy, std::nullopt) << c.name;
    }
}

// An unavailable pair leaves in place the en to pt-BR configuration from the first update, so the
// trigger stays at 1.
TEST_F(AppStateTranslationConfig, UnavailablePairKeepsThePreviousConfiguration) {
    AppState& s = app();
    update();
    const TranslationSessionConfiguration previous{"en", "pt-BR", std::nullopt};
    ASSERT_EQ(s.translationConfig.peek(), previous);
    choose(S::french, S::german);
    services.defaultStatus = Status::supported;
    update();
    EXPECT_FALSE(s.translationAvailable.peek());
    EXPECT_EQ(s.translationConfig.peek(), previous);
    EXPECT_EQ(s.translationTrigger.peek(), 1);
}

// Two computations overlap while status answers are held. The newer one gets installed first, then
// the older one gets unsupported, yet only the newer result applies and the trigger rose only
// once.
TEST_F(AppStateTranslationConfig, OnlyTheLatestComputationApplies) {
    AppState& s = app();
    services.holdStatusAnswers = true;
    choose(S::french, S::german);
    s.updateTranslationConfig();
    choose(S::german, S::french);
    s.updateTranslationConfig();
    settle();
    ASSERT_EQ(services.statusRequests.size(), 2u);
    EXPECT_EQ(services.statusRequests[0].source, "fr");
    services.answerStatus(1, Status::installed);
    settle();
    services.answerStatus(0, Status::unsupported);  // the older answer arrives last
    settle();
    EXPECT_TRUE(s.translationAvailable.peek());
    EXPECT_EQ(s.translationConfig.peek(), (TranslationSessionConfiguration{"de", "fr", std::nullopt}));
    EXPECT_EQ(s.translationTrigger.peek(), 1);
}

// Two identical computations run, so configurationUpdates counts 2, but the result is unchanged
// and the trigger stays at 1.
TEST_F(AppStateTranslationConfig, RepeatingAnUnchangedComputationKeepsTheTrigger) {
    AppState& s = app();
    update();
    update();
    EXPECT_EQ(s.translationTrigger.peek(), 1);
    EXPECT_EQ(configurationUpdates(), 2);
}

// On the newer system a confirmed low-latency model gives lowLatency; turning fast translation off
// gives highFidelity and raises the trigger by one.
TEST_F(AppStateTranslationConfig, StrategyOnTheNewerSystem) {
    systemInfo.setSystemVersion(kLowLatencySystemVersion);
    AppState& s = app();
    choose(S::german, S::french);
    confirmLowLatency();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::lowLatency);
    const auto trigger = s.translationTrigger.peek();

    s.useFastTranslation = false;
    settle();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::highFidelity);
    EXPECT_EQ(s.translationTrigger.peek(), trigger + 1);

    // Another pair has no confirmed model.
    s.useFastTranslation = true;
    choose(S::french, S::italian);
    // French to Italian has no confirmation, so it falls back to highFidelity even with fast
    // translation on.
    update();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::highFidelity);
    choose(S::french, S::german);  // the confirmation covers both directions
    update();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::lowLatency);
}

// On the older system the configuration carries no strategy at all.
TEST_F(AppStateTranslationConfig, NoStrategyOnTheOlderSystem) {
    systemInfo.setSystemVersion(kLowLatencySystemVersion);
    AppState& s = app();
    confirmLowLatency();  // for English to Portuguese
    systemInfo.setSystemVersion(kBaselineSystemVersion);
    const auto trigger = s.translationTrigger.peek();
    // This update changes lowLatency to no strategy, which is the one rise of the trigger that the
    // later checks expect.
    update();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, std::nullopt);
    s.useFastTranslation = false;
    settle();
    s.useFastTranslation = true;
    settle();
    EXPECT_EQ(s.translationTrigger.peek(), trigger + 1);
    const auto updates = configurationUpdates();
    s.useFastTranslation = false;
    s.useFastTranslation = true;
    EXPECT_EQ(configurationUpdates(), updates + 2) << "every assignment reconfigures";
    // Each assignment reconfigures, but with no strategy on this system the configuration stays
    // the same, so the trigger does not move.
    EXPECT_EQ(s.translationTrigger.peek(), trigger + 1);
}

// Confirmations count as of the status answer, not the request: both downloads finish while the
// status is held, and the supported answers that come after still make the pair available.
TEST_F(AppStateTranslationConfig, ConfirmationsAreReadWhenTheStatusArrives) {
    withDownloadPanel = true;
    AppState& s = app();
    choose(S::french, S::german);
    services.holdStatusAnswers = true;
    s.updateTranslationConfig();
    settle();
    // A download confirms both languages while the status is asked.
    s.triggerLanguageDownload(S::french);
    packDownloads.succeed();
    settle();
    s.triggerLanguageDownload(S::german);
    packDownloads.succeed();
    settle();
    // Skips requests that have no completion left to call.
    for (std::size_t i = 0; i < services.statusRequests.size(); ++i) {
        if (services.statusRequests[i].completion) services.answerStatus(i, Status::supported);
    }
    settle();
    EXPECT_TRUE(s.translationAvailable.peek());
}

}  // namespace
}  // namespace ovara::testing
