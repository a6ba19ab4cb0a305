#include "AppStateFixture.h"

namespace ovara::testing {
namespace {

using Status = LanguageAvailabilityStatus;
using S = SupportedLanguage;

class AppStateTranslationConfig : public AppStateFixture {
protected:
    void choose(S from, S to) { app().languagePair = LanguagePair{from, to}; }
    void update() {
        app().updateTranslationConfig();
        settle();
    }
    TimePoint now() { return queue.now(); }
};

TEST_F(AppStateTranslationConfig, AvailabilityRule) {
    struct Case {
        const char* name;
        S from, to;
        Status status;
        std::vector<S> confirmedLanguages;
        std::vector<AppState::PairKey> confirmedPairs;
        bool available;
    };
    const std::vector<Case> cases = {
        {"installed", S::french, S::german, Status::installed, {}, {}, true},
        {"supported, nothing confirmed", S::french, S::german, Status::supported, {}, {}, false},
        {"unsupported, nothing confirmed", S::french, S::german, Status::unsupported, {}, {}, false},
        {"pair confirmed, sides not", S::french, S::german, Status::supported, {}, {{S::french, S::german}}, true},
        {"reverse pair confirmed only", S::french, S::german, Status::supported, {}, {{S::german, S::french}}, false},
        {"both sides confirmed", S::french, S::german, Status::supported, {S::french, S::german}, {}, true},
        {"one side confirmed", S::french, S::german, Status::supported, {S::german}, {}, false},
        {"english with the other side confirmed", S::english, S::german, Status::supported, {S::german}, {}, true},
        {"english to english", S::english, S::english, Status::unsupported, {}, {}, true},
    };
    for (const auto& c : cases) {
        state.reset();
        AppState& s = makeState();
        choose(c.from, c.to);
        services.defaultStatus = c.status;
        std::map<S, TimePoint> languages;
        for (S l : c.confirmedLanguages) languages[l] = now() - seconds(10000);  // age does not matter
        s.confirmedLanguages = languages;
        std::map<AppState::PairKey, TimePoint> pairs;
        for (auto p : c.confirmedPairs) pairs[p] = now();
        s.confirmedPairs = pairs;
        update();
        EXPECT_EQ(s.translationAvailable.peek(), c.available) << c.name;
        EXPECT_EQ(s.translationConfig.peek().has_value(), c.available) << c.name;
        EXPECT_EQ(services.statusRequests.back().strategy, std::nullopt) << c.name;
    }
}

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

TEST_F(AppStateTranslationConfig, RepeatingAnUnchangedComputationKeepsTheTrigger) {
    AppState& s = app();
    update();
    update();
    EXPECT_EQ(s.translationTrigger.peek(), 1);
    EXPECT_EQ(s.configGeneration.peek(), 2);
}

TEST_F(AppStateTranslationConfig, StrategyOnTheNewerSystem) {
    systemInfo.setSystemVersion(kLowLatencySystemVersion);
    AppState& s = app();
    choose(S::german, S::french);
    s.lowLatencyConfirmedPairs = std::set<AppState::PairKey>{{S::german, S::french}};
    update();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::lowLatency);
    EXPECT_EQ(s.translationTrigger.peek(), 1);

    s.useFastTranslation = false;
    settle();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::highFidelity);
    EXPECT_EQ(s.translationTrigger.peek(), 2);

    // The reverse direction is not in the set.
    s.useFastTranslation = true;
    choose(S::french, S::german);
    update();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::highFidelity);
}

TEST_F(AppStateTranslationConfig, NoStrategyOnTheOlderSystem) {
    AppState& s = app();
    s.lowLatencyConfirmedPairs = std::set<AppState::PairKey>{{S::english, S::portuguese}};
    update();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, std::nullopt);
    s.useFastTranslation = false;
    settle();
    s.useFastTranslation = true;
    settle();
    EXPECT_EQ(s.translationTrigger.peek(), 1);
    EXPECT_EQ(s.configGeneration.peek(), 3);
}

TEST_F(AppStateTranslationConfig, ConfirmationsAreReadWhenTheStatusArrives) {
    AppState& s = app();
    choose(S::french, S::german);
    services.holdStatusAnswers = true;
    s.updateTranslationConfig();
    settle();
    s.confirmedPairs = std::map<AppState::PairKey, TimePoint>{{{S::french, S::german}, now()}};
    services.answerStatus(0, Status::supported);
    settle();
    EXPECT_TRUE(s.translationAvailable.peek());
}

}  // namespace
}  // namespace ovara::testing
