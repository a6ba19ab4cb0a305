/*
 * Ends a listening session on the main thread and returns all session and translation queue state
 * to idle.
 */
#include "app/AppState.h"

namespace ovara {

// Cancels pending restarts and retries first, so none can restart after this stop. It records
// lastStopTime, which startSequence uses for its start gap.
void AppState::stopListening() {
    OVARA_ASSERT_MAIN_THREAD();
    if (auto restart = languageRestartTask.peek()) restart->cancel();
    languageRestartTask = nullptr;
    if (auto retry = sourceSwitchRetryTask.peek()) retry->cancel();
    sourceSwitchRetryTask = nullptr;
    if (audioRouter) audioRouter->stop();
    lastStopTime = queue_.now();
    translationTask.peek().cancel();
    translationTask = TaskHandle();
    pendingTranslate.set(kNoPendingTranslation);
    translateInFlight = false;
    lastVolatileSubmitted.set(kEmptyText);
    lastVolatileSubmittedAt = kDistantPast;
    translationErrorStreak = 0;
    isListening = false;
    pillState = PillState::collapsed;
    currentTranscript.set(kEmptyText);
    currentTranslation.set(kEmptyText);
    currentTranslationIsFinal = false;
    currentTranscriptIsFinal = false;
    finalLockUntil = kDistantPast;
    if (auto release = lockedPendingTask.peek()) release->cancel();
    lockedPendingTask = nullptr;
    lockedPendingText.set(kNoText);
    // Bumping both counters makes any result still on its way fail the generation checks in
    // showTranslation and recordFailure.
    translationSegmentID.modify([](std::int64_t& id) { ++id; });
    translationGeneration.modify([](std::int64_t& gen) { ++gen; });
    audioAmplitude = 0.0;
}

}  // namespace ovara
