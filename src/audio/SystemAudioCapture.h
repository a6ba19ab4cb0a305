#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/AudioBufferPool.h"
#include "audio/SoundOnsetLog.h"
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
//
// Threads: start() on a background thread (it may wait on the audio server),
// stop() on any thread (the main one in the app; it never waits for a start),
// I/O cycles and deliveries on the capture's own queues.
class SystemAudioCapture {
public:
    static constexpr const char* kDeviceName = "Ovara-SystemAudio";
    static constexpr std::uint32_t kPoolFrames = 4096;
    static constexpr std::size_t kPoolSize = 8;

    explicit SystemAudioCapture(AudioHardware& hardware);
    ~SystemAudioCapture();
    SystemAudioCapture(const SystemAudioCapture&) = delete;
    SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

    // Any thread but the main one (the router calls it from a background
    // task). Throws ErrorException carrying a SystemAudioCaptureError. A start
    // on a running capture first stops it, so nothing it created is left
    // behind; starts run one at a time.
    void start();
    // Any thread. Does nothing when idle. Once it returns no buffer is
    // delivered, even one produced before. A start under way is not waited
    // for: it finishes, sees the stop and releases what it created.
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
    void acquireAndStart();
    void cleanupResources();
    void ioCycle(const AudioBufferList& input);
    void deliver(const PcmBufferPtr& buffer);

    AudioHardware& hardware_;
    // Held by start() throughout; the I/O and delivery blocks never take it.
    std::mutex lifecycle_;
    // Held briefly by start() and stop(). The resources below belong to the
    // starting thread while `starting`, else to whoever holds this.
    enum class State { idle, starting, capturing };
    std::mutex stateMutex_;
    State state_ = State::idle;
    bool stopRequested_ = false;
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
    std::atomic<bool> toldUnusableCycle_{false};
    SoundOnsetLog onsets_{"system audio"};  // I/O block only
    // Declared last: destroyed first, finishing their queued blocks while the
    // rest of the capture is still there.
    SerialQueue callbackQueue_{"com.ovara.SystemAudioCapture.callback"};
    SerialQueue queue_{"com.ovara.SystemAudioCapture"};
};

// A new random UUID in its canonical upper-case text form.
std::string makeUuidString();

}  // namespace ovara
