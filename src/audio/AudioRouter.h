#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/AudioRouting.h"
#include "audio/MicrophoneCapture.h"
#include "runtime/SerialRunner.h"
#include "audio/SystemAudioCapture.h"
#include "runtime/Executor.h"
#include "runtime/Guarded.h"
#include "runtime/Lifetime.h"
#include "platform/Localizer.h"
#include "runtime/MainQueue.h"
#include "speech/SpeechRecognizerProtocol.h"

namespace ovara {

// Connects the microphone and system-audio captures to the one recognizer
// back end for a listening session. With both sources, system audio feeds the
// recognizer while it carries sound and the microphone takes over after a
// second of quiet; the two levels merge into one.
//
// Capture callbacks use the router's members directly: the destructor stops
// both captures and waits for their deliveries before anything goes away.
//
// Threads: start(), stop() and every capture outcome on the main thread; the
// captures talk to the audio server in the background, so a start returns at
// once and a capture that cannot start reports through onError on the main
// queue.
class AudioRouter final : public AudioRouting {
public:
    static constexpr float kSystemLevelGate = 0.001f;
    static constexpr int kNoSourceErrorCode = -2;
    static constexpr const char* kNoSourceErrorText =
        "Couldn't start any audio source. Check that the sound server is running and that it has a microphone or "
        "an output to record.";

    // `speechAnalyzer` is the back end's model preparation when the back end
    // is the analyzer one, else null. `background` runs the system-audio start.
    AudioRouter(MainQueue& mainQueue, Executor& background, const Localizer& localizer, AudioEngineFactory& engines,
                AudioHardware& hardware, std::unique_ptr<SpeechRecognizerProtocol> speechRecognizer,
                SpeechModelPreloading* speechAnalyzer = nullptr);
    ~AudioRouter() override;

    void start(AudioSource source, const std::string& locale, const std::vector<std::string>& contextualStrings,
               bool onDevice) override;
    void stop() override;

    void setOnTranscript(std::function<void(const std::string&)> fn) override;
    void setOnFinalTranscript(std::function<void(const std::string&)> fn) override;
    void setOnError(std::function<void(const Error&)> fn) override;
    SpeechModelPreloading* speechAnalyzer() override { return speechAnalyzer_; }

    MicrophoneCapture& microphoneCapture() { return microphoneCapture_; }
    SystemAudioCapture& systemCapture() { return systemCapture_; }
    const Duration systemAudioTimeout = seconds(1.0);

    // Blocks until the system-audio start of the current session has run (tests).
    void waitForSystemAudioStart();

private:
    void startMicrophone(const std::string& locale, const std::vector<std::string>& hints, bool onDevice);
    void startSystemAudio(const std::string& locale, const std::vector<std::string>& hints, bool onDevice);
    void startBoth(const std::string& locale, const std::vector<std::string>& hints, bool onDevice);
    void installForwarding(Callback<PcmBufferPtr>& onBuffer, Callback<float>& onLevel);
    void startRecognizerOrStopMicrophone(const std::string& locale, const std::vector<std::string>& hints,
                                         bool onDevice, bool microphoneAsked);
    // Asks the microphone to start; its failure reaches the main queue.
    void startMicrophoneCapture();
    // The system-audio capture start, in the background.
    void startSystemCaptureLater();
    // Capture threads, both sources: within systemAudioTimeout of the last loud system buffer.
    bool microphoneBlocked();
    // Main queue, current session only. `capture` is mic or system.
    void captureFailed(AudioSource capture, const Error& error);
    void microphoneRecovered();
    bool isCurrent(std::uint64_t session) const { return session_.load() == session; }
    Error noSourceError() const;
    void report(const Error& error) { speechRecognizer_->onError(error); }

    MainQueue& mainQueue_;
    const Localizer& localizer_;
    MicrophoneCapture microphoneCapture_;
    SystemAudioCapture systemCapture_;
    std::unique_ptr<SpeechRecognizerProtocol> speechRecognizer_;
    SpeechModelPreloading* speechAnalyzer_;
    Guarded<std::optional<TimePoint>> systemAudioTimeLock_;
    // Counts stops, so a late system-audio start can tell its session ended.
    std::atomic<std::uint64_t> session_{0};
    // The current session's sources and what failed of them; main thread.
    std::optional<AudioSource> source_;
    bool microphoneFailed_ = false;
    bool systemAudioFailed_ = false;
    Lifetime lifetime_;
    SerialRunner systemStarts_;
};

}  // namespace ovara
