#include <string>
#include <vector>

#include "AppStateFixture.h"

namespace ovara::testing {
namespace {

class TranslationQueue : public AppStateFixture {
protected:
    void SetUp() override { session = giveSession(); }

    // Whether an interim text entered the queue (took a generation).
    bool entersQueue(const std::string& text, bool isFinal = false) {
        auto before = app().translationGeneration.peek();
        app().translateSegment(text, isFinal);
        return app().translationGeneration.peek() != before;
    }
    // Answers the running request and lets the queue move on.
    void answer(const std::string& translated) {
        session->succeed(translated);
        settle();
    }
    void failRunning() {
        session->fail();
        settle();
    }
    // A final translation shown now, which starts the 1.2 s hold.
    void showFinal(const std::string& text = "Done.") {
        app().translateSegment(text, true);
        settle();
        answer("[" + text + "]");
    }

    std::shared_ptr<fakes::FakeTranslationSession> session;
};

TEST_F(TranslationQueue, InterimThrottle) {
    struct Case {
        const char* name;
        const char* previous;
        double elapsed;
        const char* current;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"same count within the window", "one two three", 1.9, "one two tree", false},
        {"same count after the window", "one two three", 2.1, "one two tree", true},
        {"fewer words at once", "one two three", 0.1, "one two", true},
        {"two more words", "one two", 0.5, "one two three four", false},
        {"three more words", "one two", 0.5, "one two three four five", true},
        {"a tab joins words", "one two", 0.5, "one two three\tfour\tfive", false},
        {"double spaces make no empty words", "one two", 0.5, "one  two  three  four", false},
        {"exactly at the window edge", "one two", 2.0, "one two three", false},
    };
    for (const auto& c : cases) {
        state.reset();
        session = giveSession();
        session->autoReply = [](const std::string& t) { return TranslationOutcome(t); };
        ASSERT_TRUE(entersQueue(c.previous)) << c.name;
        settle();
        queue.advanceSeconds(c.elapsed);
        EXPECT_EQ(entersQueue(c.current), c.passes) << c.name;
    }
}

TEST_F(TranslationQueue, FinalRequestResetsTheThrottle) {
    session->autoReply = [](const std::string& t) { return TranslationOutcome(t); };
    ASSERT_TRUE(entersQueue("one two three four"));
    settle();
    ASSERT_TRUE(entersQueue("The end.", true));
    EXPECT_EQ(app().lastVolatileSubmitted.peek(), "");
    EXPECT_EQ(app().lastVolatileSubmittedAt.peek(), kDistantPast);
    settle();
    queue.advanceSeconds(1.25);  // past the hold, still inside the 2 s window
    EXPECT_TRUE(entersQueue("one two three four five"));
}

TEST_F(TranslationQueue, SameTextIsComparedByCanonicalEquivalence) {
    ASSERT_TRUE(entersQueue("caf\xC3\xA9 ol\xC3\xA9"));
    queue.advanceSeconds(5);
    EXPECT_FALSE(entersQueue("cafe\xCC\x81 ol\xC3\xA9"));
}

TEST_F(TranslationQueue, OneRunsOneWaitsAndOvertakenResultsAreDropped) {
    AppState& s = app();
    ASSERT_TRUE(entersQueue("one"));
    settle();
    ASSERT_EQ(session->requestCount(), 1u);
    ASSERT_TRUE(entersQueue("one two three four"));
    ASSERT_TRUE(entersQueue("one two three four five six seven"));
    ASSERT_TRUE(entersQueue("one two"));
    EXPECT_EQ(s.pendingTranslate.peek()->text, "one two");
    EXPECT_EQ(s.pendingTranslate.peek()->gen, 4);

    answer("um");  // generation 1 is stale
    EXPECT_EQ(s.currentTranslation.peek(), "");
    ASSERT_EQ(session->requestCount(), 2u);
    EXPECT_EQ(session->requestText(1), "one two");
    EXPECT_TRUE(s.translateInFlight.peek());
    EXPECT_FALSE(s.pendingTranslate.peek().has_value());
    answer("um dois");
    EXPECT_EQ(s.currentTranslation.peek(), "um dois");
    EXPECT_FALSE(s.currentTranslationIsFinal.peek());
    EXPECT_FALSE(s.translateInFlight.peek());
}

TEST_F(TranslationQueue, PendingFinalIsNeverDisplacedByInterimText) {
    AppState& s = app();
    ASSERT_TRUE(entersQueue("good"));
    settle();
    ASSERT_TRUE(entersQueue("good morning to you"));
    ASSERT_TRUE(entersQueue("Good morning to you all.", true));
    EXPECT_TRUE(s.pendingTranslate.peek()->isFinal);
    const auto gen = s.translationGeneration.peek();
    EXPECT_FALSE(entersQueue("and"));
    EXPECT_EQ(s.translationGeneration.peek(), gen);
    EXPECT_EQ(s.lastVolatileSubmitted.peek(), "and");  // it passed the throttle before it was dropped

    answer("bom");
    answer("Bom dia a todos.");
    EXPECT_EQ(s.currentTranslation.peek(), "Bom dia a todos.");
    EXPECT_TRUE(s.currentTranslationIsFinal.peek());
    EXPECT_EQ(s.finalLockUntil.peek(), queue.now() + seconds(1.2));
    EXPECT_EQ(s.translationSegmentID.peek(), 1);
}

TEST_F(TranslationQueue, InterimTextIsHeldAfterAFinalAndReleasedAfterTheHold) {
    AppState& s = app();
    showFinal();
    queue.advanceSeconds(0.5);
    EXPECT_FALSE(entersQueue("next words"));
    EXPECT_EQ(s.lockedPendingText.peek(), "next words");
    queue.advanceSeconds(0.74);
    EXPECT_EQ(session->requestCount(), 1u);
    queue.advanceSeconds(0.02);
    EXPECT_FALSE(s.lockedPendingText.peek().has_value());
    EXPECT_FALSE(s.lockedPendingTask.peek());
    ASSERT_EQ(session->requestCount(), 2u);
    EXPECT_EQ(session->requestText(1), "next words");
}

TEST_F(TranslationQueue, OnlyTheLatestHeldTextIsReleased) {
    showFinal();
    EXPECT_FALSE(entersQueue("first held"));
    queue.advanceSeconds(0.3);
    EXPECT_FALSE(entersQueue("second held text"));
    queue.advanceSeconds(2);
    ASSERT_EQ(session->requestCount(), 2u);
    EXPECT_EQ(session->requestText(1), "second held text");
}

TEST_F(TranslationQueue, FinalDuringTheHoldDropsHeldTextButKeepsTheHold) {
    AppState& s = app();
    showFinal();
    const auto holdEnd = s.finalLockUntil.peek();
    EXPECT_FALSE(entersQueue("held"));
    EXPECT_TRUE(entersQueue("Another final.", true));
    EXPECT_FALSE(s.lockedPendingText.peek().has_value());
    EXPECT_EQ(s.finalLockUntil.peek(), holdEnd);
    EXPECT_FALSE(entersQueue("held again"));  // the hold goes on
    settle();
    answer("[Another final.]");  // a new hold starts from now
    queue.advanceSeconds(1.0);
    EXPECT_EQ(session->requestCount(), 2u);
    queue.advanceSeconds(1.3);
    ASSERT_EQ(session->requestCount(), 3u);
    EXPECT_EQ(session->requestText(2), "held again");
}

TEST_F(TranslationQueue, ReleasedTextStillMeetsTheSameTextRule) {
    AppState& s = app();
    ASSERT_TRUE(entersQueue("A.", true));
    settle();
    ASSERT_TRUE(entersQueue("same words"));  // submitted before the final is shown
    answer("[A.]");
    EXPECT_EQ(s.lastVolatileSubmitted.peek(), "same words");
    EXPECT_FALSE(entersQueue("same words"));  // held
    queue.advanceSeconds(2);
    EXPECT_FALSE(s.lockedPendingText.peek().has_value());
    EXPECT_EQ(session->requestCount(), 2u);  // released, then dropped as the same text
}

TEST_F(TranslationQueue, SwitchedOffTranslationShowsTheSourceAtOnce) {
    AppState& s = app();
    s.translationAvailable = false;
    s.translateSegment("hello there", false);
    EXPECT_EQ(s.currentTranslation.peek(), "hello there");
    EXPECT_FALSE(s.currentTranslationIsFinal.peek());
    EXPECT_EQ(s.translationSegmentID.peek(), 0);
    s.translateSegment("Hello there.", true);
    EXPECT_EQ(s.currentTranslation.peek(), "Hello there.");
    EXPECT_TRUE(s.currentTranslationIsFinal.peek());
    EXPECT_EQ(s.translationSegmentID.peek(), 1);
    settle();
    EXPECT_EQ(session->requestCount(), 0u);
    EXPECT_EQ(s.translationGeneration.peek(), 0);
}

TEST_F(TranslationQueue, FailureShowsTheSourceTextWithItsFinalFlag) {
    AppState& s = app();
    s.translateSegment("Where is it?", true);
    settle();
    failRunning();
    EXPECT_EQ(s.currentTranslation.peek(), "Where is it?");
    EXPECT_TRUE(s.currentTranslationIsFinal.peek());
    EXPECT_EQ(s.finalLockUntil.peek(), kDistantPast);  // no hold after a failure
    EXPECT_EQ(s.translationErrorStreak.peek(), 1);
    EXPECT_FALSE(s.translateInFlight.peek());
}

TEST_F(TranslationQueue, EightFailuresSwitchTranslationOffEvenWhenStale) {
    AppState& s = app();
    s.translateSegment("Sentence.", true);
    settle();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(s.translationAvailable.peek()) << i;
        s.translateSegment("Overtaking " + std::to_string(i) + ".", true);  // the running one is now stale
        failRunning();
    }
    EXPECT_EQ(s.currentTranslation.peek(), "");  // stale failures show nothing
    EXPECT_EQ(s.translationErrorStreak.peek(), 8);
    EXPECT_FALSE(s.translationAvailable.peek());
}

TEST_F(TranslationQueue, StreakCountsUpToEightAndStaleSuccessDoesNotReset) {
    AppState& s = app();
    for (int i = 0; i < 7; ++i) {
        s.translateSegment("Sentence " + std::to_string(i) + ".", true);
        settle();
        failRunning();
    }
    EXPECT_EQ(s.translationErrorStreak.peek(), 7);
    EXPECT_TRUE(s.translationAvailable.peek());
    s.translateSegment("Stale.", true);
    settle();
    s.translateSegment("Newer.", true);
    answer("[Stale.]");  // stale success: the streak stays
    EXPECT_EQ(s.translationErrorStreak.peek(), 7);
    failRunning();
    EXPECT_EQ(s.translationErrorStreak.peek(), 8);
    EXPECT_FALSE(s.translationAvailable.peek());
    s.translateSegment("Now shown directly.", true);
    EXPECT_EQ(s.currentTranslation.peek(), "Now shown directly.");
}

TEST_F(TranslationQueue, ShownSuccessResetsTheStreak) {
    AppState& s = app();
    s.translateSegment("One.", true);
    settle();
    failRunning();
    s.translateSegment("Two.", true);
    settle();
    answer("Dois.");
    EXPECT_EQ(s.translationErrorStreak.peek(), 0);
}

class TranslationQueueSessionWait : public TranslationQueue {
protected:
    void SetUp() override {}  // no session until the test gives one

    // A final request that finds no session and starts waiting for one.
    AppState& requestWithoutSession(const std::string& text = "Hello.") {
        app().translateSegment(text, true);
        settle();
        return app();
    }
};

TEST_F(TranslationQueueSessionWait, SessionArrivingLaterIsFoundAtTheNextCheck) {
    AppState& s = requestWithoutSession();
    const TimePoint failedAt = queue.now();
    queue.advanceSeconds(0.12);
    session = giveSession();
    queue.advanceSeconds(0.02);
    EXPECT_EQ(session->requestCount(), 0u);
    queue.advanceSeconds(0.011);
    ASSERT_EQ(session->requestCount(), 1u);
    EXPECT_EQ(queue.now() - failedAt, seconds(0.151));
    answer("Olá.");
    EXPECT_EQ(s.currentTranslation.peek(), "Olá.");
    EXPECT_EQ(s.translationErrorStreak.peek(), 0);
}

TEST_F(TranslationQueueSessionWait, NoSessionRetriesAfterTenPausesAndCountsOneFailure) {
    AppState& s = requestWithoutSession();
    queue.advanceSeconds(0.49);
    EXPECT_TRUE(s.translateInFlight.peek());
    queue.advanceSeconds(0.02);
    EXPECT_FALSE(s.translateInFlight.peek());
    EXPECT_EQ(s.translationErrorStreak.peek(), 1);
    EXPECT_EQ(s.currentTranslation.peek(), "Hello.");
}

TEST_F(TranslationQueueSessionWait, SessionForAnotherPairIsNeverReady) {
    AppState& s = requestWithoutSession();
    queue.advanceSeconds(0.1);
    session = giveSession(TranslationSessionConfiguration{"en", "de", std::nullopt});
    queue.advanceSeconds(0.35);
    EXPECT_EQ(session->requestCount(), 0u);
    queue.advanceSeconds(0.06);
    ASSERT_EQ(session->requestCount(), 1u);  // the retry uses whatever session is held
    answer("Hallo.");
    EXPECT_EQ(s.currentTranslation.peek(), "Hallo.");
}

TEST_F(TranslationQueueSessionWait, SessionWithAStrategyStillCountsAsReady) {
    requestWithoutSession();
    session = giveSession(TranslationSessionConfiguration{"en", "pt-BR", TranslationStrategy::highFidelity});
    queue.advanceSeconds(0.051);
    EXPECT_EQ(session->requestCount(), 1u);
}

TEST_F(TranslationQueueSessionWait, OvertakenRequestIsNotRetried) {
    AppState& s = requestWithoutSession("First.");
    s.translateSegment("Second.", true);  // pending; the first is now stale
    session = giveSession();
    queue.advanceSeconds(0.06);
    ASSERT_EQ(session->requestCount(), 1u);
    EXPECT_EQ(session->requestText(0), "Second.");
    EXPECT_EQ(s.translationErrorStreak.peek(), 0);
}

TEST_F(TranslationQueueSessionWait, StopDuringTheWaitEndsItQuietly) {
    AppState& s = requestWithoutSession();
    queue.advanceSeconds(0.1);
    s.stopListening();
    session = giveSession();
    queue.advanceSeconds(1);
    EXPECT_EQ(session->requestCount(), 0u);
    EXPECT_EQ(s.translationErrorStreak.peek(), 0);
    EXPECT_EQ(s.currentTranslation.peek(), "");
}

class TranslationQueueLowLatency : public TranslationQueue {
protected:
    void SetUp() override {
        app().lowLatencyConfirmedPairs = std::set<AppState::PairKey>{
            {SupportedLanguage::english, SupportedLanguage::portuguese},
            {SupportedLanguage::portuguese, SupportedLanguage::english},
            {SupportedLanguage::english, SupportedLanguage::german}};
        app().updateTranslationConfig();
        settle();
        session = giveSession(*app().translationConfig.peek());
    }
};

TEST_F(TranslationQueueLowLatency, FailureWithdrawsTheStrategyOnTheNewerSystem) {
    systemInfo.setSystemVersion(kLowLatencySystemVersion);
    AppState& s = app();
    s.updateTranslationConfig();
    settle();
    ASSERT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::lowLatency);
    s.translateSegment("Hello.", true);
    settle();
    failRunning();
    EXPECT_EQ(s.lowLatencyConfirmedPairs.peek(),
              (std::set<AppState::PairKey>{{SupportedLanguage::english, SupportedLanguage::german}}));
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::highFidelity);
}

TEST_F(TranslationQueueLowLatency, FailureKeepsThePairsOnTheOlderSystem) {
    AppState& s = app();
    s.translateSegment("Hello.", true);
    settle();
    failRunning();
    EXPECT_EQ(s.lowLatencyConfirmedPairs.peek().size(), 3u);
}

}  // namespace
}  // namespace ovara::testing
