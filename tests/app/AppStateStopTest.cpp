#include <string>
#include <vector>

#include "AppStateFixture.h"

namespace ovara::testing {
namespace {

class AppStateStop : public AppStateFixture {
protected:
    std::vector<std::string> log;
    std::vector<Subscription> subscriptions;

    template <class Field>
    void record(Field& field, std::string name) {
        subscriptions.push_back(field.observe([this, name] { log.push_back(name); }));
    }

    // A session in full swing: translating, something held, something pending.
    void busySession() {
        AppState& s = app();
        giveSession();
        s.isListening = true;
        s.pillState = PillState::translating;
        s.audioAmplitude = 0.4;
        s.handleFinalTranscript("Hello there.");
        settle();
        services.sessions.back()->succeed("Olá.");
        settle();
        s.handleInterimTranscript("and now");  // inside the final hold: held
        s.handleFinalTranscript("Second sentence.");
        settle();
        s.handleInterimTranscript("third one here");  // waits behind the running final
        s.handleFinalTranscript("Third sentence.");
        s.handleInterimTranscript("fourth");
        s.languageRestartTask = queue.postAfter(seconds(1.0), [] {});
        s.lockedPendingText = std::string("held");
        s.lockedPendingTask = queue.postAfter(seconds(1.0), [] {});
        s.translationErrorStreak = 3;
        s.lastVolatileSubmitted.set("fourth");
        s.lastVolatileSubmittedAt = queue.now();
        s.currentTranscriptIsFinal = true;
    }
};

TEST_F(AppStateStop, ResetsEverythingInItsOrder) {
    busySession();
    AppState& s = app();
    ASSERT_TRUE(s.translateInFlight.peek());
    ASSERT_TRUE(s.pendingTranslate.peek().has_value());
    s.isStarting = true;
    s.errorMessage = std::string("earlier");
    s.translationAvailable = true;
    auto restart = s.languageRestartTask.peek();
    auto release = s.lockedPendingTask.peek();
    auto task = s.translationTask.peek();

    router->onStop = [&] { log.push_back("router.stop"); };
    record(s.languageRestartTask, "languageRestartTask");
    record(s.lastStopTime, "lastStopTime");
    record(s.translationTask, "translationTask");
    record(s.pendingTranslate, "pendingTranslate");
    record(s.translateInFlight, "translateInFlight");
    record(s.lastVolatileSubmitted, "lastVolatileSubmitted");
    record(s.lastVolatileSubmittedAt, "lastVolatileSubmittedAt");
    record(s.translationErrorStreak, "translationErrorStreak");
    record(s.isListening, "isListening");
    record(s.pillState, "pillState");
    record(s.currentTranscript, "currentTranscript");
    record(s.currentTranslation, "currentTranslation");
    record(s.currentTranslationIsFinal, "currentTranslationIsFinal");
    record(s.currentTranscriptIsFinal, "currentTranscriptIsFinal");
    record(s.finalLockUntil, "finalLockUntil");
    record(s.lockedPendingTask, "lockedPendingTask");
    record(s.lockedPendingText, "lockedPendingText");
    record(s.translationSegmentID, "translationSegmentID");
    record(s.translationGeneration, "translationGeneration");
    record(s.audioAmplitude, "audioAmplitude");

    const auto segment = s.translationSegmentID.peek();
    const auto generation = s.translationGeneration.peek();
    s.stopListening();

    const std::vector<std::string> expected = {
        "languageRestartTask", "router.stop", "lastStopTime", "translationTask", "pendingTranslate",
        "translateInFlight", "lastVolatileSubmitted", "lastVolatileSubmittedAt", "translationErrorStreak",
        "isListening", "pillState", "currentTranscript", "currentTranslation", "currentTranslationIsFinal",
        "currentTranscriptIsFinal", "finalLockUntil", "lockedPendingTask", "lockedPendingText",
        "translationSegmentID", "translationGeneration", "audioAmplitude"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(restart->isCancelled());
    EXPECT_TRUE(release->isCancelled());
    EXPECT_TRUE(task.isCancelled());
    EXPECT_EQ(s.translationSegmentID.peek(), segment + 1);
    EXPECT_EQ(s.translationGeneration.peek(), generation + 1);
    EXPECT_EQ(s.lastStopTime.peek(), queue.now());
    EXPECT_EQ(s.pillState.peek(), PillState::collapsed);
    EXPECT_EQ(s.currentTranslation.peek(), "");
    EXPECT_EQ(s.finalLockUntil.peek(), kDistantPast);
    EXPECT_FALSE(s.lockedPendingText.peek().has_value());
    // Untouched by a stop.
    EXPECT_TRUE(s.isStarting.peek());
    EXPECT_EQ(s.errorMessage.peek(), "earlier");
    EXPECT_TRUE(s.translationAvailable.peek());
}

TEST_F(AppStateStop, IdleStopStillStopsTheRouterAndRaisesBothNumbers) {
    AppState& s = app();
    queue.advanceSeconds(3);
    s.stopListening();
    s.stopListening();
    EXPECT_EQ(router->stopCount, 2);
    EXPECT_EQ(s.lastStopTime.peek(), queue.now());
    EXPECT_EQ(s.translationSegmentID.peek(), 2);
    EXPECT_EQ(s.translationGeneration.peek(), 2);
}

TEST_F(AppStateStop, LateResultOfACancelledTranslationIsDropped) {
    AppState& s = app();
    auto session = giveSession();
    s.handleInterimTranscript("good morning");
    settle();
    ASSERT_EQ(session->requestCount(), 1u);
    s.stopListening();
    settle();
    session->succeed("bom dia");
    settle();
    EXPECT_EQ(s.currentTranslation.peek(), "");
    EXPECT_FALSE(s.translateInFlight.peek());
    EXPECT_FALSE(s.pendingTranslate.peek().has_value());
    EXPECT_EQ(s.translationErrorStreak.peek(), 0);

    // A request after the stop is not disturbed by the old task's end.
    s.handleInterimTranscript("good evening");
    settle();
    ASSERT_EQ(session->requestCount(), 2u);
    EXPECT_TRUE(s.translateInFlight.peek());
    session->succeed("boa noite");
    settle();
    EXPECT_EQ(s.currentTranslation.peek(), "boa noite");
}

TEST_F(AppStateStop, HeldTextIsLostAndRestartCancelled) {
    AppState& s = app();
    auto session = giveSession();
    s.handleFinalTranscript("Hello.");
    settle();
    session->succeed("Olá.");
    settle();
    s.handleInterimTranscript("held words");
    ASSERT_TRUE(s.lockedPendingText.peek().has_value());
    bool restarted = false;
    s.languageRestartTask = queue.postAfter(seconds(1.0), [&] { restarted = true; });
    s.stopListening();
    queue.advanceSeconds(5);
    EXPECT_FALSE(restarted);
    EXPECT_EQ(session->requestCount(), 1u);
}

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
