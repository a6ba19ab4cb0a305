#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/AudioHardware.h"
#include "linux/pulse/PulseConnection.h"
#include "linux/pulse/PulseRecordStream.h"

namespace ovara::pulse {

// The audio-hardware services on PulseAudio. The tap is the monitor of the
// default sink, recorded as a stereo mix the server makes from the sink's
// own layout; the aggregate device is a record stream on it, named after
// the device ("Ovara-SystemAudio") and opened so that the server does not
// move it. When the default sink changes, or the server comes back after
// going away, a device reconnects to the then default sink's monitor, keeping
// its format. Statuses are PulseAudio error codes.
class PulseAudioHardware final : public AudioHardware {
public:
    static constexpr std::uint32_t kFramesPerCycle = 4096;
    static constexpr std::uint8_t kTapChannels = 2;
    static constexpr const char* kUIDProperty = "ovara.device.uid";

    explicit PulseAudioHardware(std::shared_ptr<PulseConnection> connection);
    ~PulseAudioHardware() override;

    AudioStatus createProcessTap(const ProcessTapDescription& description, AudioObjectID& tap) override;
    AudioStatus destroyProcessTap(AudioObjectID tap) override;
    AudioStatus tapStreamFormat(AudioObjectID tap, StreamDescription& format) override;
    AudioStatus defaultOutputDevice(AudioObjectID& device) override;
    AudioStatus deviceUID(AudioObjectID device, std::string& uid) override;
    AudioStatus createAggregateDevice(const AggregateDeviceDescription& description, AudioObjectID& device) override;
    AudioStatus destroyAggregateDevice(AudioObjectID device) override;
    AudioStatus createIOProc(AudioObjectID device, Executor& queue, IOBlock block, AudioIOProcID& proc) override;
    AudioStatus destroyIOProc(AudioObjectID device, AudioIOProcID proc) override;
    AudioStatus startDevice(AudioObjectID device, AudioIOProcID proc) override;
    AudioStatus stopDevice(AudioObjectID device, AudioIOProcID proc) override;

private:
    struct Tap {
        std::string uuid;
        std::string monitorSource;
        pa_sample_spec spec{};
    };
    struct Device {
        std::string name;
        std::string uid;
        pa_sample_spec spec{};
        std::unique_ptr<PulseRecordStream> stream;
        AudioIOProcID proc = 0;
        Executor* queue = nullptr;
        IOBlock block;
        bool running = false;
    };

    // Lock held. The device when `proc` is its I/O proc, else null.
    Device* deviceWithProc(AudioObjectID device, AudioIOProcID proc);
    std::unique_ptr<PulseRecordStream> makeStream(AudioObjectID id, const Device& device);
    void cycle(AudioObjectID id, const float* interleaved, std::uint32_t frames);
    void onServerEvent(ServerEvent event, const ServerDefaults& defaults);
    void reconnectLocked(const std::string& sink);

    std::shared_ptr<PulseConnection> connection_;
    int listener_ = 0;
    // Under the main loop's lock.
    AudioObjectID nextID_ = 1;
    std::map<AudioObjectID, Tap> taps_;
    std::map<AudioObjectID, std::unique_ptr<Device>> devices_;
    std::map<AudioObjectID, std::string> sinkNames_;  // output device ids handed out
    OperationPtr reconnectOp_;  // cancelled when a newer one starts or the hardware goes
};

}  // namespace ovara::pulse
