#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"
#include "runtime/Error.h"

namespace ovara {

// The classic streaming speech recognizer as Ovara's platform offers it.

enum class SpeechAuthorizationStatus { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };

namespace speech_error_code {
// A task that heard no speech for a while ends with this code.
inline constexpr int noSpeech = 1110;
// A task that was cancelled may report this code.
inline constexpr int requestCancelled = 216;
}  // namespace speech_error_code

enum class SpeechTaskHint { unspecified = 0, dictation = 1, search = 2, confirmation = 3 };

struct SpeechRequestOptions {
    bool shouldReportPartialResults = false;
    bool requiresOnDeviceRecognition = false;
    bool addsPunctuation = false;
    SpeechTaskHint taskHint = SpeechTaskHint::unspecified;
    std::vector<std::string> contextualStrings;
};

// Audio goes in here. append() is called on capture threads and never blocks.
class SpeechAudioBufferRequest {
public:
    virtual ~SpeechAudioBufferRequest() = default;
    virtual const SpeechRequestOptions& options() const = 0;
    virtual void append(PcmBufferPtr buffer) = 0;
    // No more audio: the task finishes with what it has heard.
    virtual void endAudio() = 0;
};

struct SpeechRecognitionResult {
    std::string text;  // the best transcription, formatted
    bool isFinal = false;
};

// Called on the platform's own thread with a result, an error, or both. After
// a final result or an error the task calls it no more.
using SpeechResultHandler =
    std::function<void(const std::optional<SpeechRecognitionResult>&, const std::optional<Error>&)>;

class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    // Thread-safe, never blocks, may be called from inside the result handler.
    // The handler is not called after cancel() returns, except for a call
    // that is already running.
    virtual void cancel() = 0;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual bool isAvailable() const = 0;
    virtual std::shared_ptr<SpeechAudioBufferRequest> makeRequest(SpeechRequestOptions options) = 0;
    virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechAudioBufferRequest> request,
                                                                   SpeechResultHandler handler) = 0;
};

class SpeechRecognitionServices {
public:
    virtual ~SpeechRecognitionServices() = default;
    // The answer may come on any thread.
    virtual void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> completion) = 0;
    // Nothing when no recognizer exists for the locale (a BCP 47 identifier).
    virtual std::shared_ptr<SpeechRecognizer> recognizer(const std::string& locale) = 0;
};

}  // namespace ovara
