#pragma once

#include <cstdint>
#include <memory>

#include "audio/MicrophoneCaptureError.h"
#include "platform/AudioEngine.h"
#include "runtime/Callback.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"
#include "runtime/WorkItem.h"

namespace ovara {

// The default input device as a stream of 4096-frame buffers with a level for
// each. After an audio configuration change (device switch, device gone,
// server restart) it rebuilds its engine half a second later and carries on.
// start(), stop() and destruction on the main thread.
class MicrophoneCapture {
public:
    static constexpr std::uint32_t kBufferSize = 4096;
    static constexpr Duration kRestartDelay = std::chrono::milliseconds(500);
    static constexpr Duration kRetryDelay = std::chrono::seconds(1);

    MicrophoneCapture(MainQueue& mainQueue, AudioEngineFactory& engines);
    ~MicrophoneCapture();
    MicrophoneCapture(const MicrophoneCapture&) = delete;
    MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

    // Throws ErrorException: MicrophoneCaptureError::noInputAvailable, the
    // trapped tap error, or the engine's own start error.
    void start();
    void stop();

    // Called on the engine's tap thread.
    Callback<PcmBufferPtr> onBuffer;
    Callback<float> onAmplitude;

    bool shouldBeRunning() const { return shouldBeRunning_; }

private:
    void subscribe();
    void unsubscribe();
    void tearDown();
    void setupAndStart();
    void handleConfigChange();
    void performRestart();
    void deliver(const PcmBufferPtr& buffer);

    MainQueue& mainQueue_;
    AudioEngineFactory& engines_;
    std::unique_ptr<AudioEngine> engine_;
    bool shouldBeRunning_ = false;
    // The pending debounced restart or its retry; main thread only.
    WorkItemPtr restartWorkItem_;
    Lifetime lifetime_;
};

}  // namespace ovara
