/*
 * Runs at most one translation at a time for the current transcript. translateSegment filters and
 * throttles interim text and numbers each request with translationGeneration. It then either
 * starts the request through runTranslate or parks it as the single pending request while another
 * is in flight. The translation task asks the provider and, if no session is ready, waits and
 * tries once more. It then shows the result or falls back to the source text, and its end starts
 * the pending request. Only results of the newest generation reach the screen, and repeated
 * failures switch translation off.
 */
#include <algorithm>

#include "app/AppState.h"
#include "app/AppStateText.h"
#include "translation/TranslationError.h"
#include "runtime/Log.h"

namespace ovara {

// Outcome of one provider call; text is set only for translated, and sessionUnavailable asks the
// caller to wait for a session.
struct AppState::Attempt {
    enum class Kind { translated, sessionUnavailable, failed, cancelled };
    Kind kind = Kind::failed;
    std::string text;
};

void AppState::translateSegment(const std::string& text, bool isFinal) {
    OVARA_ASSERT_MAIN_THREAD();
    // With translation off, the source text is shown as the translation right away.
    if (!translationAvailable.peek()) {
        if (isFinal) translationSegmentID.modify([](std::int64_t& id) { ++id; });
        currentTranslation.set(text);
        currentTranslationIsFinal = isFinal;
        return;
    }

    // A final resets the interim throttle and drops any held interim, since the final supersedes
    // it.
    if (isFinal) {
        translationSegmentID.modify([](std::int64_t& id) { ++id; });
        lockedPendingText.set(kNoText);
        if (auto release = lockedPendingTask.peek()) release->cancel();
        lockedPendingTask = nullptr;
        lastVolatileSubmitted.set(kEmptyText);
        lastVolatileSubmittedAt = kDistantPast;
    } else {
        TimePoint now = queue_.now();
        // During the hold after a final translation is shown, interims are held (newest only) and
        // released later, so the final is not replaced at once.
        if (now < finalLockUntil.peek()) {
            lockedPendingText = text;
            scheduleLockedPendingRelease();
            return;
        }
        const std::string& last = lastVolatileSubmitted.peek();
        if (transcript_text::canonicallyEqual(text, last)) return;
        std::size_t previous = transcript_text::wordCount(last);
        std::size_t current = transcript_text::wordCount(text);
        bool withinWindow = now - lastVolatileSubmittedAt.peek() <= seconds(kInterimThrottleSeconds);
        // Within kInterimThrottleSeconds of the last submitted interim, text that grew by fewer
        // than kInterimThrottleWordGrowth words is skipped. With a growth of 3, going from 4 to 6
        // words inside the window is dropped, while 4 to 7 passes; a first interim or a shrink
        // always passes.
        if (previous > 0 && withinWindow && current >= previous && current - previous < kInterimThrottleWordGrowth) return;
        lastVolatileSubmitted.set(text);
        lastVolatileSubmittedAt = now;
    }

    // An interim request never displaces a waiting final one.
    if (translateInFlight.peek() && !isFinal && pendingTranslate.peek() && pendingTranslate.peek()->isFinal) return;
    std::int64_t gen = 0;
    translationGeneration.modify([&](std::int64_t& g) { gen = ++g; });
    // A newer request replaces any pending one, so only the latest waits.
    if (translateInFlight.peek()) {
        pendingTranslate = PendingTranslation{text, isFinal, gen};
    } else {
        runTranslate(text, isFinal, gen);
    }
}

void AppState::scheduleLockedPendingRelease() {
    if (auto release = lockedPendingTask.peek()) release->cancel();
    Duration margin = seconds(kReleaseMarginSeconds);
    // Waits until the hold ends plus the margin, or just the margin if the hold is over; a hold
    // ending in 1 s with a 0.3 s margin waits 1.3 s.
    Duration delay = std::max(finalLockUntil.peek() - queue_.now() + margin, margin);
    auto item = makeWorkItem(lifetime_.weakly([this] {
        auto held = lockedPendingText.peek();
        if (!held) return;
        lockedPendingText.set(kNoText);
        lockedPendingTask = nullptr;
        // Re-enters translateSegment, where a final shown meanwhile can hold the text again.
        translateSegment(*held, false);
    }));
    lockedPendingTask = item;
    queue_.postAfter(delay, item);
}

void AppState::runTranslate(const std::string& text, bool isFinal, std::int64_t gen) {
    const LanguagePair pair = languagePair.peek();
    // Set before the task starts, so requests made until it ends are parked as pending.
    translateInFlight = true;
    translationTask = translation(text, isFinal, gen, std::string(language::rawValue(pair.from)),
                                  std::string(language::rawValue(pair.to)))
                          .start(queue_);
}

// Turns every provider outcome into an Attempt instead of an exception; any failure other than
// sessionUnavailable or cancellation is logged and reported as failed.
Task<AppState::Attempt> AppState::attemptTranslation(const std::string& text, const std::string& from,
                                                     const std::string& to) {
    std::string why;
    try {
        std::string translated = co_await translationProvider.translate(text, from, to);
        co_return Attempt{Attempt::Kind::translated, std::move(translated)};
    } catch (const TaskCancelled&) {
        co_return Attempt{Attempt::Kind::cancelled, {}};
    } catch (const TranslationErrorException& e) {
        if (e.errorCase() == TranslationError::sessionUnavailable) co_return Attempt{Attempt::Kind::sessionUnavailable, {}};
        why = e.error().localizedDescription;
    } catch (const ErrorException& e) {
        why = e.error().localizedDescription + " (" + e.error().domain + " " + std::to_string(e.error().code) + ")";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown failure";
    }
    // The queue shows the source text instead.
    log::warning(log::Category::translation, "translation from " + from + " to " + to + " failed: " + why);
    co_return Attempt{Attempt::Kind::failed, {}};
}

Task<bool> AppState::waitForSession(std::string from, std::string to) {
    // Ready once the provider holds a session for the request's languages.
    auto ready = [&] {
        auto config = translationProvider.sessionConfig();
        return translationProvider.session() && config && config->source == from && config->target == to;
    };
    // Polls up to kSessionWaitMaxPauses times. The result is true even when the pauses run out
    // without a session, so the caller still retries once; it is false only on cancellation.
    for (int pauses = 0; !ready() && pauses < kSessionWaitMaxPauses; ++pauses) {
        try {
            auto pause = sleepFor(queue_, seconds(kSessionWaitPauseSeconds));
            co_await pause;
        } catch (const TaskCancelled&) {
            co_return false;
        }
    }
    co_return true;
}

Task<void> AppState::translation(std::string text, bool isFinal, std::int64_t gen, std::string from, std::string to) {
    if (co_await isTaskCancelled()) co_return;  // cancelled before its first step
    Attempt attempt = co_await attemptTranslation(text, from, to);
    // A stop cancels the task and has already reset the queue; a cancelled
    // task leaves everything alone (this object may be gone as well).
    if (co_await isTaskCancelled()) co_return;

    // Waits and retries once, but only if no newer request was issued meanwhile; a second
    // sessionUnavailable counts as a failure.
    if (attempt.kind == Attempt::Kind::sessionUnavailable) {
        bool waited = co_await waitForSession(from, to);
        if (!waited || co_await isTaskCancelled()) co_return;
        if (gen == translationGeneration.peek()) {
            attempt = co_await attemptTranslation(text, from, to);
            if (co_await isTaskCancelled()) co_return;
            if (attempt.kind == Attempt::Kind::sessionUnavailable) {
                log::warning(log::Category::translation,
                             "no translation session from " + from + " to " + to + " arrived in time");
                attempt.kind = Attempt::Kind::failed;
            }
        } else {
            attempt.kind = Attempt::Kind::cancelled;  // overtaken while waiting: nothing to show
        }
    }

    if (attempt.kind == Attempt::Kind::translated) {
        showTranslation(attempt.text, isFinal, gen);
    } else if (attempt.kind == Attempt::Kind::failed) {
        recordFailure(text, isFinal, gen);
    }

    // Cancelled and overtaken attempts reach here as well and still start the pending request;
    // runTranslate sets the flag again.
    translateInFlight = false;
    if (auto pending = pendingTranslate.peek()) {
        pendingTranslate.set(kNoPendingTranslation);
        runTranslate(pending->text, pending->isFinal, pending->gen);
    }
}

void AppState::showTranslation(const std::string& translated, bool isFinal, std::int64_t gen) {
    // Only the newest generation is shown. A final starts the hold that makes translateSegment
    // defer interims.
    if (gen != translationGeneration.peek()) return;
    if (isFinal && log::enabled(log::Category::transcript, log::Level::info))
        log::info(log::Category::transcript, "translation: " + translated);
    currentTranslation.set(translated);
    currentTranslationIsFinal = isFinal;
    if (isFinal) finalLockUntil = queue_.now() + seconds(kFinalHoldSeconds);
    translationErrorStreak = 0;
}

void AppState::recordFailure(const std::string& source, bool isFinal, std::int64_t gen) {
    // Every failure counts towards the streak, even a stale one; only the newest generation shows
    // its source text.
    translationErrorStreak.modify([](std::int64_t& streak) { ++streak; });
    if (gen == translationGeneration.peek()) {
        currentTranslation.set(source);
        currentTranslationIsFinal = isFinal;
    }
    if (systemInfo_.isAtLeast(kLowLatencySystemVersion)) {
        const auto& config = translationConfig.peek();
        // A failure under low latency removes the pair in both directions from
        // lowLatencyConfirmedPairs and recomputes the configuration, which then picks high
        // fidelity.
        if (config && config->preferredStrategy == TranslationStrategy::lowLatency) {
            LanguagePair pair = languagePair.peek();
            lowLatencyConfirmedPairs.modify([&](std::set<PairKey>& pairs) {
                pairs.erase(PairKey{pair.from, pair.to});
                pairs.erase(PairKey{pair.to, pair.from});
            });
            updateTranslationConfig();
        }
    }
    // After kFailuresThatSwitchOff failures with no success between them (showTranslation resets
    // the streak), translation turns off until startListening or an available configuration update
    // turns it on again.
    if (translationErrorStreak.peek() >= kFailuresThatSwitchOff && translationAvailable.peek()) {
        log::warning(log::Category::translation, "translation switched off after " +
                                                     std::to_string(translationErrorStreak.peek()) +
                                                     " failures in a row; captions show the source text");
        translationAvailable = false;
    }
}

}  // namespace ovara
