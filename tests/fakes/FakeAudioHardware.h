#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/AudioHardware.h"

namespace ovara::fakes {

// Scripted audio hardware: every step can be made to fail with a status, and
// the test hands I/O cycles to the running device.
class FakeAudioHardware final : public AudioHardware {
public:
    enum class Step { createTap, defaultOutput, deviceUID, createAggregate, tapFormat, createIOProc, startDevice };

    FakeAudioHardware();

    // Script, read at each call.
    void failAt(Step step, AudioStatus status);
    // Runs `action` once, on the calling thread, when the step is next reached
    // (as if something happened while the server was being asked).
    void duringStep(Step step, std::function<void()> action);
    void setTapFormat(const StreamDescription& format);
    static StreamDescription interleavedFloat(std::uint32_t channels, double rate = 48000);
    static StreamDescription nonInterleavedFloat(std::uint32_t channels, double rate = 48000);

    // Observations.
    std::size_t liveTaps() const;
    std::size_t liveDevices() const;
    std::size_t liveIOProcs() const;
    bool deviceRunning() const;
    std::vector<AggregateDeviceDescription> createdDevices() const;
    std::vector<ProcessTapDescription> createdTaps() const;

    // Hands one cycle to the running device's I/O block, on its queue. Each
    // plane holds `channelsPerPlane` interleaved channels; a missing plane has
    // no data. False when no device runs.
    bool cycle(std::vector<std::optional<std::vector<float>>> planes, std::uint32_t channelsPerPlane);
    // One interleaved plane of `frames` frames, every sample of channel c = values[c].
    bool cycleInterleaved(std::uint32_t frames, const std::vector<float>& values);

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

    static constexpr AudioObjectID kOutputDevice = 40;
    static constexpr const char* kOutputUID = "fake-output-device";

private:
    struct Proc {
        AudioObjectID device;
        Executor* queue;
        IOBlock block;
        bool running = false;
    };
    AudioStatus scripted(Step step) const;
    void runHook(Step step);

    mutable std::mutex mutex_;
    std::map<Step, AudioStatus> failures_;
    std::map<Step, std::function<void()>> hooks_;
    StreamDescription tapFormat_;
    AudioObjectID nextID_ = 100;
    std::set<AudioObjectID> taps_;
    std::set<AudioObjectID> devices_;
    std::map<AudioIOProcID, Proc> procs_;
    std::vector<AggregateDeviceDescription> createdDevices_;
    std::vector<ProcessTapDescription> createdTaps_;
};

}  // namespace ovara::fakes
