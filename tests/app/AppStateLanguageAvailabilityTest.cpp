/*
 * Tests how AppState decides which languages are installed, unavailable or usable for speech, from
 * statuses scripted on FakeTranslationServices and a fake speech-model preparation. A refresh asks
 * about every language in both directions with English, 36 requests each time, and combines the
 * answers with the short-lived confirmations left by the download panel. A pair that cannot be
 * used is repaired, saved and logged in one line. Speech preloads narrow speechSupportedLanguages;
 * where the analyzer system version is set, they also prepare the source language's model and fall
 * back to English when that fails.
 */
#include "app/AppStateFixture.h"
#include "fakes/FakeSpeechModelPreloading.h"
#include "support/LogRecorder.h"

namespace ovara::testing {
namespace {

using namespace std::chrono_literals;
using L = SupportedLanguage;

// A speech-model preparation that records what it was asked and lets the
// test play the platform's part.
using ScriptedPreloading = fakes::FakeSpeechModelPreloading;

class LanguageAvailability : public AppStateFixture {
protected:
    // Only these languages have a translation pack (paired with English).
    void installOnly(std::initializer_list<L> languages) {
        // Everything else is reported unsupported, and only the listed language → English
        // direction is installed.
        services.defaultStatus = LanguageAvailabilityStatus::unsupported;
        for (auto l : languages) services.setStatus(std::string(language::rawValue(l)), "en", LanguageAvailabilityStatus::installed);
    }
    AppState& withPair(L from, L to) {
        // The pair is stored before makeState, because the constructor reads it from preferences.
        preferences.setString("languageFrom", std::string(language::rawValue(from)));
        preferences.setString("languageTo", std::string(language::rawValue(to)));
        return makeState();
    }
};

TEST_F(LanguageAvailability, RefreshCountsEitherDirectionWithEnglishAndAlwaysHasEnglish) {
    services.defaultStatus = LanguageAvailabilityStatus::supported;
    // German counts through de→en and Spanish through en→es; English is in the set without being
    // asked about.
    services.setStatus("de", "en", LanguageAvailabilityStatus::installed);
    services.setStatus("en", "es", LanguageAvailabilityStatus::installed);
    withPair(L::english, L::german);
    app().refreshInstalledLanguages();
    settle();
    EXPECT_EQ(app().installedLanguages.peek(), (std::set<L>{L::english, L::german, L::spanish}));
}

// A language counts as unavailable only when neither direction with English
// is installed or could be; a live confirmation keeps it available.
TEST_F(LanguageAvailability, LanguagesNoPackReachesAreMarkedUnavailable) {
    services.defaultStatus = LanguageAvailabilityStatus::unsupported;
    services.setStatus("en", "es", LanguageAvailabilityStatus::installed);
    services.setStatus("fr", "en", LanguageAvailabilityStatus::supported);
    services.setStatus("en", "it", LanguageAvailabilityStatus::supported);
    services.setStatus("pt-BR", "en", LanguageAvailabilityStatus::installed);
    withDownloadPanel = true;
    makeState();
    // Construction alone marks nothing; only a refresh's answers can make a language unavailable.
    EXPECT_TRUE(app().unavailableLanguages.peek().empty()) << "nothing is marked before the platform answers";
    downloadLanguage(L::german);
    app().refreshInstalledLanguages();
    settle();
    std::set<L> expected;
    for (L l : language::allCases()) {
        // Spanish, Portuguese and German are installed (German through its live confirmation), and
        // French and Italian could be in one direction, so only the rest are unavailable.
        if (l != L::english && l != L::spanish && l != L::french && l != L::italian && l != L::portuguese && l != L::german) {
            expected.insert(l);
        }
    }
    EXPECT_EQ(app().unavailableLanguages.peek(), expected);
}

TEST_F(LanguageAvailability, OnlyTheNewestOfOverlappingRefreshesApplies) {
    // Answers are held, so both refreshes are in flight together and the test chooses the order in
    // which they arrive.
    services.holdStatusAnswers = true;
    makeState();
    app().refreshInstalledLanguages();
    app().refreshInstalledLanguages();
    settle();
    ASSERT_EQ(services.statusRequests.size(), 72u) << "18 languages, both directions, per refresh";
    // The second refresh reports German, the first Spanish; the first answers last.
    for (std::size_t i = 36; i < 72; ++i) {
        const auto& r = services.statusRequests[i];
        services.answerStatus(i, r.source == "de" ? LanguageAvailabilityStatus::installed : LanguageAvailabilityStatus::supported);
    }
    settle();
    // The first refresh's answers arrive last and report Spanish; they must be dropped, not
    // applied over the newer result.
    for (std::size_t i = 0; i < 36; ++i) {
        const auto& r = services.statusRequests[i];
        services.answerStatus(i, r.source == "es" ? LanguageAvailabilityStatus::installed : LanguageAvailabilityStatus::supported);
    }
    settle();
    EXPECT_EQ(app().installedLanguages.peek(), (std::set<L>{L::english, L::german}));
}

TEST_F(LanguageAvailability, ConfirmationsLiveJustUnderFiveMinutes) {
    installOnly({L::french});
    withDownloadPanel = true;
    makeState();
    auto refreshed = [&] {
        app().refreshInstalledLanguages();
        settle();
        return app().installedLanguages.peek();
    };
    // Confirmed now: each language with its pairs with English.
    for (L l : {L::german, L::italian, L::french}) downloadLanguage(l);

    // At 299 s the confirmations made at time zero are still alive.
    queue.advance(299s);
    EXPECT_TRUE(refreshed().contains(L::german)) << "a live confirmation counts as installed";
    // The refresh above saw French installed and dropped its confirmation at once, so the
    // platform's word now decides.
    services.setStatus("fr", "en", LanguageAvailabilityStatus::unsupported);
    EXPECT_FALSE(refreshed().contains(L::french)) << "reported installed, its confirmation went at once";
    // German reported installed loses its own confirmation; its pair with English lives on.
    services.setStatus("de", "en", LanguageAvailabilityStatus::installed);
    // This refresh sees German installed and drops German's own confirmation, while the
    // confirmations of its pairs with English remain.
    refreshed();
    services.setStatus("de", "en", LanguageAvailabilityStatus::unsupported);
    EXPECT_TRUE(usable(L::english, L::german)) << "through the pair's confirmation";
    EXPECT_TRUE(usable(L::german, L::english)) << "in both directions";

    // At 300 s every confirmation has expired: Italian, which only had one, is gone, and
    // English→German is no longer usable.
    queue.advance(1s);
    EXPECT_FALSE(refreshed().contains(L::italian));
    EXPECT_FALSE(usable(L::english, L::german));
}

TEST_F(LanguageAvailability, UnusablePairsAreRepairedAndSaved) {
    struct Case {
        L from, to;
        std::initializer_list<L> installed;
        L expectedFrom, expectedTo;
        const char* logged;  // the one line that says so, or none
    };
    const Case cases[] = {
        {L::french, L::german, {L::german}, L::english, L::german,
         "language pair fr→de cannot be used (French has no translation installed); changed to en→de and saved"},
        {L::german, L::french, {}, L::english, L::english,
         "language pair de→fr cannot be used (German has no translation installed; French has no translation "
         "installed); changed to en→en and saved"},
        {L::french, L::english, {}, L::english, L::english,
         "language pair fr→en cannot be used (French has no translation installed); changed to en→en and saved"},
        {L::english, L::french, {L::spanish, L::german}, L::english, L::german,  // first in table order
         "language pair en→fr cannot be used (French has no translation installed); changed to en→de and saved"},
        {L::spanish, L::french, {L::spanish, L::french}, L::spanish, L::french, nullptr},  // usable: untouched
    };
    for (const auto& c : cases) {
        state.reset();
        // Statuses are cleared between cases, so each case's installOnly starts from nothing.
        services.clearStatuses();
        installOnly(c.installed);
        withPair(c.from, c.to);
        // The recorder is made after construction, so only the refresh's repair line is counted.
        LogRecorder log;
        app().refreshInstalledLanguages();
        settle();
        const LanguagePair expected{c.expectedFrom, c.expectedTo};
        EXPECT_EQ(app().languagePair.peek(), expected) << language::rawValue(c.from) << "->" << language::rawValue(c.to);
        EXPECT_EQ(LanguagePair::savedOrDefault(preferences), expected);
        // Each repair line is logged under the "ovara.app: " prefix, and a usable pair logs
        // nothing.
        EXPECT_EQ(log.lines, c.logged ? std::vector<std::string>{std::string("ovara.app: ") + c.logged} : std::vector<std::string>{});
    }
}

TEST_F(LanguageAvailability, RepairStopsARunningSession) {
    installOnly({L::german});
    withPair(L::french, L::german);
    // Starting waits for a refresh that repairs French→German to English→German, so the route
    // starts with the English locale.
    app().startListening();
    settle();
    ASSERT_EQ(router->starts.size(), 1u);
    EXPECT_EQ(router->starts[0].locale, "en-US") << "the route starts with the pair the awaited refresh repaired";
    EXPECT_EQ(router->stopCount, 0) << "nothing was listening yet";

    services.clearStatuses();
    // With nothing installed, the next refresh repairs the pair to English→English and stops the
    // running session.
    installOnly({});
    app().refreshInstalledLanguages();
    settle();
    EXPECT_FALSE(app().isListening.peek());
    EXPECT_EQ(app().languagePair.peek(), (LanguagePair{L::english, L::english}));
}

TEST_F(LanguageAvailability, SpeechModelFailureForAnotherLanguageOnlyBarsIt) {
    withPair(L::english, L::german);
    // While Japanese is marked as preparing, a failure for French only removes French from speech,
    // clears the marker, sets no error and leaves the pair alone.
    app().preparingSpeechModel = L::japanese;
    app().handleSpeechInstallFailure(L::french);
    EXPECT_FALSE(app().speechSupportedLanguages.peek().contains(L::french));
    EXPECT_FALSE(app().preparingSpeechModel.peek().has_value());
    EXPECT_FALSE(app().errorMessage.peek().has_value());
    EXPECT_EQ(app().languagePair.peek(), (LanguagePair{L::english, L::german}));
}

TEST_F(LanguageAvailability, FailedLanguagesStayOutOfEveryLaterSpeechRefresh) {
    // Only French has a recognizer registered, yet English is also listed as supported.
    session.speechRecognition.addRecognizer("fr-FR");
    withPair(L::french, L::german);
    app().refreshSpeechSupportedLanguages();
    EXPECT_EQ(app().speechSupportedLanguages.peek(), (std::set<L>{L::english, L::french}));
    // A failed language stays out of later refreshes, even English.
    app().handleSpeechInstallFailure(L::english);
    app().refreshSpeechSupportedLanguages();
    EXPECT_EQ(app().speechSupportedLanguages.peek(), (std::set<L>{L::french}));
}

// Without the analyzer system version the preload only narrows the speech languages to English,
// repairs the French source and never asks the analyzer for anything.
TEST_F(LanguageAvailability, ClassicPreloadNarrowsSpeechLanguagesAndLeavesModelsAlone) {
    ScriptedPreloading analyzer;
    withPair(L::french, L::german);
    router->analyzer = &analyzer;
    LogRecorder log;
    app().preload();
    settle();
    EXPECT_EQ(app().speechSupportedLanguages.peek(), (std::set<L>{L::english}));
    EXPECT_EQ(app().languagePair.peek().from, L::english) << "French has no recognizer here";
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(),
                         "ovara.app: language pair fr\u2192de cannot be used (French has no speech recognition); "
                         "changed to en\u2192de and saved"),
              1)
        << ::testing::PrintToString(log.lines);
    EXPECT_TRUE(analyzer.locales.empty());
    EXPECT_FALSE(analyzer.onInstallFailure);
    EXPECT_FALSE(app().preparingSpeechModel.peek().has_value());
}

TEST_F(LanguageAvailability, AnalyzerPreloadMarksThePreparationAndFallsBackOnFailure) {
    systemInfo.setSystemVersion(kAnalyzerSystemVersion);
    // Supported locales match by language alone: en-US, pt-PT and fr-CA give English, Portuguese
    // and French.
    session.speechAnalysis.supported = {"en-US", "pt-PT", "fr-CA"};
    ScriptedPreloading analyzer;
    withPair(L::french, L::german);
    router->analyzer = &analyzer;
    app().preload();
    settle();
    EXPECT_EQ(app().speechSupportedLanguages.peek(), (std::set<L>{L::english, L::french, L::portuguese}))
        << "language codes match whatever the region";
    // Only the source language's model is prepared, asked for with its own fr-FR locale.
    ASSERT_EQ(analyzer.locales, std::vector<std::string>{"fr-FR"});

    analyzer.start();
    EXPECT_EQ(app().preparingSpeechModel.peek(), L::french);
    EXPECT_EQ(app().preparingDisplayLanguage(), L::french);
    // A failed install moves the source to English, shows the fallback message and clears the
    // marker; the later end leaves it cleared.
    analyzer.onInstallFailure("fr-FR");
    settle();
    EXPECT_EQ(app().languagePair.peek().from, L::english);
    EXPECT_EQ(app().errorMessage.peek(), "Couldn't download the speech model for French. Falling back to English.");
    EXPECT_FALSE(app().preparingSpeechModel.peek().has_value());
    analyzer.end();
    EXPECT_FALSE(app().preparingSpeechModel.peek().has_value());
}

TEST_F(LanguageAvailability, PreparationEndKeepsANewerLanguagesMarker) {
    systemInfo.setSystemVersion(kAnalyzerSystemVersion);
    ScriptedPreloading analyzer;
    withPair(L::english, L::german);
    router->analyzer = &analyzer;
    app().preload();
    analyzer.start();
    // A marker set after the preparation began belongs to another language, so the end of this
    // preparation must leave it in place.
    app().preparingSpeechModel = L::japanese;
    analyzer.end();
    EXPECT_EQ(app().preparingSpeechModel.peek(), L::japanese);
}

}  // namespace
}  // namespace ovara::testing
