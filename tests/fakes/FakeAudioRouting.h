#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioRouting.h"

namespace ovara::fakes {

// A scripted audio route: records calls, fails starts on request, and lets
// the test deliver transcripts and errors through the installed handlers.
class FakeAudioRouting final : public AudioRouting {
public:
    struct StartCall {
        AudioSource source;
        std::string locale;
        std::vector<std::string> contextualStrings;
        bool onDevice;
    };

    void start(AudioSource source, const std::string& locale, const std::vector<std::string>& contextualStrings,
               bool onDevice) override;
    void stop() override;
    void setOnTranscript(std::function<void(const std::string&)> fn) override { onTranscript = std::move(fn); }
    void setOnFinalTranscript(std::function<void(const std::string&)> fn) override { onFinalTranscript = std::move(fn); }
    void setOnError(std::function<void(const Error&)> fn) override { onError = std::move(fn); }
    SpeechModelPreloading* speechAnalyzer() override { return analyzer; }

    // Script.
    std::optional<Error> startFailure;
    SpeechModelPreloading* analyzer = nullptr;
    // Observed.
    std::vector<StartCall> starts;
    int stopCount = 0;
    // Called inside stop(), before the handlers are cleared.
    std::function<void()> onStop;
    std::function<void(const std::string&)> onTranscript;
    std::function<void(const std::string&)> onFinalTranscript;
    std::function<void(const Error&)> onError;
};

}  // namespace ovara::fakes
