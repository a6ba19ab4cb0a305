#include "speech/SpeechRecognizerWrapper.h"

#include "runtime/Guarded.h"
#include "runtime/Log.h"
#include "speech/MainQueueDelivery.h"

namespace ovara {

namespace {

struct RecognizerState {
    bool isStopped = false;
    std::string lastEmittedTranscript;
    // Bumped by every start, so a late result of an earlier task cannot tear
    // down or restart the task that replaced it.
    std::uint64_t generation = 0;
    // The task of this generation; under the same lock, so that a result
    // takes its own task or none.
    std::shared_ptr<SpeechRecognitionTask> task;
};

}  // namespace

// Everything the result handler reaches from the platform's thread. The
// owner pointer is only followed on the main queue, after checking that the
// owner still exists.
struct SpeechRecognizerWrapper::Shared {
    Shared(MainQueue& queue, SpeechRecognizerWrapper* owner, std::weak_ptr<void> token)
        : delivery(queue, owner, std::move(token)) {}

    MainQueueDelivery<SpeechRecognizerWrapper> delivery;
    Guarded<RecognizerState> state;
    AudioInlet inlet;
    SilenceFill silence;

    bool isCurrent(std::uint64_t generation) {
        return state.with([&](RecognizerState& s) { return !s.isStopped && s.generation == generation; });
    }

    // Main thread. With `holdAudio`, what is captured from now on waits for
    // the next task.
    void endTaskAndRequest(bool holdAudio) {
        silence.setInSpeech(false);
        if (auto t = state.with([](RecognizerState& s) { return std::exchange(s.task, nullptr); })) t->cancel();
        if (auto r = inlet.close(holdAudio)) r->endAudio();
    }

    // Platform thread: ends the task that gave a final result or heard no
    // speech and schedules the next one. A stop and a start on the main thread
    // can come at any moment of this, so it ends only its own task and request,
    // and the next task starts only if its session is still the current one.
    void restart(const std::string& locale, std::uint64_t generation,
                 const std::weak_ptr<SpeechAudioBufferRequest>& request) {
        std::shared_ptr<SpeechRecognitionTask> own;
        const bool current = state.with([&](RecognizerState& s) {
            if (s.isStopped || s.generation != generation) return false;
            own = std::exchange(s.task, nullptr);
            return true;
        });
        if (!current) return;
        silence.setInSpeech(false);
        if (own) own->cancel();
        if (auto r = request.lock(); r && inlet.closeIfCurrent(r, true)) r->endAudio();
        delivery.postAfter(kRestartDelay, [locale, generation](SpeechRecognizerWrapper& owner) {
            if (!owner.shared_->isCurrent(generation)) return;
            try {
                owner.begin(locale, owner.currentContextualStrings_, owner.currentOnDevice_, true);
            } catch (const ErrorException& e) {
                // Stays without a request until the next start.
                log::warning(log::Category::speech,
                             "recognition could not go on after a final result: " + e.error().localizedDescription);
            }
        });
    }

    void handleResult(const std::optional<SpeechRecognitionResult>& result, const std::optional<Error>& error,
                      const std::string& locale, std::uint64_t generation,
                      const std::weak_ptr<SpeechAudioBufferRequest>& request) {
        if (state.with([&](RecognizerState& s) { return s.generation != generation; })) return;
        if (result) {
            std::string text = result->text;
            if (result->isFinal) {
                delivery.post([text](SpeechRecognizerWrapper& w) { w.onFinalTranscript(text); });
                state.with([](RecognizerState& s) { s.lastEmittedTranscript.clear(); });
                restart(locale, generation, request);
            } else {
                // Every consumer treats interim text as the whole utterance so
                // far, so the whole text goes out, never just the new tail.
                state.with([&](RecognizerState& s) { s.lastEmittedTranscript = text; });
                silence.setInSpeech(true);
                delivery.post([text](SpeechRecognizerWrapper& w) {
                    w.onTranscript(text);
                    w.fillSilenceLater(w.shared_->silence.cycle() * 3 / 2);
                });
            }
        }
        if (!error) return;
        silence.setInSpeech(false);
        switch (error->code) {
            case speech_error_code::noSpeech:
                restart(locale, generation, request);
                break;
            case speech_error_code::requestCancelled:
                break;
            default:
                delivery.post([e = *error](SpeechRecognizerWrapper& w) { w.onError(e); });
                break;
        }
    }
};

SpeechRecognizerWrapper::SpeechRecognizerWrapper(MainQueue& queue, SpeechRecognitionServices& services,
                                                 const Localizer& localizer)
    : queue_(queue),
      services_(services),
      localizer_(localizer),
      shared_(std::make_shared<Shared>(queue, this, lifetime_.token())) {}

SpeechRecognizerWrapper::~SpeechRecognizerWrapper() {
    shared_->state.with([](RecognizerState& s) {
        s.isStopped = true;
        ++s.generation;
    });
    shared_->endTaskAndRequest(false);
}

void SpeechRecognizerWrapper::start(const std::string& locale, const std::vector<std::string>& contextualStrings,
                                    bool onDevice) {
    begin(locale, contextualStrings, onDevice, false);
}

void SpeechRecognizerWrapper::begin(const std::string& locale, const std::vector<std::string>& contextualStrings,
                                    bool onDevice, bool carryOn) {
    const std::uint64_t generation = shared_->state.with([](RecognizerState& s) {
        s.isStopped = false;
        return ++s.generation;
    });
    shared_->state.with([](RecognizerState& s) { s.lastEmittedTranscript.clear(); });
    currentContextualStrings_ = contextualStrings;
    currentOnDevice_ = onDevice;
    // The recognizer of the last start stays through a restart: it may keep
    // what the ended task was still given for the next one.
    auto recognizer = carryOn && recognizer_ ? recognizer_ : nullptr;
    shared_->endTaskAndRequest(carryOn);
    recognizer_.reset();
    if (!recognizer) recognizer = services_.recognizer(locale);
    if (!recognizer || !recognizer->isAvailable()) {
        shared_->inlet.close(false);
        throw ErrorException(makeError(SpeechRecognizerError::recognizerUnavailable, localizer_));
    }
    recognizer_ = recognizer;

    SpeechRequestOptions options;
    options.shouldReportPartialResults = true;
    options.requiresOnDeviceRecognition = onDevice;
    options.addsPunctuation = true;
    options.taskHint = SpeechTaskHint::dictation;
    if (!contextualStrings.empty()) options.contextualStrings = contextualStrings;
    auto request = recognizer->makeRequest(std::move(options));
    shared_->inlet.open(request, carryOn);

    std::weak_ptr<Shared> weak = shared_;
    std::weak_ptr<SpeechAudioBufferRequest> weakRequest = request;
    auto task = recognizer->recognitionTask(
        request, [weak, locale, generation, weakRequest](const std::optional<SpeechRecognitionResult>& result,
                                                         const std::optional<Error>& error) {
            if (auto shared = weak.lock()) shared->handleResult(result, error, locale, generation, weakRequest);
        });
    shared_->state.with([&](RecognizerState& s) { s.task = task; });
}

void SpeechRecognizerWrapper::appendBuffer(PcmBufferPtr buffer) {
    if (buffer) shared_->silence.noteBuffer(*buffer, queue_.now());
    shared_->inlet.append(std::move(buffer));
}

void SpeechRecognizerWrapper::noteWithheld(const PcmBuffer&) { shared_->silence.noteWithheld(); }

void SpeechRecognizerWrapper::fillSilenceLater(Duration delay) {
    if (silenceCheckPending_) return;
    silenceCheckPending_ = true;
    shared_->delivery.postAfter(delay, [](SpeechRecognizerWrapper& w) {
        w.silenceCheckPending_ = false;
        auto& silence = w.shared_->silence;
        if (!silence.inSpeech()) return;
        if (auto buffer = silence.take(w.queue_.now())) w.shared_->inlet.append(std::move(*buffer));
        w.fillSilenceLater(silence.cycle());
    });
}

void SpeechRecognizerWrapper::stop() {
    shared_->state.with([](RecognizerState& s) { s.isStopped = true; });
    shared_->state.with([](RecognizerState& s) { s.lastEmittedTranscript.clear(); });
    tearDown();
}

void SpeechRecognizerWrapper::tearDown() {
    shared_->endTaskAndRequest(false);
    recognizer_.reset();
}

void SpeechRecognizerWrapper::requestAuthorization(MainQueue& queue, SpeechRecognitionServices& services,
                                                   std::function<void(bool)> completion) {
    services.requestAuthorization([&queue, completion = std::move(completion)](SpeechAuthorizationStatus status) {
        queue.post([completion, status] {
            if (completion) completion(status == SpeechAuthorizationStatus::authorized);
        });
    });
}

}  // namespace ovara
