#pragma once

#include <string>
#include <vector>

#include "values/AudioSource.h"
#include "runtime/Callback.h"
#include "runtime/Error.h"
#include "speech/SpeechModelPreloading.h"

namespace ovara {

// What the session state needs of the audio route. AudioRouter implements it;
// tests of the session use a scripted route.
class AudioRouting {
public:
    virtual ~AudioRouting() = default;

    // Main thread; returns without waiting on the audio server. Throws
    // ErrorException when the recognizer cannot start; a capture that cannot
    // start reports through onError on the main queue.
    virtual void start(AudioSource source, const std::string& locale,
                       const std::vector<std::string>& contextualStrings, bool onDevice) = 0;
    // Main thread. Stops everything and clears every capture and recognizer
    // callback; onAmplitude stays installed.
    virtual void stop() = 0;

    // Merged input level 0...1, called on capture threads.
    Callback<float> onAmplitude;

    // Forwarded to the recognizer back end.
    virtual void setOnTranscript(std::function<void(const std::string&)> fn) = 0;
    virtual void setOnFinalTranscript(std::function<void(const std::string&)> fn) = 0;
    virtual void setOnError(std::function<void(const Error&)> fn) = 0;

    // The analyzer back end's model preparation, when that back end is in use.
    virtual SpeechModelPreloading* speechAnalyzer() = 0;
    virtual bool usesSpeechAnalyzer() const {
        return const_cast<AudioRouting*>(this)->speechAnalyzer() != nullptr;
    }
};

}  // namespace ovara
