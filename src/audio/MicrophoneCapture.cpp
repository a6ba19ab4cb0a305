/*
 * Drives one audio engine through start, stop and configuration-change restarts, with every engine
 * call on a serial background runner and every outcome posted to the main queue. A generation
 * counter, bumped by each start, stop and close, tags queued work and tap blocks so that anything
 * from an older generation is dropped. A configuration change schedules a debounced restart on a
 * fresh engine, then one retry; a second failure reports onFailure, and a later success reports
 * onRecovered.
 */
#include "audio/MicrophoneCapture.h"

#include <exception>
#include <string>
#include <utility>

#include "audio/AudioLevel.h"
#include "audio/ExceptionTrap.h"
#include "runtime/Log.h"

namespace ovara {
namespace {

std::string describe(const Error& error) {
    return error.localizedDescription + " (" + error.domain + " " + std::to_string(error.code) + ")";
}

}  // namespace

MicrophoneCapture::MicrophoneCapture(MainQueue& mainQueue, Executor& background, AudioEngineFactory& engines)
    : mainQueue_(mainQueue), engines_(engines), engine_(engines.makeEngine()), runner_(background) {
    subscribe();
}

MicrophoneCapture::~MicrophoneCapture() { close(); }

// Order matters: clearing shouldBeRunning_ and bumping the generation make queued blocks return
// early, closing the runner waits for work under way, and only then is the engine torn down on
// this thread.
void MicrophoneCapture::close() {
    shouldBeRunning_ = false;
    ++generation_;
    cancelRestart();
    runner_.close();
    unsubscribe();
    tearDown();
}

void MicrophoneCapture::subscribe() {
    // The notification may come from any thread; the debounce lives on the
    // main queue so restartWorkItem_ is only touched there.
    engine_->setConfigurationChangeHandler([&queue = mainQueue_, weak = lifetime_.token(), this] {
        // The posted block checks the lifetime token, so a notification that arrives after
        // destruction does nothing.
        queue.post([weak, this] {
            if (!weak.expired()) handleConfigChange();
        });
    });
}

void MicrophoneCapture::unsubscribe() { engine_->setConfigurationChangeHandler(nullptr); }

void MicrophoneCapture::cancelRestart() {
    if (restartWorkItem_) restartWorkItem_->cancel();
    restartWorkItem_.reset();
}

void MicrophoneCapture::postIfCurrent(std::uint64_t generation, std::function<void()> block) {
    mainQueue_.post(lifetime_.weakly([this, generation, block = std::move(block)] {
        if (isCurrent(generation)) block();
    }));
}

void MicrophoneCapture::start(StartCompletion completion) {
    shouldBeRunning_ = true;
    cancelRestart();
    // Each start takes its own generation: 4 becomes 5 here, and a stop() right after makes it 6,
    // so the queued block below returns without touching the engine.
    const std::uint64_t generation = ++generation_;
    runner_.run([this, generation, completion = std::move(completion)] {
        if (!isCurrent(generation)) return;  // a later stop() or start() is queued behind
        unsubscribe();
        tearDown();
        // The existing engine is reset and resubscribed here, whereas performRestart builds a new
        // one from the factory.
        engine_->reset();
        subscribe();
        auto failure = setupAndStart(generation);
        postIfCurrent(generation, [this, completion, failure = std::move(failure)] {
            // A failed start marks the capture lost, so a later successful restart fires
            // onRecovered.
            lost_ = failure.has_value();
            if (completion) completion(failure);
        });
    });
}

void MicrophoneCapture::stop() {
    shouldBeRunning_ = false;
    cancelRestart();
    ++generation_;
    // The tap may run until tearDown does, but the generation bump above already makes its
    // isCurrent check fail.
    runner_.run([this] { tearDown(); });
}

void MicrophoneCapture::tearDown() {
    TrappedError trapped;
    // A failing tap removal is only logged, so engine_->stop() still runs.
    if (!ExceptionTrap::execute([this] { engine_->removeTap(); }, &trapped)) {
        log::warning(log::Category::audio, "microphone tap removal failed, ignored: " + describe(trapped.error));
    }
    engine_->stop();
}

std::optional<Error> MicrophoneCapture::setupAndStart(std::uint64_t generation) {
    try {
        const AudioFormat format = engine_->inputFormat();
        // A zero, negative or NaN sample rate is taken to mean there is no input device.
        if (!(format.sampleRate > 0)) return toError(MicrophoneCaptureError::noInputAvailable);
        TrappedError trapped;
        // The engine guarantees the block is done once the tap is removed, which
        // tearDown() does before this capture goes away. A failing removal of a
        // stale tap is an engine failure like a failing install, not a crash.
        const bool installed = ExceptionTrap::execute(
            [&] {
                engine_->removeTap();
                // Every buffer is checked against the generation, so buffers from a superseded
                // start are dropped even while the tap stays installed.
                engine_->installTap(kBufferSize, format, [this, generation](PcmBufferPtr buffer) {
                    if (isCurrent(generation)) deliver(buffer);
                });
            },
            &trapped);
        if (!installed) return trapped.error;
        engine_->prepare();
        engine_->start();
        return std::nullopt;
    } catch (const ErrorException& failure) {
        return failure.error();
    } catch (const std::exception& failure) {
        // Nothing may escape a background block.
        return Error{"MicrophoneCapture", 0, failure.what()};
    }
}

void MicrophoneCapture::deliver(const PcmBufferPtr& buffer) {
    if (!buffer) return;
    onsets_.note(*buffer);
    onBuffer(buffer);
    if (auto level = audio_level::captureLevel(*buffer)) onAmplitude(*level);
}

void MicrophoneCapture::handleConfigChange() {
    // Changes while stopped are ignored; each accepted change bumps changes_ and replaces any
    // pending restart, so a burst of changes restarts once, 500 ms after the last.
    if (!shouldBeRunning_) return;
    ++changes_;
    cancelRestart();
    restartWorkItem_ = mainQueue_.postAfter(kRestartDelay, lifetime_.weakly([this] { performRestart(); }));
}

void MicrophoneCapture::performRestart() {
    restartWorkItem_.reset();
    if (!shouldBeRunning_) return;
    // Reads the generation rather than bumping it: the restart belongs to the running session, and
    // any start() or stop() in the meantime makes it stale.
    const std::uint64_t generation = generation_.load();
    const std::uint64_t changes = changes_;
    runner_.run([this, generation, changes] {
        if (!isCurrent(generation)) return;
        unsubscribe();
        tearDown();
        engine_ = engines_.makeEngine();
        subscribe();
        auto failure = setupAndStart(generation);
        // Success clears lost_ and reports onRecovered only when a failure had been reported.
        if (!failure) return postIfCurrent(generation, [this] { restarted(); });
        postIfCurrent(generation, [this, changes, failure = *failure] {
            // A newer change has its own restart coming.
            if (changes != changes_ || !shouldBeRunning_) return;
            log::warning(log::Category::audio,
                         "microphone restart failed, retrying in 1 s: " + describe(failure));
            // Schedules the single retry; it runs setupAndStart on the current engine without
            // building a new one.
            restartWorkItem_ = mainQueue_.postAfter(kRetryDelay, lifetime_.weakly([this, changes] { retry(changes); }));
        });
    });
}

void MicrophoneCapture::retry(std::uint64_t changes) {
    restartWorkItem_.reset();
    if (!shouldBeRunning_) return;
    const std::uint64_t generation = generation_.load();
    runner_.run([this, generation, changes] {
        if (!isCurrent(generation)) return;
        auto failure = setupAndStart(generation);
        if (!failure) return postIfCurrent(generation, [this] { restarted(); });
        postIfCurrent(generation, [this, changes, failure = *failure] {
            if (changes != changes_ || !shouldBeRunning_) return;
            log::warning(log::Category::audio, "microphone lost after its retry: " + describe(failure));
            lost_ = true;
            onFailure(failure);
        });
    });
}

void MicrophoneCapture::restarted() {
    // exchange clears lost_ either way, so onRecovered fires at most once per loss.
    if (std::exchange(lost_, false)) onRecovered();
}

}  // namespace ovara
