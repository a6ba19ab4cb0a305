#include "audio/MicrophoneCapture.h"

#include "audio/AudioLevel.h"
#include "audio/ExceptionTrap.h"

namespace ovara {

MicrophoneCapture::MicrophoneCapture(MainQueue& mainQueue, AudioEngineFactory& engines)
    : mainQueue_(mainQueue), engines_(engines), engine_(engines.makeEngine()) {
    subscribe();
}

MicrophoneCapture::~MicrophoneCapture() {
    unsubscribe();
    stop();
}

void MicrophoneCapture::subscribe() {
    // The notification may come from any thread; the debounce lives on the
    // main queue so restartWorkItem_ is only touched there.
    engine_->setConfigurationChangeHandler([&queue = mainQueue_, weak = lifetime_.token(), this] {
        queue.post([weak, this] {
            if (!weak.expired()) handleConfigChange();
        });
    });
}

void MicrophoneCapture::unsubscribe() { engine_->setConfigurationChangeHandler(nullptr); }

void MicrophoneCapture::start() {
    shouldBeRunning_ = true;
    if (restartWorkItem_) restartWorkItem_->cancel();
    restartWorkItem_.reset();
    unsubscribe();
    tearDown();
    engine_->reset();
    subscribe();
    setupAndStart();
}

void MicrophoneCapture::stop() {
    shouldBeRunning_ = false;
    if (restartWorkItem_) restartWorkItem_->cancel();
    restartWorkItem_.reset();
    tearDown();
}

void MicrophoneCapture::tearDown() {
    ExceptionTrap::execute([this] { engine_->removeTap(); }, nullptr);
    engine_->stop();
}

void MicrophoneCapture::setupAndStart() {
    const AudioFormat format = engine_->inputFormat();
    if (!(format.sampleRate > 0)) throw ErrorException(toError(MicrophoneCaptureError::noInputAvailable));
    TrappedError trapped;
    // The engine guarantees the block is done once the tap is removed, which
    // tearDown() does before this capture goes away. A failing removal of a
    // stale tap is an engine failure like a failing install, not a crash.
    const bool installed = ExceptionTrap::execute(
        [&] {
            engine_->removeTap();
            engine_->installTap(kBufferSize, format, [this](PcmBufferPtr buffer) { deliver(buffer); });
        },
        &trapped);
    if (!installed) throw ErrorException(trapped.error);
    engine_->prepare();
    engine_->start();
}

void MicrophoneCapture::deliver(const PcmBufferPtr& buffer) {
    if (!buffer) return;
    onBuffer(buffer);
    if (auto level = audio_level::captureLevel(*buffer)) onAmplitude(*level);
}

void MicrophoneCapture::handleConfigChange() {
    if (!shouldBeRunning_) return;
    if (restartWorkItem_) restartWorkItem_->cancel();
    restartWorkItem_ = mainQueue_.postAfter(kRestartDelay, lifetime_.weakly([this] { performRestart(); }));
}

void MicrophoneCapture::performRestart() {
    if (!shouldBeRunning_) return;
    unsubscribe();
    tearDown();
    engine_ = engines_.makeEngine();
    subscribe();
    try {
        setupAndStart();
        restartWorkItem_.reset();
    } catch (const ErrorException&) {
        // Silent, like the retry: the next configuration change tries again.
        restartWorkItem_ = mainQueue_.postAfter(kRetryDelay, lifetime_.weakly([this] {
            restartWorkItem_.reset();
            if (!shouldBeRunning_) return;
            try {
                setupAndStart();
            } catch (const ErrorException&) {
            }
        }));
    }
}

}  // namespace ovara
