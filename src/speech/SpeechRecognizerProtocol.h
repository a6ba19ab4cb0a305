#pragma once

#include <string>
#include <vector>

#include "platform/AudioBuffer.h"
#include "runtime/Callback.h"
#include "runtime/Error.h"

namespace ovara {

// All the rest of Ovara sees of speech recognition. Back ends never call a
// callback from start/appendBuffer/stop directly: every delivery is posted to
// the main queue and reads the callback when it runs.
class SpeechRecognizerProtocol {
public:
    virtual ~SpeechRecognizerProtocol() = default;

    Callback<const std::string&> onTranscript;       // interim text
    Callback<const std::string&> onFinalTranscript;  // final text
    Callback<const Error&> onError;                  // may be called from any thread

    // Main thread. Throws ErrorException when recognition cannot start.
    virtual void start(const std::string& locale, const std::vector<std::string>& contextualStrings,
                       bool onDevice) = 0;
    // Capture threads; returns at once.
    virtual void appendBuffer(PcmBufferPtr buffer) = 0;
    // Capture threads: a buffer the route held back (quiet system audio, or
    // the microphone while system audio plays). It says the capture is still
    // delivering; a back end that keeps the audio's clock may use that.
    virtual void noteWithheld(const PcmBuffer&) {}
    // Main thread.
    virtual void stop() = 0;
};

}  // namespace ovara
