#pragma once

#include <memory>
#include <string>

#include "platform/SpeechServices.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"

namespace ovara::pocketsphinx {

// The classic recognizer on PocketSphinx. A locale has a recognizer when a
// model for its language is installed. Each task decodes on the engine's
// queue and ends with its first final result, with error 1110 after a
// stretch without speech, or when its audio ends.
class PocketSphinxRecognitionServices final : public SpeechRecognitionServices {
public:
    struct Options {
        double noSpeechTimeout = 5.0;  // seconds of audio
    };

    explicit PocketSphinxRecognitionServices(PocketSphinxEngine& engine);
    PocketSphinxRecognitionServices(PocketSphinxEngine& engine, Options options);

    // A Linux desktop has no speech permission: always authorized.
    void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> completion) override;
    // Also starts loading the model, so the first task does not wait for it.
    std::shared_ptr<SpeechRecognizer> recognizer(const std::string& locale) override;

private:
    PocketSphinxEngine& engine_;
    Options options_;
};

}  // namespace ovara::pocketsphinx
