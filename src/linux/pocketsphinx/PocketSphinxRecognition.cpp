/*
 * Puts the speech-recognition services on the shared PocketSphinx engine. A recognizer is made per
 * locale, and its requests hold audio on the decode queue until a task is attached. Attaching
 * begins the task, feeds it what the recognizer's previous task left in the shared Handover, then
 * the request's pending buffers, and finishes it if the audio already ended. A task wraps a
 * listener and ends itself on its first final or on the no-speech timeout. Audio that comes later,
 * and the last quarter second heard, wait in the Handover for the next task. Only the cancelled
 * flag is touched off the decode queue.
 */
#include "linux/pocketsphinx/PocketSphinxRecognition.h"

#include <atomic>
#include <deque>
#include <utility>
#include <vector>

#include "linux/pocketsphinx/PocketSphinxListener.h"
#include "linux/pocketsphinx/SentencePunctuation.h"
#include "runtime/Log.h"

namespace ovara::pocketsphinx {

namespace {

// Bounds the audio held while no task takes it, both per request and per handover; buffers past it
// are dropped with one warning.
constexpr std::size_t kMaxPendingBuffers = 256;

Error noSpeechError() {
    return Error{"PocketSphinx", speech_error_code::noSpeech, "No speech detected"};
}

// What a task that ended itself (a final result, no speech) leaves for the
// next task of the same recognizer: the audio it was given after its end,
// and the last moments before it, so the next utterance's detector has its
// pre-speech frames. Decode queue only.
struct Handover {
    // Filled by end() from the listener's recent samples; emptied by the next task's takeOver().
    std::vector<std::int16_t> context;
    std::deque<PcmBufferPtr> buffers;
    std::atomic<bool> saidOverflow{false};

    // saidOverflow belongs to the handover, so the overflow warning appears once per recognizer.
    void keep(PcmBufferPtr buffer) {
        if (buffers.size() < kMaxPendingBuffers) {
            buffers.push_back(std::move(buffer));
            return;
        }
        log::warnOnce(saidOverflow, log::Category::speech,
                      "the next recognition task did not start in time; audio captured meanwhile is dropped");
    }
};

// One recognition task. Everything but cancel() runs on the decode queue.
class PocketSphinxTask final : public SpeechRecognitionTask, public std::enable_shared_from_this<PocketSphinxTask> {
public:
    PocketSphinxTask(PocketSphinxEngine& engine, const PocketSphinxModel& model, double noSpeechTimeout,
                     SpeechRequestOptions options, std::shared_ptr<Handover> handover, SpeechResultHandler handler)
        : engine_(engine), options_(std::move(options)), handover_(std::move(handover)), handler_(std::move(handler)) {
        // Interim reporting follows shouldReportPartialResults; the timeout is passed through in
        // seconds.
        PocketSphinxListener::Options listening{options_.shouldReportPartialResults, noSpeechTimeout};
        // The handlers capture this and run only inside calls on listener_, which the task owns.
        // Interim text is only delivered, while a final or no speech also ends the task.
        listener_ = std::make_unique<PocketSphinxListener>(
            engine, model, listening,
            PocketSphinxListener::Handlers{
                [this](const std::string& text) { deliver(SpeechRecognitionResult{text, false}, std::nullopt); },
                [this](const std::string& text) {
                    // Interim text stays as heard; only a final is a sentence.
                    end(SpeechRecognitionResult{options_.addsPunctuation ? punctuateSentence(text) : text, true},
                        std::nullopt);
                },
                [this] { end(std::nullopt, noSpeechError()); }});
    }

    void cancel() override {
        // exchange makes repeated cancels do nothing. The listener is destroyed on the decode
        // queue, where it lives, and the captured self keeps the task alive until then.
        if (cancelled_.exchange(true)) return;
        engine_.decodeQueue().execute([self = shared_from_this()] { self->listener_.reset(); });
    }

    void begin() {
        if (finished()) return;
        try {
            listener_->begin(options_.contextualStrings);
        } catch (const ErrorException& e) {
            // A decoder that cannot be loaded ends the task with the load error.
            end(std::nullopt, e.error());
        }
    }
    // First the context and audio the previous task left, so nothing said
    // across the restart is lost.
    void takeOver() {
        if (!handover_) return;
        // The handover is emptied even when this task has already finished, so its audio never
        // reaches a later task out of order.
        auto context = std::exchange(handover_->context, {});
        auto buffers = std::exchange(handover_->buffers, {});
        if (finished()) return;
        // The context goes first, so the detector has pre-speech samples. The saved buffers go
        // through the overload that never hands them on again.
        listener_->feed(context.data(), context.size());
        for (const auto& buffer : buffers) feed(*buffer);
    }
    // Audio that comes after the task ended itself waits for the next task.
    void feed(PcmBufferPtr buffer) {
        // Only a task that ended itself and has a handover keeps later audio; otherwise feed(const
        // PcmBuffer&) drops it once finished.
        if (done_ && handover_) {
            handover_->keep(std::move(buffer));
        } else {
            feed(*buffer);
        }
    }
    void feed(const PcmBuffer& buffer) {
        if (!finished()) listener_->feed(buffer);
    }
    void finish() {
        if (finished()) return;
        listener_->finish();
        // listener_->finish() sets done_ through the final handler when it reports text; otherwise
        // the task ends with the no-speech error.
        if (!done_) end(std::nullopt, noSpeechError());
    }

private:
    // A null listener_ means cancel() has reached the decode queue.
    bool finished() const { return done_ || cancelled_.load() || !listener_; }
    void deliver(const std::optional<SpeechRecognitionResult>& result, const std::optional<Error>& error) {
        // Once cancelled, the handler is never called again.
        if (!cancelled_.load()) handler_(result, error);
    }
    void end(const std::optional<SpeechRecognitionResult>& result, const std::optional<Error>& error) {
        // done_ is set first, so audio arriving from now on goes to the handover.
        done_ = true;
        // The recent samples are taken before the result goes out, while the listener still
        // exists.
        if (handover_ && listener_) handover_->context = listener_->recentSamples();
        deliver(result, error);
    }

    PocketSphinxEngine& engine_;
    SpeechRequestOptions options_;
    std::shared_ptr<Handover> handover_;
    SpeechResultHandler handler_;
    std::unique_ptr<PocketSphinxListener> listener_;
    std::atomic<bool> cancelled_{false};
    bool done_ = false;
};

// Hands audio to its task on the decode queue, keeping what arrives before
// the task starts.
class PocketSphinxRequest final : public SpeechAudioBufferRequest {
public:
    PocketSphinxRequest(PocketSphinxEngine& engine, SpeechRequestOptions options, std::shared_ptr<Handover> handover)
        : engine_(engine), options_(std::move(options)), handover_(std::move(handover)) {}

    const SpeechRequestOptions& options() const override { return options_; }
    const std::shared_ptr<Handover>& handover() const { return handover_; }

    void append(PcmBufferPtr buffer) override {
        if (!buffer) return;
        // The closure holds State by shared_ptr, so queued work outlives the request object.
        engine_.decodeQueue().execute([state = state_, buffer = std::move(buffer)] {
            if (state->task) {
                state->task->feed(buffer);
            } else if (!state->ended && state->pending.size() < kMaxPendingBuffers) {
                state->pending.push_back(buffer);
            } else if (!state->ended) {
                log::warnOnce(state->saidOverflow, log::Category::speech,
                              "the recognition task did not start in time; audio captured meanwhile is dropped");
            }
        });
    }

    void endAudio() override {
        engine_.decodeQueue().execute([state = state_] {
            state->ended = true;
            // With no task yet, attach() finishes the task when it arrives.
            if (state->task) state->task->finish();
        });
    }

    void attach(std::shared_ptr<PocketSphinxTask> task) {
        // The order begin, takeOver, pending keeps audio in capture order: the previous task's
        // leftovers come before this request's own buffers.
        engine_.decodeQueue().execute([state = state_, task = std::move(task)] {
            state->task = task;
            task->begin();
            task->takeOver();
            for (const auto& buffer : state->pending) task->feed(buffer);
            state->pending.clear();
            if (state->ended) task->finish();
        });
    }

private:
    struct State {  // decode queue only
        std::deque<PcmBufferPtr> pending;
        std::shared_ptr<PocketSphinxTask> task;
        bool ended = false;
        std::atomic<bool> saidOverflow{false};
    };

    PocketSphinxEngine& engine_;
    SpeechRequestOptions options_;
    std::shared_ptr<Handover> handover_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    PocketSphinxRecognizer(PocketSphinxEngine& engine, PocketSphinxModel model, double noSpeechTimeout)
        : engine_(engine), model_(std::move(model)), noSpeechTimeout_(noSpeechTimeout) {}

    bool isAvailable() const override { return true; }

    std::shared_ptr<SpeechAudioBufferRequest> makeRequest(SpeechRequestOptions options) override {
        // Every request of this recognizer shares its handover.
        return std::make_shared<PocketSphinxRequest>(engine_, std::move(options), handover_);
    }

    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechAudioBufferRequest> request,
                                                           SpeechResultHandler handler) override {
        // A request of another type gets a task with no handover and no audio. finish() finds no
        // decoder, so the handler gets the no-speech error.
        auto ours = std::dynamic_pointer_cast<PocketSphinxRequest>(request);
        auto task = std::make_shared<PocketSphinxTask>(engine_, model_, noSpeechTimeout_,
                                                       request ? request->options() : SpeechRequestOptions{},
                                                       ours ? ours->handover() : nullptr, std::move(handler));
        if (ours) {
            ours->attach(task);
        } else {
            engine_.decodeQueue().execute([task] { task->finish(); });
        }
        return task;
    }

private:
    PocketSphinxEngine& engine_;
    PocketSphinxModel model_;
    double noSpeechTimeout_;
    // Shared by the requests and tasks of this recognizer, which a restart
    // keeps; a fresh start makes a new recognizer and so starts clean.
    std::shared_ptr<Handover> handover_ = std::make_shared<Handover>();
};

}  // namespace

PocketSphinxRecognitionServices::PocketSphinxRecognitionServices(PocketSphinxEngine& engine)
    : PocketSphinxRecognitionServices(engine, Options{}) {}

PocketSphinxRecognitionServices::PocketSphinxRecognitionServices(PocketSphinxEngine& engine, Options options)
    : engine_(engine), options_(options) {}

void PocketSphinxRecognitionServices::requestAuthorization(
    std::function<void(SpeechAuthorizationStatus)> completion) {
    // An empty completion is ignored.
    if (completion) completion(SpeechAuthorizationStatus::authorized);
}

std::shared_ptr<SpeechRecognizer> PocketSphinxRecognitionServices::recognizer(const std::string& locale) {
    auto model = engine_.models().modelFor(locale);
    // No installed model for the locale's language means no recognizer.
    if (!model) return nullptr;
    // warmUp only queues the load, so this returns at once.
    engine_.warmUp(*model);
    return std::make_shared<PocketSphinxRecognizer>(engine_, *model, options_.noSpeechTimeout);
}

}  // namespace ovara::pocketsphinx
