/*
 * Checks AppState's plain model behaviour through AppStateFixture: its defaults after
 * construction, how preferences are read and written, and which observable fields notify on equal
 * writes. It also checks derived members that register observation, pair-key direction and the
 * translation provider's session handover. makeState builds the state under test and settle drains
 * the fake main queue.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "AppStateFixture.h"

namespace ovara::testing {
namespace {

using AppStateModel = AppStateFixture;

TEST_F(AppStateModel, FreshObjectHasItsDefaultsAndWritesNothing) {
    AppState& s = makeState();
    EXPECT_FALSE(s.isListening.peek());
    EXPECT_EQ(s.pillState.peek(), PillState::collapsed);
    EXPECT_EQ(s.audioSource.peek(), AudioSource::both);
    EXPECT_EQ(s.languagePair.peek(), (LanguagePair{SupportedLanguage::english, SupportedLanguage::portuguese}));
    // Pins the size of the default speech-supported set, so any change to that list shows up here.
    EXPECT_EQ(s.speechSupportedLanguages.peek().size(), 19u);
    EXPECT_TRUE(s.installedLanguages.peek().empty());
    EXPECT_TRUE(s.useFastTranslation.peek());
    EXPECT_TRUE(s.translationAvailable.peek());
    EXPECT_EQ(s.hotkeyKey.peek(), ShortcutKey::t);
    EXPECT_EQ(s.hotkeyModifiers.peek(), ModifierFlags::option());
    EXPECT_EQ(s.hotkeyDisplayString.peek(), "Alt+T");
    EXPECT_FALSE(s.translationConfig.peek().has_value());
    EXPECT_FALSE(s.translationProvider.session());
    // Construction writes no preference and queues no task.
    EXPECT_TRUE(preferences.values().empty());
    EXPECT_EQ(queue.pendingCount(), 0u);  // construction starts nothing

    // No hold, throttle or stop gap left from before the run.
    auto session = giveSession();
    // The first translation and the first start both go through at once, so nothing from
    // construction delays them.
    s.translateSegment("first words", false);
    settle();
    EXPECT_EQ(session->requestCount(), 1u);
    s.startListening();
    settle();
    EXPECT_EQ(router->starts.size(), 1u);
}

TEST_F(AppStateModel, SavedLanguagePairIsReadAtConstruction) {
    preferences.setString("languageFrom", "de");
    preferences.setString("languageTo", "fr");
    // The stored codes are turned back into languages when the state is built.
    EXPECT_EQ(makeState().languagePair.peek(), (LanguagePair{SupportedLanguage::german, SupportedLanguage::french}));
}

TEST_F(AppStateModel, FastTranslationPreferenceOnlyHonoursBooleans) {
    struct Case {
        const char* name;
        std::function<void(InMemoryPreferencesStore&)> seed;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"missing", [](auto&) {}, true},
        {"string", [](auto& p) { p.setString(kUseFastTranslationKey, "false"); }, true},
        {"false", [](auto& p) { p.setBool(kUseFastTranslationKey, false); }, false},
        {"true", [](auto& p) { p.setBool(kUseFastTranslationKey, true); }, true},
    };
    for (const auto& c : cases) {
        InMemoryPreferencesStore store;
        c.seed(store);
        // Each case gets its own store and AppState, so seeded values do not carry over.
        AppState s(session.environment(queue, store, localizer, services, systemInfo,
                                       std::make_unique<fakes::FakeAudioRouting>()));
        EXPECT_EQ(s.useFastTranslation.peek(), c.expected) << c.name;
    }
}

TEST_F(AppStateModel, EqualLanguagePairNotifiesNobodyButIsSavedAgain) {
    AppState& s = makeState();
    int notified = 0;
    auto sub = s.languagePair.observe([&] { ++notified; });
    // The default pair again: the equal value sends no notification but is still written once to
    // each key.
    s.languagePair = LanguagePair{SupportedLanguage::english, SupportedLanguage::portuguese};
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(preferences.writeCount("languageFrom"), 1);
    EXPECT_EQ(preferences.writeCount("languageTo"), 1);
    s.languagePair = LanguagePair{SupportedLanguage::german, SupportedLanguage::french};
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(preferences.stringValue("languageFrom"), "de");
    EXPECT_EQ(preferences.stringValue("languageTo"), "fr");
    // Generic code holding the plain field type saves as well.
    Observable<LanguagePair>& plain = s.languagePair;
    plain = LanguagePair{SupportedLanguage::german, SupportedLanguage::french};
    EXPECT_EQ(preferences.writeCount("languageFrom"), 3);
}

TEST_F(AppStateModel, EqualFastTranslationStillWritesAndReconfigures) {
    AppState& s = makeState();
    int notified = 0;
    auto sub = s.useFastTranslation.observe([&] { ++notified; });
    // Writing the default true notifies nobody, yet it still stores the key and triggers one
    // configuration update.
    s.useFastTranslation = true;
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(preferences.boolValue(kUseFastTranslationKey), true);
    EXPECT_EQ(configurationUpdates(), 1);
    s.useFastTranslation = false;
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(preferences.boolValue(kUseFastTranslationKey), false);
    EXPECT_EQ(preferences.writeCount(kUseFastTranslationKey), 2);
    EXPECT_EQ(configurationUpdates(), 2);
}

TEST_F(AppStateModel, FreshInstallIsActiveWhileEitherInstallRuns) {
    struct Case {
        bool pairInstall;
        bool download;
    };
    // Covers all four combinations of a running pair install and a single download; the expected
    // answer is their logical or.
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        // Dropping the old state first means a panel from the previous case cannot count.
        state.reset();
        withDownloadPanel = true;
        services.defaultStatus = LanguageAvailabilityStatus::supported;
        AppState& s = makeState();
        if (c.pairInstall) {  // the pair's panel comes up
            s.languagePair = LanguagePair{SupportedLanguage::english, SupportedLanguage::german};
            s.onLanguagePairChanged();
            // 0.6 s lets the debounced pair install open its panel.
            queue.advanceSeconds(0.6);
        }
        s.downloadingLanguage = c.download ? std::optional(SupportedLanguage::german) : std::nullopt;
        EXPECT_EQ(s.freshTranslationInstallActive(), c.pairInstall || c.download) << c.pairInstall << c.download;
    }
}

TEST_F(AppStateModel, PreparingDisplayLanguagePrefersTheSpeechModel) {
    AppState& s = makeState();
    EXPECT_EQ(s.preparingDisplayLanguage(), std::nullopt);
    s.preparingTranslationLanguage = SupportedLanguage::french;
    EXPECT_EQ(s.preparingDisplayLanguage(), SupportedLanguage::french);
    // When both are set, the speech model wins over the translation language.
    s.preparingSpeechModel = SupportedLanguage::german;
    EXPECT_EQ(s.preparingDisplayLanguage(), SupportedLanguage::german);
}

TEST_F(AppStateModel, DerivedMembersRegisterObservationOfTheirFields) {
    AppState& s = makeState();
    int changes = 0;
    // Reading the derived member inside tracking must register the fields it uses, so the later
    // write to downloadingLanguage fires the handler.
    auto install = withObservationTracking([&] { (void)s.freshTranslationInstallActive(); }, [&] { ++changes; });
    s.downloadingLanguage = SupportedLanguage::german;
    EXPECT_EQ(changes, 1);
    auto segment = withObservationTracking([&] { (void)s.currentTranslationSegmentID(); }, [&] { ++changes; });
    // A final segment changes what currentTranslationSegmentID reads, which fires the second
    // tracker.
    s.translateSegment("A final.", true);
    EXPECT_EQ(changes, 2);
}

TEST_F(AppStateModel, FieldsWithoutEqualityNotifyOnEveryWrite) {
    AppState& s = makeState();
    int actionWrites = 0, configWrites = 0, amplitudeWrites = 0, flagWrites = 0;
    auto a = s.openSettingsAction.observe([&] { ++actionWrites; });
    auto t = s.translationConfig.observe([&] { ++configWrites; });
    auto l = s.audioAmplitude.observe([&] { ++amplitudeWrites; });
    auto f = s.showTranscription.observe([&] { ++flagWrites; });
    AppState::Action open = [] {};
    // The same action written twice notifies twice, and so does the same empty configuration.
    s.openSettingsAction = open;
    s.openSettingsAction = open;
    s.translationConfig = std::nullopt;
    s.translationConfig = std::nullopt;
    // The amplitude compares values: of these four writes only the repeated 0.5 is skipped, while
    // both NaN writes notify.
    s.audioAmplitude = std::numeric_limits<double>::quiet_NaN();
    s.audioAmplitude = std::numeric_limits<double>::quiet_NaN();
    s.audioAmplitude = 0.5;
    s.audioAmplitude = 0.5;
    // The write equals the current value, so it notifies nothing.
    s.showTranscription = false;
    EXPECT_EQ(actionWrites, 2);
    EXPECT_EQ(configWrites, 2);
    EXPECT_EQ(amplitudeWrites, 3);  // a value that is not a number never equals
    EXPECT_EQ(flagWrites, 0);
}

TEST_F(AppStateModel, PairKeysAreDirected) {
    AppState::PairKey enDe{SupportedLanguage::english, SupportedLanguage::german};
    AppState::PairKey deEn{SupportedLanguage::german, SupportedLanguage::english};
    // Keys are directed: the two directions are unequal and hash differently, so each direction is
    // a separate entry.
    EXPECT_NE(enDe, deEn);
    EXPECT_EQ(enDe, (AppState::PairKey{SupportedLanguage::english, SupportedLanguage::german}));
    EXPECT_NE(std::hash<AppState::PairKey>{}(enDe), std::hash<AppState::PairKey>{}(deEn));
}

TEST_F(AppStateModel, SpeechAnalyzerFollowsTheRouter) {
    AppState& s = makeState();
    // The fixture's router starts without an analyzer, so the state reports none.
    EXPECT_FALSE(s.usesSpeechAnalyzer());
}

TEST_F(AppStateModel, SessionHandOverReplacesSessionAndConfiguration) {
    AppState& s = makeState();
    TranslationSessionConfiguration config{"en", "pt-BR", std::nullopt};
    auto first = giveSession(config);
    auto second = giveSession(config);
    // A second handover replaces the first session, and the configuration given with it is kept.
    EXPECT_EQ(s.translationProvider.session(), second);
    EXPECT_EQ(s.translationProvider.sessionConfig(), config);
}

}  // namespace
}  // namespace ovara::testing
