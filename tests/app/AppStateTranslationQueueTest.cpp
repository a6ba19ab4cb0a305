/*
 * Tests the translation queue behind translateSegment: the interim throttle, the same-text rule,
 * one running and one waiting request, the hold after a shown final, and what is shown when
 * translation is off or fails. It also covers the failure streak that switches translation off
 * after eight failures, the wait for a session, and the withdrawal of a low-latency strategy on
 * failure. The fixture's sent reports whether a request reached the session at once, answer and
 * failRunning end the running request, and showFinal starts a hold. failuresUntilSwitchedOff
 * measures how much of the streak is left, and the subclasses start with no session or with
 * low-latency confirmations already in place.
 */
#include <string>
#include <vector>

#include "AppStateFixture.h"

namespace ovara::testing {
namespace {

class TranslationQueue : public AppStateFixture {
protected:
    // Every test starts with a session held, so requests can run at once.
    void SetUp() override { session = giveSession(); }

    // Whether a request reaches the idle session at once.
    bool sent(const std::string& text, bool isFinal = false) {
        const auto before = session->requestCount();
        app().translateSegment(text, isFinal);
        settle();
        // A request that is held, throttled, dropped or left waiting leaves the count unchanged,
        // so all of these read as false.
        return session->requestCount() != before;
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
        // The final is sent, and answering it right away shows it.
        app().translateSegment(text, true);
        settle();
        answer("[" + text + "]");
    }
    // Failed final requests it takes, from an idle queue, until translation
    // switches off: what the failure streak so far leaves.
    int failuresUntilSwitchedOff() {
        int failures = 0;
        // The cap of 20 makes the loop return a number even if translation never switches off.
        while (app().translationAvailable.peek() && failures < 20) {
            app().translateSegment("Failing " + std::to_string(failures) + ".", true);
            settle();
            failRunning();
            ++failures;
        }
        return failures;
    }

    // Replaced by the tests that rebuild the state, so it always points to the session the current
    // state uses.
    std::shared_ptr<fakes::FakeTranslationSession> session;
};

// Interim text passes if it has fewer words than the last text sent, at least three more, or comes
// more than 2 s later; the same count at up to 2.0 s, the edge included, is dropped. For example,
// "one two" followed by four words is +2 and dropped, while five words is +3 and passes.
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
        // autoReply echoes each text back as its translation, so each row's two requests are
        // answered without further steps.
        session->autoReply = [](const std::string& t) { return TranslationOutcome(t); };
        ASSERT_TRUE(sent(c.previous)) << c.name;
        queue.advanceSeconds(c.elapsed);
        EXPECT_EQ(sent(c.current), c.passes) << c.name;
    }
}

TEST_F(TranslationQueue, FinalRequestResetsTheThrottle) {
    // Each would be dropped against the interim text sent before the final.
    for (const char* next : {"one two three four", "one two three four five"}) {
        // The first candidate repeats the earlier interim text and the second adds only one word,
        // yet both pass once a final has been sent in between.
        state.reset();
        session = giveSession();
        session->autoReply = [](const std::string& t) { return TranslationOutcome(t); };
        ASSERT_TRUE(sent("one two three four"));
        ASSERT_TRUE(sent("The end.", true));
        queue.advanceSeconds(1.25);  // past the hold, still inside the 2 s window
        EXPECT_TRUE(sent(next)) << next;
    }
}

TEST_F(TranslationQueue, SameTextIsComparedByCanonicalEquivalence) {
    session->autoReply = [](const std::string& t) { return TranslationOutcome(t); };
    ASSERT_TRUE(sent("caf\xC3\xA9 ol\xC3\xA9"));
    queue.advanceSeconds(5);
    EXPECT_FALSE(sent("cafe\xCC\x81 ol\xC3\xA9"));
}

// Later requests take the single waiting slot in turn, each replacing the one before.
TEST_F(TranslationQueue, OneRunsOneWaitsAndOvertakenResultsAreDropped) {
    AppState& s = app();
    // Against the last text sent, "one", four words is +3 and seven words is +3 over four, while
    // "one two" has fewer, so each passes the throttle and takes over the waiting slot.
    ASSERT_TRUE(sent("one"));
    s.translateSegment("one two three four", false);
    s.translateSegment("one two three four five six seven", false);
    s.translateSegment("one two", false);
    settle();
    EXPECT_EQ(session->requestCount(), 1u) << "the others wait";

    answer("um");  // overtaken: not shown
    EXPECT_EQ(s.currentTranslation.peek(), "");
    ASSERT_EQ(session->requestCount(), 2u) << "only the latest waiting request runs";
    EXPECT_EQ(session->requestText(1), "one two");
    answer("um dois");
    EXPECT_EQ(s.currentTranslation.peek(), "um dois");
    EXPECT_FALSE(s.currentTranslationIsFinal.peek());
    EXPECT_EQ(session->requestCount(), 2u) << "nothing was left waiting";
    EXPECT_TRUE(sent("Next.", true)) << "the queue is idle again";
}

// A waiting final keeps its slot: the later interim "and" is dropped rather than queued, and the
// final is shown with segment 1.
TEST_F(TranslationQueue, PendingFinalIsNeverDisplacedByInterimText) {
    AppState& s = app();
    ASSERT_TRUE(sent("good"));
    s.translateSegment("good morning to you", false);
    s.translateSegment("Good morning to you all.", true);
    s.translateSegment("and", false);

    answer("bom");
    ASSERT_EQ(session->requestCount(), 2u);
    EXPECT_EQ(session->requestText(1), "Good morning to you all.");
    answer("Bom dia a todos.");
    EXPECT_EQ(s.currentTranslation.peek(), "Bom dia a todos.");
    EXPECT_TRUE(s.currentTranslationIsFinal.peek());
    EXPECT_EQ(s.currentTranslationSegmentID(), 1);
    EXPECT_EQ(session->requestCount(), 2u) << "the interim text was dropped, not kept waiting";
    // It passed the throttle before it was dropped: it counts as sent.
    queue.advanceSeconds(1.3);  // past the hold
    EXPECT_FALSE(sent("and"));
}

// Interim text sent during the hold after a shown final waits. The steps of 0.5, 0.74 and 0.02 s
// put its release between 1.24 and 1.26 s after the final was shown, and it is sent only once.
TEST_F(TranslationQueue, InterimTextIsHeldAfterAFinalAndReleasedAfterTheHold) {
    showFinal();
    queue.advanceSeconds(0.5);
    EXPECT_FALSE(sent("next words"));
    queue.advanceSeconds(0.74);
    EXPECT_EQ(session->requestCount(), 1u);
    queue.advanceSeconds(0.02);
    ASSERT_EQ(session->requestCount(), 2u);
    EXPECT_EQ(session->requestText(1), "next words");
    answer("palavras");
    queue.advanceSeconds(5);
    EXPECT_EQ(session->requestCount(), 2u) << "released once";
}

// Each held text replaces the one before, so only "second held text" is sent when the hold ends.
TEST_F(TranslationQueue, OnlyTheLatestHeldTextIsReleased) {
    showFinal();
    EXPECT_FALSE(sent("first held"));
    queue.advanceSeconds(0.3);
    EXPECT_FALSE(sent("second held text"));
    queue.advanceSeconds(2);
    ASSERT_EQ(session->requestCount(), 2u);
    EXPECT_EQ(session->requestText(1), "second held text");
}

// Runs twice. Both runs check that a final sent during the hold drops the earlier held text and
// withdraws its release. The second run also checks that text held after that final is released
// 1.3 s after the final's answer.
TEST_F(TranslationQueue, FinalDuringTheHoldDropsHeldTextButKeepsTheHold) {
    for (bool heldAgain : {false, true}) {
        state.reset();
        session = giveSession();
        showFinal();
        EXPECT_FALSE(sent("held"));
        EXPECT_TRUE(sent("Another final.", true));
        EXPECT_EQ(queue.pendingCount(), 0u) << "the release is withdrawn";
        queue.advanceSeconds(0.6);
        if (heldAgain) {
            EXPECT_FALSE(sent("held again"));  // the hold goes on
        }
        answer("[Another final.]");  // a new hold starts from now
        queue.advanceSeconds(1.0);
        EXPECT_EQ(session->requestCount(), 2u) << "the first hold's end releases nothing";
        queue.advanceSeconds(0.3);
        if (heldAgain) {
            ASSERT_EQ(session->requestCount(), 3u);
            EXPECT_EQ(session->requestText(2), "held again");
        } else {
            EXPECT_EQ(session->requestCount(), 2u) << "the text held before the final is gone";
        }
    }
}

// Released text is compared with the last text sent: "same words" was already translated, so
// releasing it sends nothing.
TEST_F(TranslationQueue, ReleasedTextStillMeetsTheSameTextRule) {
    ASSERT_TRUE(sent("A.", true));
    app().translateSegment("same words", false);  // submitted before the final is shown
    answer("[A.]");
    ASSERT_EQ(session->requestCount(), 2u);
    answer("mesmas palavras");
    EXPECT_FALSE(sent("same words"));  // held
    queue.advanceSeconds(2);
    EXPECT_EQ(session->requestCount(), 2u);  // released, then dropped as the same text
}

// With translation off, the text is shown as the translation at once with its final flag, only the
// final raises the segment ID, and no request is sent.
TEST_F(TranslationQueue, SwitchedOffTranslationShowsTheSourceAtOnce) {
    AppState& s = app();
    s.translationAvailable = false;
    s.translateSegment("hello there", false);
    EXPECT_EQ(s.currentTranslation.peek(), "hello there");
    EXPECT_FALSE(s.currentTranslationIsFinal.peek());
    EXPECT_EQ(s.currentTranslationSegmentID(), 0);
    s.translateSegment("Hello there.", true);
    EXPECT_EQ(s.currentTranslation.peek(), "Hello there.");
    EXPECT_TRUE(s.currentTranslationIsFinal.peek());
    EXPECT_EQ(s.currentTranslationSegmentID(), 1);
    settle();
    EXPECT_EQ(session->requestCount(), 0u);
}

// A failure shows the source text with its final flag, starts no hold and counts toward the
// streak: after two failures, six more switch translation off.
TEST_F(TranslationQueue, FailureShowsTheSourceTextWithItsFinalFlag) {
    AppState& s = app();
    s.translateSegment("Where is it?", true);
    settle();
    failRunning();
    EXPECT_EQ(s.currentTranslation.peek(), "Where is it?");
    EXPECT_TRUE(s.currentTranslationIsFinal.peek());
    EXPECT_TRUE(sent("right after")) << "no hold after a failure, and the queue is idle";
    failRunning();
    EXPECT_EQ(failuresUntilSwitchedOff(), 6) << "both failures counted";
}

// Each round queues a new final and then fails the running request, which is stale by then; eight
// such failures still switch translation off.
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
    EXPECT_FALSE(s.translationAvailable.peek());
}

// After seven failures a stale success leaves the streak as it is, so the eighth failure switches
// translation off, and finals are then shown directly.
TEST_F(TranslationQueue, StreakCountsUpToEightAndStaleSuccessDoesNotReset) {
    AppState& s = app();
    for (int i = 0; i < 7; ++i) {
        s.translateSegment("Sentence " + std::to_string(i) + ".", true);
        settle();
        failRunning();
    }
    EXPECT_TRUE(s.translationAvailable.peek());
    s.translateSegment("Stale.", true);
    settle();
    s.translateSegment("Newer.", true);
    answer("[Stale.]");  // stale success: the streak stays
    EXPECT_TRUE(s.translationAvailable.peek());
    failRunning();  // the eighth
    EXPECT_FALSE(s.translationAvailable.peek());
    s.translateSegment("Now shown directly.", true);
    EXPECT_EQ(s.currentTranslation.peek(), "Now shown directly.");
}

// A success that is shown resets the streak, so eight new failures are needed afterwards.
TEST_F(TranslationQueue, ShownSuccessResetsTheStreak) {
    AppState& s = app();
    s.translateSegment("One.", true);
    settle();
    failRunning();
    s.translateSegment("Two.", true);
    settle();
    answer("Dois.");
    EXPECT_EQ(s.currentTranslation.peek(), "Dois.");
    EXPECT_EQ(failuresUntilSwitchedOff(), 8);
}

// Starts with no session, so requests go through the wait for one.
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

// A session given 0.12 s after the first attempt is not used at 0.14 s but is found by 0.151 s.
// The success that follows leaves the streak whole, so eight failures are still needed.
TEST_F(TranslationQueueSessionWait, SessionArrivingLaterIsFoundAtTheNextCheck) {
    AppState& s = requestWithoutSession();
    const TimePoint failedAt = queue.now();
    queue.advanceSeconds(0.12);
    session = giveSession();
    queue.advanceSeconds(0.02);
    EXPECT_EQ(session->requestCount(), 0u);
    queue.advanceSeconds(0.011);
    ASSERT_EQ(session->requestCount(), 1u);
    // Pins the exact instant of the send, measured from the failed attempt.
    EXPECT_EQ(queue.now() - failedAt, seconds(0.151));
    answer("Olá.");
    EXPECT_EQ(s.currentTranslation.peek(), "Olá.");
    EXPECT_EQ(failuresUntilSwitchedOff(), 8);
}

// With no session the wait ends about 0.5 s in: the source is shown and one failure counts, so
// seven more switch translation off.
TEST_F(TranslationQueueSessionWait, NoSessionRetriesAfterTenPausesAndCountsOneFailure) {
    AppState& s = requestWithoutSession();
    queue.advanceSeconds(0.49);
    EXPECT_EQ(s.currentTranslation.peek(), "") << "still waiting";
    queue.advanceSeconds(0.02);
    EXPECT_EQ(s.currentTranslation.peek(), "Hello.");
    session = giveSession();
    EXPECT_EQ(failuresUntilSwitchedOff(), 7) << "the wait counted one failure and left the queue idle";
}

// The checks skip a session set up for English to German, but when the wait ends the request is
// retried on that session and its answer is shown.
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

// A session that differs only by having a strategy counts as ready; it is found at the first
// check, 0.051 s in.
TEST_F(TranslationQueueSessionWait, SessionWithAStrategyStillCountsAsReady) {
    requestWithoutSession();
    session = giveSession(TranslationSessionConfiguration{"en", "pt-BR", TranslationStrategy::highFidelity});
    queue.advanceSeconds(0.051);
    EXPECT_EQ(session->requestCount(), 1u);
}

// Once a session arrives only the newest final is sent; the overtaken first request is neither
// retried nor counted as a failure.
TEST_F(TranslationQueueSessionWait, OvertakenRequestIsNotRetried) {
    AppState& s = requestWithoutSession("First.");
    s.translateSegment("Second.", true);  // pending; the first is now stale
    session = giveSession();
    queue.advanceSeconds(0.06);
    ASSERT_EQ(session->requestCount(), 1u);
    EXPECT_EQ(session->requestText(0), "Second.");
    failRunning();
    EXPECT_EQ(s.currentTranslation.peek(), "Second.");
    EXPECT_EQ(failuresUntilSwitchedOff(), 7) << "the overtaken request counted no failure";
}

// A stop during the wait ends it: a later session gets no request, nothing is shown and no failure
// is counted.
TEST_F(TranslationQueueSessionWait, StopDuringTheWaitEndsItQuietly) {
    AppState& s = requestWithoutSession();
    queue.advanceSeconds(0.1);
    s.stopListening();
    session = giveSession();
    queue.advanceSeconds(1);
    EXPECT_EQ(session->requestCount(), 0u);
    EXPECT_EQ(s.currentTranslation.peek(), "");
    EXPECT_EQ(failuresUntilSwitchedOff(), 8);
}

// Confirms low-latency models for English with German and English with Portuguese on the newer
// system. It then returns to the baseline system and gives a session for the resulting English to
// Portuguese configuration.
class TranslationQueueLowLatency : public TranslationQueue {
protected:
    void SetUp() override {
        // Switching fast translation on finds the low-latency models of
        // English with German, then with Portuguese, installed.
        systemInfo.setSystemVersion(kLowLatencySystemVersion);
        for (auto to : {SupportedLanguage::german, SupportedLanguage::portuguese}) {
            app().languagePair = LanguagePair{SupportedLanguage::english, to};
            app().useFastTranslation = false;
            app().useFastTranslation = true;
            settle();
        }
        systemInfo.setSystemVersion(kBaselineSystemVersion);
        app().updateTranslationConfig();
        settle();
        // The session's configuration is taken from the app's own, so the session matches the
        // current pair.
        session = giveSession(*app().translationConfig.peek());
    }
    // Dereferences the strategy, so callers must be on the newer system, where a strategy is set.
    TranslationStrategy strategyFor(SupportedLanguage from, SupportedLanguage to) {
        app().languagePair = LanguagePair{from, to};
        app().updateTranslationConfig();
        settle();
        return *app().translationConfig.peek()->preferredStrategy;
    }
};

// On the newer system a failed request withdraws the low-latency model for the current pair in
// both directions, while other pairs keep theirs.
TEST_F(TranslationQueueLowLatency, FailureWithdrawsTheStrategyOnTheNewerSystem) {
    systemInfo.setSystemVersion(kLowLatencySystemVersion);
    AppState& s = app();
    s.updateTranslationConfig();
    settle();
    ASSERT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::lowLatency);
    s.translateSegment("Hello.", true);
    settle();
    failRunning();
    EXPECT_EQ(s.translationConfig.peek()->preferredStrategy, TranslationStrategy::highFidelity);
    EXPECT_EQ(strategyFor(SupportedLanguage::portuguese, SupportedLanguage::english), TranslationStrategy::highFidelity)
        << "withdrawn in both directions";
    EXPECT_EQ(strategyFor(SupportedLanguage::english, SupportedLanguage::german), TranslationStrategy::lowLatency)
        << "other pairs keep theirs";
}

// On the older system a failure leaves the confirmations in place, so both directions still get
// lowLatency once the newer system is back.
TEST_F(TranslationQueueLowLatency, FailureKeepsThePairsOnTheOlderSystem) {
    AppState& s = app();
    s.translateSegment("Hello.", true);
    settle();
    failRunning();
    systemInfo.setSystemVersion(kLowLatencySystemVersion);
    EXPECT_EQ(strategyFor(SupportedLanguage::english, SupportedLanguage::portuguese), TranslationStrategy::lowLatency);
    EXPECT_EQ(strategyFor(SupportedLanguage::portuguese, SupportedLanguage::english), TranslationStrategy::lowLatency);
}

}  // namespace
}  // namespace ovara::testing
