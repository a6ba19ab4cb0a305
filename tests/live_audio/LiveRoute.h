/*
 * Wires an AudioRouter to a real PulseAudio server the way the app does, with one shared
 * PulseConnection feeding the engine factory and the hardware. A counting recognizer stands in for
 * speech recognition, and the amplitude callback increments levels, so tests can check that audio
 * flows by reading counts.
 */
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "audio/AudioRouter.h"
#include "runtime/Executor.h"
#include "platform/Localizer.h"
#include "linux/pulse/PulseAudioEngine.h"
#include "linux/pulse/PulseAudioHardware.h"

namespace ovara::testing {

// A recognizer that only counts what reaches it, so recognition costs nothing.
class CountingRecognizer final : public SpeechRecognizerProtocol {
public:
    void start(const std::string&, const std::vector<std::string>&, bool) override {}
    void appendBuffer(PcmBufferPtr buffer) override {
        ++buffers;
        // Sums frame lengths, so two 1024-frame buffers give buffers 2 and frames 2048.
        frames += buffer->frameLength();
    }
    void stop() override {}
    std::atomic<long> buffers{0};
    std::atomic<long> frames{0};
};

// The audio route on a real PulseAudio server, composed as the app does.
struct LiveRoute {
    LiveRoute(const std::string& server, MainQueue& main)
        : connection(std::make_shared<pulse::PulseConnection>(server)),
          engines(connection),
          hardware(connection),
          router(main, background, localizer, engines, hardware, makeRecognizer()) {
        router.onAmplitude.set([this](float) { ++levels; });
    }

    std::unique_ptr<SpeechRecognizerProtocol> makeRecognizer() {
        auto recognizer = std::make_unique<CountingRecognizer>();
        // The pointer does not own the recognizer: the router takes the unique_ptr, and counter
        // stays valid only while router lives.
        counter = recognizer.get();
        return recognizer;
    }

    BackgroundExecutor background{2};
    EnglishLocalizer localizer;
    std::shared_ptr<pulse::PulseConnection> connection;
    pulse::PulseAudioEngineFactory engines;
    pulse::PulseAudioHardware hardware;
    // This member must stay declared before router, because members start in declaration order.
    // Its nullptr initializer runs first, and then makeRecognizer(), called while building router,
    // sets it. Declared after router, it would be reset to nullptr.
    CountingRecognizer* counter = nullptr;
    AudioRouter router;
    std::atomic<long> levels{0};
};

}  // namespace ovara::testing
