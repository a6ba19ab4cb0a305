/*
 * Tests what AppState does when the language pair changes. When idle it reconfigures and runs a
 * debounced pair install. When listening it stops and restarts half a second later, and it holds
 * the restart while the source's speech model downloads. A source the recognizer cannot handle
 * falls back to English. The fixture's listening helper starts a session and checks it runs,
 * changePair mirrors the pickers, and starts counts route starts on the fake router.
 */
#include "app/AppStateFixture.h"
#include "fakes/FakeSpeechModelPreloading.h"

namespace ovara::testing {
namespace {

using L = SupportedLanguage;

class PairChanges : public AppStateFixture {
protected:
    AppState& listening() {
        app().startListening();
        settle();
        EXPECT_TRUE(app().isListening.peek());
        return app();
    }
    void changePair(L from, L to) {
        app().languagePair = LanguagePair{from, to};
        app().onLanguagePairChanged();
    }
    std::size_t starts() const { return router->starts.size(); }
};

TEST_F(PairChanges, ReconfiguresAndInstallsButStartsNoSessionWhenNotListening) {
    services.defaultStatus = LanguageAvailabilityStatus::supported;
    changePair(L::french, L::german);
    settle();
    ASSERT_FALSE(services.statusRequests.empty());
    EXPECT_EQ(services.statusRequests.back().target, "de") << "reconfigured for the new pair";
    // With the status supported the new pair is not installed, so translation is marked
    // unavailable.
    EXPECT_FALSE(app().translationAvailable.peek());
    services.statusRequests.clear();
    // Three seconds is past the debounce, and the only new question is the pair install's.
    queue.advanceSeconds(3.0);
    EXPECT_EQ(services.statusRequests.size(), 1u) << "the pair install asked about the pack";
    EXPECT_EQ(starts(), 0u);
}

TEST_F(PairChanges, ARunningSessionRestartsHalfASecondLater) {
    listening();
    changePair(L::english, L::german);
    EXPECT_FALSE(app().isListening.peek());
    EXPECT_EQ(router->stopCount, 1);
    EXPECT_TRUE(app().sessionSettling()) << "the restart is still to come";
    // At 0.49 s the restart is still pending; the step to 0.5 s brings the second route start.
    queue.advanceSeconds(0.49);
    EXPECT_EQ(starts(), 1u);
    queue.advanceSeconds(0.01);
    settle();
    ASSERT_EQ(starts(), 2u);
    EXPECT_TRUE(app().isListening.peek());
    EXPECT_FALSE(app().sessionSettling());
}

TEST_F(PairChanges, AStopDuringTheHalfSecondCancelsTheRestart) {
    listening();
    changePair(L::english, L::german);
    queue.advanceSeconds(0.2);
    app().stopListening();  // the global shortcut, say
    // Two seconds is well past the restart time, yet only the first start exists.
    queue.advanceSeconds(2.0);
    EXPECT_EQ(starts(), 1u);
}

// A source whose speech model downloads holds the restart until the download
// has ended, whether it succeeded or not.
TEST_F(PairChanges, ASpeechModelDownloadHoldsTheRestartUntilItEnds) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "download fails" : "download succeeds");
        // The previous AppState holds the previous loop's analyzer pointer, so it goes first.
        state.reset();
        systemInfo.setSystemVersion(kAnalyzerSystemVersion);
        fakes::FakeSpeechModelPreloading analyzer;
        makeState();
        // Set after makeState, because that is where the router fake is created.
        router->analyzer = &analyzer;
        listening();
        changePair(L::french, L::german);
        // The new source's locale reaches the preloader before the session is stopped.
        ASSERT_EQ(analyzer.locales, std::vector<std::string>{"fr-FR"});
        EXPECT_EQ(router->stopCount, 1) << "prepared first, then stopped";
        analyzer.start();
        EXPECT_EQ(app().preparingSpeechModel.peek(), L::french);
        queue.advanceSeconds(2.0);
        EXPECT_EQ(starts(), 1u) << "the work item finds the model preparing";
        if (fails) analyzer.onInstallFailure("fr-FR");
        settle();
        analyzer.end();
        settle();
        queue.advanceSeconds(0.5);
        EXPECT_EQ(starts(), 2u);
        // On success French stays as the source; on failure it falls back to English. Either way
        // the route starts once the download ends.
        EXPECT_EQ(app().languagePair.peek().from, fails ? L::english : L::french);
        EXPECT_FALSE(app().preparingSpeechModel.peek());
        state.reset();  // before the analyzer it points at
    }
}

TEST_F(PairChanges, AnUnsupportedSourceBecomesEnglishAndNothingElseHappens) {
    // With English the only supported source, a Japanese source is replaced before anything else
    // runs.
    app().speechSupportedLanguages = std::set{L::english};
    listening();
    services.statusRequests.clear();
    changePair(L::japanese, L::german);
    queue.advanceSeconds(3.0);
    EXPECT_EQ(app().languagePair.peek(), (LanguagePair{L::english, L::german}));
    EXPECT_EQ(preferences.stringValue("languageFrom"), "en");
    EXPECT_TRUE(services.statusRequests.empty()) << "no reconfiguration, no install";
    EXPECT_TRUE(app().isListening.peek());
    EXPECT_EQ(router->stopCount, 0);
}

}  // namespace
}  // namespace ovara::testing
