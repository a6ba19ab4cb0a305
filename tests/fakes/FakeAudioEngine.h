#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/AudioEngine.h"
#include "runtime/Callback.h"
#include "runtime/Error.h"

namespace ovara::fakes {

// What one fake engine went through, kept after the engine is gone.
struct FakeAudioEngineRecord {
    int installTapCount = 0;
    int removeTapCount = 0;
    int prepareCount = 0;
    int startCount = 0;
    int stopCount = 0;
    int resetCount = 0;
    int subscribeCount = 0;  // handler installed (non-null)
    bool tapInstalled = false;
    bool running = false;
    bool subscribed = false;
    std::uint32_t tapBufferSize = 0;
};

class FakeAudioEngineFactory;

// A scripted audio engine: buffers and configuration changes come from the
// test. Deliveries hold a lock that removeTap()/stop() take too, so once
// those return no tap block runs, as real engines guarantee.
class FakeAudioEngine final : public AudioEngine {
public:
    FakeAudioEngine(FakeAudioEngineFactory& factory, std::shared_ptr<FakeAudioEngineRecord> record);
    ~FakeAudioEngine() override;

    AudioFormat inputFormat() override;
    void installTap(std::uint32_t bufferSize, const AudioFormat& format, TapBlock block) override;
    void removeTap() override;
    void prepare() override;
    void start() override;
    void stop() override;
    void reset() override;
    void setConfigurationChangeHandler(std::function<void()> handler) override;

    // Hands the buffer to the tap when one is installed and the engine runs.
    bool deliver(PcmBufferPtr buffer);
    void postConfigurationChange() { configurationChange_(); }

private:
    FakeAudioEngineFactory& factory_;
    std::shared_ptr<FakeAudioEngineRecord> record_;
    std::mutex deliveryMutex_;
    TapBlock tap_;
    Callback<> configurationChange_;
};

class FakeAudioEngineFactory final : public AudioEngineFactory {
public:
    // Script for every engine, read at each call.
    AudioFormat inputFormat = AudioFormat::monoFloat(48000);
    std::optional<Error> inputFormatThrows;  // the server cannot be reached
    std::optional<AudioEngineException> installTapThrows;
    std::optional<AudioEngineException> removeTapThrows;
    std::optional<Error> startThrows;

    std::unique_ptr<AudioEngine> makeEngine() override;

    int enginesMade() const;
    FakeAudioEngineRecord record(std::size_t index) const;
    FakeAudioEngineRecord currentRecord() const;
    // Delivers to / notifies from the newest live engine. The capture replaces
    // engines on its background runner: deliver only while no restart runs.
    bool deliver(PcmBufferPtr buffer);
    void postConfigurationChange();

    // A mono float buffer of `frames` frames, every sample `value`.
    static PcmBufferPtr constantBuffer(std::uint32_t frames, float value, double rate = 48000);

private:
    friend class FakeAudioEngine;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeAudioEngineRecord>> records_;
    FakeAudioEngine* current_ = nullptr;
};

}  // namespace ovara::fakes
