#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Lifetime.h"
#include "speech/AudioInlet.h"
#include "speech/SilenceFill.h"
#include "platform/Localizer.h"
#include "runtime/MainQueue.h"
#include "platform/SpeechServices.h"
#include "speech/SpeechRecognizerError.h"
#include "speech/SpeechRecognizerProtocol.h"

namespace ovara {

// The classic back end: one streaming recognition task at a time, restarted
// after every final result so that recognition goes on until stop(). Audio
// captured between one task and the next is held and given to the next task
// first, so no speech is lost to the restart. While a task hears speech and
// the capture goes quiet, silence stands in for the time that passes, so the
// task's end-of-speech detector ends the utterance on time.
class SpeechRecognizerWrapper final : public SpeechRecognizerProtocol {
public:
    static constexpr Duration kRestartDelay = std::chrono::milliseconds(150);

    SpeechRecognizerWrapper(MainQueue& queue, SpeechRecognitionServices& services,
                            const Localizer& localizer = englishLocalizer());
    ~SpeechRecognizerWrapper() override;
    SpeechRecognizerWrapper(const SpeechRecognizerWrapper&) = delete;
    SpeechRecognizerWrapper& operator=(const SpeechRecognizerWrapper&) = delete;

    void start(const std::string& locale, const std::vector<std::string>& contextualStrings, bool onDevice) override;
    void appendBuffer(PcmBufferPtr buffer) override;
    void noteWithheld(const PcmBuffer& buffer) override;
    void stop() override;

    // Asks the platform for permission; completion runs on the main queue with
    // true exactly when recognition is authorized.
    static void requestAuthorization(MainQueue& queue, SpeechRecognitionServices& services,
                                     std::function<void(bool)> completion);

private:
    struct Shared;

    // A restart carries on with the recognizer of the last start and hands
    // the next request the audio held since the final result.
    void begin(const std::string& locale, const std::vector<std::string>& contextualStrings, bool onDevice,
               bool carryOn);
    // Cancels the task, ends the request's audio and drops the recognizer.
    void tearDown();
    // Main thread: checks for missing audio one capture cycle from now while
    // the task hears speech.
    void fillSilenceLater(Duration delay);

    MainQueue& queue_;
    SpeechRecognitionServices& services_;
    const Localizer& localizer_;
    std::shared_ptr<SpeechRecognizer> recognizer_;
    std::vector<std::string> currentContextualStrings_;
    bool currentOnDevice_ = true;
    bool silenceCheckPending_ = false;
    Lifetime lifetime_;  // before shared_, which takes its token
    std::shared_ptr<Shared> shared_;
};

}  // namespace ovara
