#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "audio/MicrophoneCaptureError.h"
#include "audio/SoundOnsetLog.h"
#include "platform/AudioEngine.h"
#include "runtime/Callback.h"
#include "runtime/Executor.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"
#include "runtime/SerialRunner.h"
#include "runtime/WorkItem.h"

namespace ovara {

// The default input device as a stream of 4096-frame buffers with a level for
// each. After an audio configuration change (device switch, device gone,
// server restart) it rebuilds its engine half a second later and carries on.
//
// Threads: start(), stop(), the restart timers and destruction on the main
// thread. An engine may wait on the audio server, so every engine call runs
// on `background`, one at a time, and outcomes come back on the main queue.
// Buffers and levels arrive on the engine's tap thread.
class MicrophoneCapture {
public:
    static constexpr std::uint32_t kBufferSize = 4096;
    static constexpr Duration kRestartDelay = std::chrono::milliseconds(500);
    static constexpr Duration kRetryDelay = std::chrono::seconds(1);

    // Main queue; no error when the microphone runs.
    using StartCompletion = std::function<void(std::optional<Error>)>;

    MicrophoneCapture(MainQueue& mainQueue, Executor& background, AudioEngineFactory& engines);
    ~MicrophoneCapture();
    MicrophoneCapture(const MicrophoneCapture&) = delete;
    MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

    // Returns at once. `completion` gets MicrophoneCaptureError::noInputAvailable,
    // the trapped tap error or the engine's own start error when the start
    // fails; a stop() or a newer start() before then drops the outcome.
    void start(StartCompletion completion = nullptr);
    // Once it returns no buffer is delivered; the engine stops in the background.
    void stop();
    // Stops for good, here and now: waits for the background work under way
    // and stops the engine on this thread, so no tap block runs after it
    // returns. For owners whose tap targets go before the capture does.
    void close();

    // Called on the engine's tap thread.
    Callback<PcmBufferPtr> onBuffer;
    Callback<float> onAmplitude;
    // Main queue: the microphone went away for good. A restart after a
    // configuration change failed and so did its one retry; nothing more is
    // delivered until the next change, start() or stop().
    Callback<Error> onFailure;
    // Main queue: a restart succeeded after a failed start or onFailure, so
    // the microphone is back.
    Callback<> onRecovered;

    bool shouldBeRunning() const { return shouldBeRunning_; }

private:
    // On the runner.
    void subscribe();
    void unsubscribe();
    void tearDown();
    std::optional<Error> setupAndStart(std::uint64_t generation);
    // Main thread.
    void handleConfigChange();
    void performRestart();
    void retry(std::uint64_t changes);
    void cancelRestart();
    void restarted();
    // Runs `block` on the main queue while `generation` is still the current one.
    void postIfCurrent(std::uint64_t generation, std::function<void()> block);
    bool isCurrent(std::uint64_t generation) const { return generation_.load() == generation; }
    // Tap thread.
    void deliver(const PcmBufferPtr& buffer);

    MainQueue& mainQueue_;
    AudioEngineFactory& engines_;
    // Used only by blocks on runner_, and by the destructor once it is closed.
    std::unique_ptr<AudioEngine> engine_;
    // Main thread.
    bool shouldBeRunning_ = false;
    WorkItemPtr restartWorkItem_;  // the pending debounced restart or its retry
    std::uint64_t changes_ = 0;    // configuration changes seen; a newer one supersedes a failing restart
    bool lost_ = false;            // a failure was reported and nothing has started since
    // Counts starts and stops: the tap and late outcomes of an earlier one are dropped.
    std::atomic<std::uint64_t> generation_{0};
    SoundOnsetLog onsets_{"microphone"};  // tap thread
    Lifetime lifetime_;
    // Last: closed first, while the engine is still there.
    SerialRunner runner_;
};

}  // namespace ovara
