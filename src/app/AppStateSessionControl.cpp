/*
 * Starts and restarts listening sessions on the main thread. startListening returns at once while
 * a session runs or a start is under way, and asks for permissions when either is missing; a full
 * grant calls it again. Otherwise it marks the start and runs startSequence, which waits for the
 * language refresh and a minimum gap since the last stop, then calls performStart. performStart
 * wires the router's transcript, level and error callbacks and starts capture. Start failures and
 * session errors go through failStart and handleSessionError, and an audio source change stops the
 * session and schedules a delayed restart with one retry.
 */
#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>

#include "app/AppState.h"
#include "runtime/Log.h"

namespace ovara {

namespace {

// Error texts that mean the source language's speech model is missing.
constexpr std::array<std::string_view, 4> kMissingModelFragments{
    "unsupported locale", "unsupportedlocaleerror", "no generalasr asset", "no asset for language"};

// Lower-cases a copy of the text and checks it for any fragment; for example "No GeneralASR asset
// for en-US" becomes "no generalasr asset for en-us" and matches. std::tolower works on single
// bytes, so only single-byte letters are folded.
bool mentionsMissingSpeechModel(std::string description) {
    std::transform(description.begin(), description.end(), description.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(kMissingModelFragments.begin(), kMissingModelFragments.end(),
                       [&](std::string_view fragment) { return description.find(fragment) != std::string::npos; });
}

}  // namespace

// Recognition hints passed on every start; the function-local static is built once, on the first
// call.
const std::vector<std::string>& AppState::recognitionHintWords() {
    static const std::vector<std::string> words{"Ovara",  "Zoom",     "Google", "WhatsApp", "YouTube",
                                                "Slack",  "FaceTime", "Safari", "iPhone",   "MacBook"};
    return words;
}

void AppState::startListening() {
    OVARA_ASSERT_MAIN_THREAD();
    // This guard means repeated calls never stack a second start on a running or starting session.
    if (isListening.peek() || isStarting.peek()) return;
    if (permissions_.microphoneStatus() != PermissionStatus::authorized ||
        permissions_.speechRecognitionStatus() != PermissionStatus::authorized) {
        requestPermissions();
        return;
    }
    // Set before the asynchronous sequence runs, so a call arriving meanwhile returns at the
    // guard; the availability flag and failure streak are reset so a new session tries translation
    // again.
    isStarting = true;
    translationAvailable = true;
    translationErrorStreak = 0;
    // The refresh handle may be empty; startSequence only waits on it when it is set.
    TaskHandle refresh = refreshInstalledLanguages();
    track(startSequence(std::move(refresh)).start(queue_));
}

Task<void> AppState::startSequence(TaskHandle refresh) {
    // Cancelled only when this object goes away: then nothing may be touched.
    if (co_await isTaskCancelled()) co_return;
    if (refresh) {
        auto refreshed = waitFor(queue_, refresh);
        co_await refreshed;
        if (co_await isTaskCancelled()) co_return;  // a finished refresh does not suspend
    }
    const double elapsed = toSeconds(queue_.now() - lastStopTime.peek());
    // Keeps kStopToStartGapSeconds between stopListening, which sets lastStopTime, and the next
    // start. With a gap of 0.5 s and 0.2 s elapsed, it sleeps 300 ms.
    if (elapsed < kStopToStartGapSeconds) {
        const auto ms = static_cast<std::int64_t>(kStopToStartGapSeconds * 1000 - elapsed * 1000);
        auto gap = sleepFor(queue_, std::chrono::milliseconds(ms));
        co_await gap;
    }
    performStart();
}

// Asks for microphone access, and only after a grant for speech recognition; authorisation calls
// startListening again. Each callback is re-posted to the main queue and checks the lifetime token
// there before touching any state. A denial at either step sets errorMessage and ends the chain.
void AppState::requestPermissions() {
    OVARA_ASSERT_MAIN_THREAD();
    MainQueue& queue = queue_;
    auto weak = lifetime_.token();
    permissions_.requestMicrophoneAccess([this, &queue, weak](bool granted) {
        queue.post([this, &queue, weak, granted] {
            if (weak.expired()) return;
            if (!granted) {
                errorMessage = localizer_.text("Microphone access denied.");
                return;
            }
            permissions_.requestSpeechRecognitionAuthorization([this, &queue, weak](PermissionStatus status) {
                queue.post([this, weak, status] {
                    if (weak.expired()) return;
                    if (status == PermissionStatus::authorized) {
                        startListening();
                    } else {
                        errorMessage = localizer_.text("Speech recognition access denied.");
                    }
                });
            });
        });
    });
}

// Refreshes the translation configuration, then installs every router callback before start is
// called, so they are in place for the session's first events.
void AppState::performStart() {
    updateTranslationConfig();

    MainQueue& queue = queue_;
    auto weak = lifetime_.token();
    audioRouter->setOnTranscript(interimTranscriptHandler());
    audioRouter->setOnFinalTranscript(finalTranscriptHandler());
    // Levels and errors arrive on capture and recognizer threads.
    // Silence repeats one level for every buffer; only a new level wakes the
    // main thread, and whichever post runs carries the newest one.
    auto newest = std::make_shared<std::atomic<float>>(-1.0f);
    audioRouter->onAmplitude.set([this, &queue, weak, newest](float level) {
        // exchange stores the new level and returns the old one; an equal value means no change
        // and no post. The -1 start value lets the first level through unless it is itself -1.
        if (newest->exchange(level) == level) return;
        queue.post([this, weak, newest] {
            if (!weak.expired()) audioAmplitude = static_cast<double>(newest->load());
        });
    });
    // Errors are moved to the main queue, where handleSessionError stops the session.
    audioRouter->setOnError([this, &queue, weak](const Error& error) {
        queue.post([this, weak, error] {
            if (!weak.expired()) handleSessionError(error);
        });
    });

    const LanguagePair pair = languagePair.peek();
    const std::string locale(language::speechLocaleIdentifier(pair.from));
    const AudioSource source = audioSource.peek();
    const bool onDevice = !useServerRecognition.peek();
    // Both exception kinds end in failStart: ErrorException contributes its localized description,
    // any other std::exception its what() text.
    try {
        audioRouter->start(source, locale, recognitionHintWords(), onDevice);
    } catch (const ErrorException& e) {
        failStart(e.error().localizedDescription);
        return;
    } catch (const std::exception& e) {
        failStart(e.what());
        return;
    }
    // The state switches to listening only after start returned without throwing.
    isListening = true;
    isStarting = false;
    pillState = PillState::listening;
    analytics_.send("listening.started", {{"source", std::string(audio_source::rawValue(source))},
                                          {"from", std::string(language::rawValue(pair.from))},
                                          {"to", std::string(language::rawValue(pair.to))}});
}

// Leaves isListening alone, since it is set only after a successful start.
void AppState::failStart(const std::string& description) {
    log::warning(log::Category::app, "listening could not start: " + description);
    isStarting = false;
    errorMessage = description;
    pillState = PillState::collapsed;
}

// Stops only a running session. When the message names a missing speech model, the source language
// current at this moment is passed to handleSpeechInstallFailure.
void AppState::handleSessionError(const Error& error) {
    log::warning(log::Category::app, "listening stopped: " + error.localizedDescription);
    errorMessage = error.localizedDescription;
    if (isListening.peek()) stopListening();
    if (mentionsMissingSpeechModel(error.localizedDescription)) {
        handleSpeechInstallFailure(languagePair.peek().from);
    }
}

// Shares languageRestartTask with a language pair change, so whichever change comes later replaces
// the other's pending restart. The restart calls startListeningWithSourceSwitchRetry after
// kSourceSwitchRestartSeconds.
void AppState::onAudioSourceChanged() {
    OVARA_ASSERT_MAIN_THREAD();
    if (!isListening.peek()) return;
    stopListening();
    if (auto pending = languageRestartTask.peek()) pending->cancel();
    auto restart = makeWorkItem(lifetime_.weakly([this] {
        startListeningWithSourceSwitchRetry();
        languageRestartTask = nullptr;
    }));
    languageRestartTask = restart;
    queue_.postAfter(seconds(kSourceSwitchRestartSeconds), restart);
}

void AppState::chooseAudioSource(AudioSource source) {
    if (source == audioSource.peek()) return;  // no change, no restart
    // Stored before the restart is scheduled, so the restart starts with the new source.
    audioSource = source;
    onAudioSourceChanged();
}

// Starts only when the pill is collapsed, as a stop leaves it. After one attempt it schedules a
// single retry after the same delay; the retry starts again only if nothing is listening or
// starting and the pill is still collapsed.
void AppState::startListeningWithSourceSwitchRetry() {
    if (pillState.peek() != PillState::collapsed) return;
    startListening();
    // Only for a restart that failed: a stop made since cancels it, as it
    // cancels the restart, so that a session the user ended stays ended.
    if (auto pending = sourceSwitchRetryTask.peek()) pending->cancel();
    auto retry = makeWorkItem(lifetime_.weakly([this] {
        if (!isListening.peek() && !isStarting.peek() && pillState.peek() == PillState::collapsed) {
            startListening();
        }
        sourceSwitchRetryTask = nullptr;
    }));
    sourceSwitchRetryTask = retry;
    queue_.postAfter(seconds(kSourceSwitchRestartSeconds), retry);
}

}  // namespace ovara
