/*
 * Tests how AppState's stopListening ends a session: the router stop, the order of field resets,
 * the segment bump, dropped queue work, cancelled holds and restarts, and what later calls do. The
 * fixture's record helper observes chosen fields and appends each change's name to log, so a test
 * can compare the order of notifications with an expected list. busySession builds a state that
 * has a scheduled restart, a running final, a waiting final and held interim text, all in place
 * before the stop. Time moves only through queue.advanceSeconds, so each timer assertion is
 * checked at an exact instant.
 */
#include <string>
#include <vector>

#include "AppStateFixture.h"

namespace ovara::testing {
namespace {

class AppStateStop : public AppStateFixture {
protected:
    // Names of changed fields in the order their observers fired; the first test also appends the
    // router stop here through router->onStop.
    std::vector<std::string> log;
    // Holds every handle returned by observe for the rest of the test, as the other tests keep
    // theirs in named variables.
    std::vector<Subscription> subscriptions;

    template <class Field>
    void record(Field& field, std::string name) {
        // name is captured by value because the parameter ends with the call while the observer
        // lives on, and capturing this lets every observer append to the one shared log.
        subscriptions.push_back(field.observe([this, name] { log.push_back(name); }));
    }

    // A session in full swing: a source-switch restart scheduled, a final
    // translating, another waiting, interim text held back.
    void busySession() {
        AppState& s = app();
        giveSession();
        s.isListening = true;
        s.onAudioSourceChanged();  // stops, and restarts in a second
        // Set again because onAudioSourceChanged stops listening, so the state looks live when the
        // stop under test comes.
        s.isListening = true;
        s.pillState = PillState::translating;
        s.audioAmplitude = 0.4;
        s.handleFinalTranscript("Hello there.");
        // The first final is the session's earliest request; answering it shows the translation
        // and starts the hold that makes the next interim text wait.
        settle();
        services.sessions.back()->succeed("Olá.");
        settle();
        s.handleInterimTranscript("and now");  // inside the final hold: held
        // This final drops the held text and becomes the running request that the stop will cut
        // off.
        s.handleFinalTranscript("Second sentence.");
        settle();
        s.handleInterimTranscript("third one here");
        s.handleFinalTranscript("Third sentence.");  // waits behind the running final
        s.handleInterimTranscript("fourth");  // held
        s.currentTranscriptIsFinal = true;
    }
};

TEST_F(AppStateStop, ResetsEverythingInItsOrder) {
    busySession();
    AppState& s = app();
    auto session = services.sessions.back();
    const auto requests = session->requestCount();
    // Guards the setup: the running request is the second final, so the third final is still
    // waiting behind it.
    ASSERT_EQ(session->requestText(requests - 1), "Second sentence.");
    // These two fields are not in the expected reset list; the last two expectations check that
    // the stop leaves them alone.
    s.errorMessage = std::string("earlier");
    s.translationAvailable = true;
    // Cleared so the final check counts only router starts that come after the stop.
    router->starts.clear();

    // Putting the router stop in the same log shows that it happens before any field reset.
    router->onStop = [&] { log.push_back("router.stop"); };
    record(s.isListening, "isListening");
    record(s.pillState, "pillState");
    record(s.currentTranscript, "currentTranscript");
    record(s.currentTranslation, "currentTranslation");
    record(s.currentTranslationIsFinal, "currentTranslationIsFinal");
    record(s.currentTranscriptIsFinal, "currentTranscriptIsFinal");
    record(s.audioAmplitude, "audioAmplitude");

    const auto segment = s.currentTranslationSegmentID();
    s.stopListening();

    const std::vector<std::string> expected = {
        "router.stop", "isListening", "pillState", "currentTranscript", "currentTranslation",
        "currentTranslationIsFinal", "currentTranscriptIsFinal", "audioAmplitude"};
    EXPECT_EQ(log, expected);
    // The stop raises the segment ID by exactly one.
    EXPECT_EQ(s.currentTranslationSegmentID(), segment + 1);
    EXPECT_EQ(s.pillState.peek(), PillState::collapsed);
    EXPECT_EQ(s.currentTranslation.peek(), "");

    // The running translation's late answer shows nothing, and the waiting
    // request is gone.
    session->succeed("Segunda frase.");
    settle();
    EXPECT_EQ(s.currentTranslation.peek(), "");
    // The count is unchanged from before the stop, so the waiting third final was never sent.
    EXPECT_EQ(session->requestCount(), requests);

    // Neither the hold nor the running request outlives the session: the
    // held text's words go out at once.
    s.handleInterimTranscript("fourth");
    settle();
    // Exactly one new request, sent at once: a hold still in place would have held it, and a
    // request still running would have made it wait.
    ASSERT_EQ(session->requestCount(), requests + 1);
    EXPECT_EQ(session->requestText(requests), "fourth");
    session->succeed("quarto");
    settle();

    // Held text is never released, the restart never comes.
    EXPECT_EQ(queue.pendingCount(), 0u) << "no timer outlives the session";
    // Five seconds covers the one-second restart set by onAudioSourceChanged, with time to spare.
    queue.advanceSeconds(5);
    EXPECT_EQ(session->requestCount(), requests + 1);
    EXPECT_TRUE(router->starts.empty());
    // Untouched by a stop.
    EXPECT_EQ(s.errorMessage.peek(), "earlier");
    EXPECT_TRUE(s.translationAvailable.peek());
}

TEST_F(AppStateStop, IdleStopStillStopsTheRouterRaisesTheSegmentAndDelaysTheNextStart) {
    AppState& s = app();
    // Moves the clock well past creation, so any delay counted from creation is already over.
    queue.advanceSeconds(3);
    s.stopListening();
    s.stopListening();
    EXPECT_EQ(router->stopCount, 2);
    EXPECT_EQ(s.currentTranslationSegmentID(), 2);
    s.startListening();
    settle();
    queue.advanceSeconds(0.499);
    EXPECT_TRUE(router->starts.empty()) << "half a second after the stop";
    queue.advanceSeconds(0.001);
    EXPECT_EQ(router->starts.size(), 1u);
}

// A stop that comes while startListening is still under way does not cancel it: exactly one router
// start runs and isListening ends true.
TEST_F(AppStateStop, AStartUnderWayOutlivesAStop) {
    AppState& s = app();
    s.startListening();
    s.stopListening();
    s.startListening();  // still starting: ignored
    queue.advanceSeconds(1);
    EXPECT_EQ(router->starts.size(), 1u);
    EXPECT_TRUE(s.isListening.peek());
}

// After a stop the same text passes the throttle again, and the failure streak restarts. Seven
// failures, then a stop, then one more leaves translation on, where eight in a row would switch it
// off.
TEST_F(AppStateStop, ForgetsTheThrottleAndTheFailureStreak) {
    AppState& s = app();
    auto session = giveSession();
    s.translateSegment("same words", false);
    settle();
    session->succeed("mesmas palavras");
    settle();
    s.stopListening();
    s.translateSegment("same words", false);
    settle();
    EXPECT_EQ(session->requestCount(), 2u) << "the same text again after a stop";
    session->succeed("mesmas palavras");
    settle();

    auto fail = [&](const std::string& text) {
        s.translateSegment(text, true);
        settle();
        session->fail();
        settle();
    };
    for (int i = 0; i < 7; ++i) fail("Failing " + std::to_string(i) + ".");
    s.stopListening();
    fail("After the stop.");
    EXPECT_TRUE(s.translationAvailable.peek()) << "one failure since the stop";
}

// A stop frees the queue at once, even though the request from before the stop has not yet ended.
TEST_F(AppStateStop, LateResultOfACancelledTranslationIsDropped) {
    AppState& s = app();
    auto session = giveSession();
    s.handleInterimTranscript("good morning");
    settle();
    ASSERT_EQ(session->requestCount(), 1u);
    s.stopListening();
    settle();

    // A request after the stop goes out at once and is not disturbed by the
    // old task's late end.
    s.handleInterimTranscript("good evening");
    settle();
    ASSERT_EQ(session->requestCount(), 2u);
    // Answers request 0, the one from before the stop; its late success shows nothing.
    session->succeed("bom dia", 0);
    settle();
    EXPECT_EQ(s.currentTranslation.peek(), "");
    s.handleInterimTranscript("good evening to all of you");
    settle();
    // Request 1 is still running, so the new text only waits; the stale answer did not mark the
    // queue idle.
    EXPECT_EQ(session->requestCount(), 2u) << "waits: the old task freed nothing";
    // Request 1's answer is overtaken by the waiting text, so it is not shown, and the waiting
    // request runs as the third.
    session->succeed("boa noite", 1);
    settle();
    ASSERT_EQ(session->requestCount(), 3u);
    session->succeed("boa noite a todos");
    settle();
    EXPECT_EQ(s.currentTranslation.peek(), "boa noite a todos");
}

// Text held after a shown final and a pending one-second restart both end with the stop: five
// seconds later there is no router start and no second request.
TEST_F(AppStateStop, HeldTextIsLostAndRestartCancelled) {
    AppState& s = app();
    auto session = giveSession();
    s.handleFinalTranscript("Hello.");
    settle();
    session->succeed("Olá.");
    settle();
    s.handleInterimTranscript("held words");
    settle();
    ASSERT_EQ(session->requestCount(), 1u);
    s.isListening = true;
    s.onAudioSourceChanged();  // a restart in a second
    s.stopListening();
    queue.advanceSeconds(5);
    EXPECT_TRUE(router->starts.empty());
    EXPECT_EQ(session->requestCount(), 1u);
}

// Destroys the state while a request is running and a configuration status request is unanswered,
// then answers the request and runs the timers; the test passes if nothing crashes on the way.
TEST_F(AppStateStop, DestroyingTheStateWithWorkUnderWayIsSafe) {
    AppState& s = app();
    auto session = giveSession();
    s.handleInterimTranscript("one two");
    s.updateTranslationConfig();
    settle();
    state.reset();
    session->succeed("late");
    queue.advanceSeconds(5);
    SUCCEED();
}

}  // namespace
}  // namespace ovara::testing
