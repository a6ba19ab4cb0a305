#include "audio/AudioRouter.h"

#include <algorithm>
#include <utility>

#include "audio/AudioLevel.h"

namespace ovara {

AudioRouter::AudioRouter(MainQueue& mainQueue, Executor& background, const Localizer& localizer,
                         AudioEngineFactory& engines, AudioHardware& hardware,
                         std::unique_ptr<SpeechRecognizerProtocol> speechRecognizer,
                         SpeechModelPreloading* speechAnalyzer)
    : mainQueue_(mainQueue),
      localizer_(localizer),
      microphoneCapture_(mainQueue, engines),
      systemCapture_(hardware),
      speechRecognizer_(std::move(speechRecognizer)),
      speechAnalyzer_(speechAnalyzer),
      systemStarts_(background) {}

AudioRouter::~AudioRouter() {
    ++session_;
    systemStarts_.close();
    microphoneCapture_.stop();
    systemCapture_.stop();
    systemCapture_.waitForDelivery();
    speechRecognizer_->stop();
}

void AudioRouter::start(AudioSource source, const std::string& locale,
                        const std::vector<std::string>& contextualStrings, bool onDevice) {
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
                                                  bool onDevice, bool microphoneRunning) {
    try {
        speechRecognizer_->start(locale, hints, onDevice);
    } catch (...) {
        // Nothing should feed a recognizer that did not start.
        if (microphoneRunning) microphoneCapture_.stop();
        throw;
    }
}

void AudioRouter::startMicrophone(const std::string& locale, const std::vector<std::string>& hints, bool onDevice) {
    installForwarding(microphoneCapture_.onBuffer, microphoneCapture_.onAmplitude);
    microphoneCapture_.start();
    startRecognizerOrStopMicrophone(locale, hints, onDevice, true);
}

void AudioRouter::startSystemAudio(const std::string& locale, const std::vector<std::string>& hints, bool onDevice) {
    installForwarding(systemCapture_.onBuffer, systemCapture_.onAmplitude);
    speechRecognizer_->start(locale, hints, onDevice);
    startSystemCaptureLater(std::nullopt);
}

void AudioRouter::startBoth(const std::string& locale, const std::vector<std::string>& hints, bool onDevice) {
    systemAudioTimeLock_.set(std::nullopt);

    systemCapture_.onBuffer.set([this](PcmBufferPtr buffer) {
        const auto rms = audio_level::channelZeroRms(*buffer);
        if (!rms || !(*rms > kSystemLevelGate)) return;
        systemAudioTimeLock_.set(mainQueue_.now());
        speechRecognizer_->appendBuffer(std::move(buffer));
    });
    microphoneCapture_.onBuffer.set([this](PcmBufferPtr buffer) {
        const bool blocked = systemAudioTimeLock_.with([this](const std::optional<TimePoint>& last) {
            return last && mainQueue_.now() - *last < systemAudioTimeout;
        });
        if (!blocked) speechRecognizer_->appendBuffer(std::move(buffer));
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

    bool microphoneStarted = false;
    try {
        microphoneCapture_.start();
        microphoneStarted = true;
    } catch (const ErrorException&) {
        // Remembered; system audio alone may still carry the session.
    }
    startRecognizerOrStopMicrophone(locale, hints, onDevice, microphoneStarted);
    startSystemCaptureLater(microphoneStarted);
}

void AudioRouter::startSystemCaptureLater(std::optional<bool> microphoneStarted) {
    const std::uint64_t session = session_.load();
    systemStarts_.run([this, session, microphoneStarted] {
        if (!isCurrent(session)) return;
        try {
            systemCapture_.start();
        } catch (const ErrorException& failure) {
            if (!isCurrent(session)) return;
            if (!microphoneStarted) {
                mainQueue_.post([this, weak = lifetime_.token(), session, error = failure.error()] {
                    if (weak.expired() || !isCurrent(session)) return;
                    speechRecognizer_->onError(error);
                });
            } else if (!*microphoneStarted) {
                speechRecognizer_->onError(noSourceError());
            }
            return;
        }
        // Stopped while starting: the stop found nothing to stop, so stop here.
        if (!isCurrent(session)) systemCapture_.stop();
    });
}

Error AudioRouter::noSourceError() const {
    return Error{"AudioRouter", kNoSourceErrorCode, localizer_.text(kNoSourceErrorText)};
}

void AudioRouter::stop() {
    ++session_;
    microphoneCapture_.stop();
    systemCapture_.stop();
    speechRecognizer_->stop();
    microphoneCapture_.onBuffer.clear();
    microphoneCapture_.onAmplitude.clear();
    systemCapture_.onBuffer.clear();
    systemCapture_.onAmplitude.clear();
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
