#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/AudioBufferPool.h"
#include "audio/SystemAudioCaptureError.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioHardware.h"
#include "runtime/Callback.h"
#include "runtime/Executor.h"
#include "runtime/Guarded.h"

namespace ovara {

// Captures what the computer plays through a tap wrapped in a private
// aggregate device ("Ovara-SystemAudio"), mixes each I/O cycle down to mono
// and delivers it, with its level, on a delivery queue.
class SystemAudioCapture {
public:
    static constexpr const char* kDeviceName = "Ovara-SystemAudio";
    static constexpr std::uint32_t kPoolFrames = 4096;
    static constexpr std::size_t kPoolSize = 8;

    explicit SystemAudioCapture(AudioHardware& hardware);
    ~SystemAudioCapture();
    SystemAudioCapture(const SystemAudioCapture&) = delete;
    SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

    // Any thread (the router calls it from a background task). Throws
    // ErrorException carrying a SystemAudioCaptureError. A start on a running
    // capture first stops it, so nothing it created is left behind.
    void start();
    // Any thread. Does nothing when idle. Once it returns no buffer is
    // delivered, even one produced before.
    void stop();

    bool isCapturing() const { return capturingLock_.get(); }
    // Blocks until every cycle and delivery queued so far has run (tests,
    // shutdown).
    void waitForDelivery();

    // Called on the delivery queue.
    Callback<PcmBufferPtr> onBuffer;
    Callback<float> onAmplitude;

private:
    [[noreturn]] void fail(SystemAudioCaptureError::Case kind, AudioStatus status = 0);
    void cleanupResources();
    void ioCycle(const AudioBufferList& input);
    void deliver(const PcmBufferPtr& buffer);

    AudioHardware& hardware_;
    // start() and stop() one at a time; the I/O and delivery blocks never take it.
    std::mutex lifecycle_;
    AudioObjectID tapID_ = kAudioObjectUnknown;
    AudioObjectID aggregateDeviceID_ = kAudioObjectUnknown;
    std::optional<AudioIOProcID> deviceProcID_;
    Guarded<bool> capturingLock_{false};
    // Set at start, read by the I/O block; the block takes its own reference
    // to the pool once per cycle.
    struct CycleFormats {
        StreamDescription tapFormat;
        AudioFormat outputFormat;
        std::shared_ptr<AudioBufferPool> pool;
    };
    Guarded<std::shared_ptr<const CycleFormats>> cycleFormats_;
    // Declared last: destroyed first, finishing their queued blocks while the
    // rest of the capture is still there.
    SerialQueue callbackQueue_{"com.ovara.SystemAudioCapture.callback"};
    SerialQueue queue_{"com.ovara.SystemAudioCapture"};
};

// A new random UUID in its canonical upper-case text form.
std::string makeUuidString();

}  // namespace ovara
