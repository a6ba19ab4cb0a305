/*
 * Routes microphone and system-audio capture into one speech recognizer. start picks one of three
 * paths by source; each sets the capture callbacks and then starts capture, with the system
 * capture started on a background runner. A session counter, bumped by stop and the destructor,
 * lets late completions from an earlier start see that they are stale. In both mode, loud system
 * audio marks a time and holds the microphone back until systemAudioTimeout has passed. A single
 * failed source is only logged unless both sources fail.
 */
#include "audio/AudioRouter.h"

#include <algorithm>
#include <utility>

#include "audio/AudioLevel.h"
#include "runtime/Log.h"

namespace ovara {

AudioRouter::AudioRouter(MainQueue& mainQueue, Executor& background, const Localizer& localizer,
                         AudioEngineFactory& engines, AudioHardware& hardware,
                         std::unique_ptr<SpeechRecognizerProtocol> speechRecognizer,
                         SpeechModelPreloading* speechAnalyzer)
    : mainQueue_(mainQueue),
      localizer_(localizer),
      microphoneCapture_(mainQueue, background, engines),
      systemCapture_(hardware),
      speechRecognizer_(std::move(speechRecognizer)),
      speechAnalyzer_(speechAnalyzer),
      systemStarts_(background) {
    // Set once here, not per start, since stop clears only the buffer, amplitude and recognizer
    // callbacks.
    microphoneCapture_.onFailure.set([this](const Error& error) { captureFailed(AudioSource::mic, error); });
    microphoneCapture_.onRecovered.set([this] { microphoneRecovered(); });
}

AudioRouter::~AudioRouter() {
    // Bumped first, so a system start still queued on systemStarts_ finds a stale session and
    // returns without starting.
    ++session_;
    systemStarts_.close();
    microphoneCapture_.close();
    systemCapture_.stop();
    systemCapture_.waitForDelivery();
    speechRecognizer_->stop();
}

void AudioRouter::start(AudioSource source, const std::string& locale,
                        const std::vector<std::string>& contextualStrings, bool onDevice) {
    // The failure flags reset on every start, so failures from an earlier session do not count
    // toward the both-failed check in captureFailed.
    source_ = source;
    microphoneFailed_ = false;
    systemAudioFailed_ = false;
    switch (source) {
        case AudioSource::mic: return startMicrophone(locale, contextualStrings, onDevice);
        case AudioSource::system: return startSystemAudio(locale, contextualStrings, onDevice);
        case AudioSource::both: return startBoth(locale, contextualStrings, onDevice);
    }
}

void AudioRouter::installForwarding(Callback<PcmBufferPtr>& onBuffer, Callback<float>& onLevel) {
    onBuffer.set([this](PcmBufferPtr buffer) { speechRecognizer_->appendBuffer(std::move(buffer)); });
    onLevel.set([this](float level) { onAmplitude(level); });
}

void AudioRouter::startRecognizerOrStopMicrophone(const std::string& locale, const std::vector<std::string>& hints,
                                                  bool onDevice, bool microphoneAsked) {
    // When the recognizer fails to start, the microphone started just before is stopped and the
    // exception goes on to the caller.
    try {
        speechRecognizer_->start(locale, hints, onDevice);
    } catch (...) {
        // Nothing should feed a recognizer that did not start.
        if (microphoneAsked) microphoneCapture_.stop();
        throw;
    }
}

void AudioRouter::startMicrophoneCapture() {
    // Captured before starting, so a failure reported after a later stop or start is dropped by
    // isCurrent.
    const std::uint64_t session = session_.load();
    microphoneCapture_.start([this, session](std::optional<Error> failure) {
        if (failure && isCurrent(session)) captureFailed(AudioSource::mic, *failure);
    });
}

void AudioRouter::startMicrophone(const std::string& locale, const std::vector<std::string>& hints, bool onDevice) {
    installForwarding(microphoneCapture_.onBuffer, microphoneCapture_.onAmplitude);
    startMicrophoneCapture();
    startRecognizerOrStopMicrophone(locale, hints, onDevice, true);
}

void AudioRouter::startSystemAudio(const std::string& locale, const std::vector<std::string>& hints, bool onDevice) {
    installForwarding(systemCapture_.onBuffer, systemCapture_.onAmplitude);
    // Here the recognizer starts before any capture, so a throw leaves no system start queued; the
    // microphone paths start capture first.
    speechRecognizer_->start(locale, hints, onDevice);
    startSystemCaptureLater();
}

void AudioRouter::startBoth(const std::string& locale, const std::vector<std::string>& hints, bool onDevice) {
    // Cleared so that a mark from an earlier session does not block the microphone at this start.
    systemAudioTimeLock_.set(std::nullopt);

    systemCapture_.onBuffer.set([this](PcmBufferPtr buffer) {
        const auto rms = audio_level::channelZeroRms(*buffer);
        if (!rms) return;
        // Only buffers above kSystemLevelGate mark the time; a buffer with no float data or frames
        // is dropped.
        if (*rms > kSystemLevelGate) {
            systemAudioTimeLock_.set(mainQueue_.now());
            return speechRecognizer_->appendBuffer(std::move(buffer));
        }
        // A quiet stretch while the microphone is held back is a pause in
        // what the system plays: dropping it would cut the recognizer's
        // audio short inside words and sentences. The microphone is not
        // heard then, so nothing is heard twice; quiet never marks the time.
        if (microphoneBlocked()) return speechRecognizer_->appendBuffer(std::move(buffer));
        speechRecognizer_->noteWithheld(*buffer);
    });
    microphoneCapture_.onBuffer.set([this](PcmBufferPtr buffer) {
        // While blocked, the microphone buffer goes to noteWithheld instead of being appended, so
        // the two sources are not heard at once.
        if (microphoneBlocked()) return speechRecognizer_->noteWithheld(*buffer);
        speechRecognizer_->appendBuffer(std::move(buffer));
    });

    // Fresh for every start: (microphone, system).
    auto levels = std::make_shared<Guarded<std::pair<float, float>>>(std::pair{0.0f, 0.0f});
    microphoneCapture_.onAmplitude.set([this, levels](float level) {
        const float merged = levels->with([level](auto& pair) {
            pair.first = level;
            return std::max(level, pair.second);
        });
        onAmplitude(merged);
    });
    systemCapture_.onAmplitude.set([this, levels](float level) {
        const float merged = levels->with([level](auto& pair) {
            pair.second = level;
            return std::max(level, pair.first);
        });
        onAmplitude(merged);
    });

    startMicrophoneCapture();
    startRecognizerOrStopMicrophone(locale, hints, onDevice, true);
    startSystemCaptureLater();
}

bool AudioRouter::microphoneBlocked() {
    return systemAudioTimeLock_.with([this](const std::optional<TimePoint>& last) {
        // Blocked only within systemAudioTimeout of the last loud system buffer; with no mark yet,
        // never blocked.
        return last && mainQueue_.now() - *last < systemAudioTimeout;
    });
}

void AudioRouter::startSystemCaptureLater() {
    const std::uint64_t session = session_.load();
    systemStarts_.run([this, session] {
        if (!isCurrent(session)) return;
        try {
            systemCapture_.start();
        } catch (const ErrorException& failure) {
            // The failure is handed to the main queue, and it is checked there against both the
            // router's lifetime and the session before captureFailed runs.
            mainQueue_.post([this, weak = lifetime_.token(), session, error = failure.error()] {
                if (weak.expired() || !isCurrent(session)) return;
                captureFailed(AudioSource::system, error);
            });
            return;
        }
        // Stopped while starting: the stop found nothing to stop, so stop here.
        if (!isCurrent(session)) systemCapture_.stop();
    });
}

void AudioRouter::captureFailed(AudioSource capture, const Error& error) {
    // After stop, source_ is empty, so failures that arrive late are ignored.
    if (!source_) return;
    const bool microphone = capture == AudioSource::mic;
    (microphone ? microphoneFailed_ : systemAudioFailed_) = true;
    // A failure of the only chosen source is reported. In both mode the first failure is only
    // logged, and the second reports noSourceError.
    if (*source_ == capture) return report(error);
    if (*source_ != AudioSource::both) return;
    if (microphoneFailed_ && systemAudioFailed_) return report(noSourceError());
    log::warning(log::Category::audio, std::string(microphone ? "microphone unavailable, listening to system audio alone: "
                                                              : "system audio unavailable, listening to the microphone "
                                                                "alone: ") +
                                           error.localizedDescription);
}

// What was logged as lost is no longer: say so, and count it as running again.
void AudioRouter::microphoneRecovered() {
    if (!source_ || !microphoneFailed_) return;
    microphoneFailed_ = false;
    // Logged only when both sources are running again; a recovery while system audio is still
    // failed just clears the flag.
    if (*source_ == AudioSource::both && !systemAudioFailed_)
        log::warning(log::Category::audio, "microphone back, listening to the microphone and system audio again");
}

Error AudioRouter::noSourceError() const {
    return Error{"AudioRouter", kNoSourceErrorCode, localizer_.text(kNoSourceErrorText)};
}

void AudioRouter::stop() {
    // The session is bumped before the captures stop, so anything queued by the ending session is
    // already stale.
    ++session_;
    source_.reset();
    microphoneCapture_.stop();
    systemCapture_.stop();
    speechRecognizer_->stop();
    microphoneCapture_.onBuffer.clear();
    microphoneCapture_.onAmplitude.clear();
    systemCapture_.onBuffer.clear();
    systemCapture_.onAmplitude.clear();
    // The transcript and error handlers are cleared too, so setOnTranscript and the other setters
    // must be called again before the next start.
    speechRecognizer_->onTranscript.clear();
    speechRecognizer_->onFinalTranscript.clear();
    speechRecognizer_->onError.clear();
}

void AudioRouter::waitForSystemAudioStart() { systemStarts_.waitUntilIdle(); }

void AudioRouter::setOnTranscript(std::function<void(const std::string&)> fn) {
    speechRecognizer_->onTranscript.set(std::move(fn));
}
void AudioRouter::setOnFinalTranscript(std::function<void(const std::string&)> fn) {
    speechRecognizer_->onFinalTranscript.set(std::move(fn));
}
void AudioRouter::setOnError(std::function<void(const Error&)> fn) { speechRecognizer_->onError.set(std::move(fn)); }

}  // namespace ovara
