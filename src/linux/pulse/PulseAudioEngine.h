#pragma once

#include <memory>
#include <string>

#include "platform/AudioEngine.h"
#include "runtime/Callback.h"
#include "runtime/Error.h"
#include "linux/pulse/PulseConnection.h"
#include "linux/pulse/PulseRecordStream.h"

namespace ovara::pulse {

// The microphone side of PulseAudio as an audio engine: the input node is
// the default source, the tap a record stream on it. The configuration
// changes are a new default source, the removal of the recorded source, and
// the server going away or coming back.
class PulseAudioEngine final : public AudioEngine {
public:
    static constexpr const char* kStreamName = "Ovara-Microphone";

    explicit PulseAudioEngine(std::shared_ptr<PulseConnection> connection);
    ~PulseAudioEngine() override;

    AudioFormat inputFormat() override;
    void installTap(std::uint32_t bufferSize, const AudioFormat& format, TapBlock block) override;
    void removeTap() override;
    void prepare() override {}
    void start() override;
    void stop() override;
    void reset() override {}
    void setConfigurationChangeHandler(std::function<void()> handler) override;

private:
    void deliver(const float* interleaved, std::uint32_t frames);
    void onServerEvent(ServerEvent event, std::uint32_t index);

    std::shared_ptr<PulseConnection> connection_;
    int listener_ = 0;
    Callback<> configurationChange_;
    // Under the main loop's lock.
    std::string sourceName_;
    pa_channel_map sourceMap_{};
    std::uint32_t sourceIndex_ = PA_INVALID_INDEX;
    TapBlock tap_;
    std::uint32_t bufferSize_ = 0;
    AudioFormat tapFormat_;
    std::unique_ptr<PulseRecordStream> stream_;
};

class PulseAudioEngineFactory final : public AudioEngineFactory {
public:
    explicit PulseAudioEngineFactory(std::shared_ptr<PulseConnection> connection)
        : connection_(std::move(connection)) {}
    std::unique_ptr<AudioEngine> makeEngine() override { return std::make_unique<PulseAudioEngine>(connection_); }

private:
    std::shared_ptr<PulseConnection> connection_;
};

// A libpulse error as an Ovara error whose text a user can act on.
Error pulseError(int code);

}  // namespace ovara::pulse
