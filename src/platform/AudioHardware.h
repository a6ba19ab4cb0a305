#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/Executor.h"

namespace ovara {

// The audio-hardware services the system-audio capture is built on: a tap on
// everything the computer plays, wrapped in a private aggregate device whose
// I/O block receives the tapped audio. Every operation returns a status; 0 is
// success, anything else is the platform's error code. Creating a tap or a
// device and reading the default output may wait on the audio server and run
// off the main thread; stopping and destroying never wait on it.
using AudioObjectID = std::uint32_t;
using AudioIOProcID = std::uint32_t;
using AudioStatus = std::int32_t;

inline constexpr AudioObjectID kAudioObjectUnknown = 0;

// A stereo mix of every process's output.
struct ProcessTapDescription {
    std::string uuid;
    bool stereoGlobalMix = true;
    std::vector<int> excludedProcesses;
    int muteBehavior = 0;  // 0: unmuted, the user keeps hearing the audio
};

struct AggregateTapEntry {
    std::string uid;
    bool drift = true;
};

// The aggregate device's description dictionary.
struct AggregateDeviceDescription {
    std::string name;
    std::string uid;
    std::string master;
    bool isPrivate = true;
    bool stacked = false;
    bool tapAutoStart = true;
    std::vector<std::string> subdeviceUIDs;
    std::vector<AggregateTapEntry> taps;
};

// Layout of the tapped stream.
struct StreamDescription {
    double sampleRate = 0;
    bool isFloat = true;
    bool isNonInterleaved = false;
    std::uint32_t bytesPerFrame = 0;  // per buffer: one channel when non-interleaved
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
};

// One buffer of an I/O cycle's input; data is null when absent.
struct AudioBufferRef {
    std::uint32_t numberChannels = 0;
    std::uint32_t dataByteSize = 0;
    const void* data = nullptr;
};
using AudioBufferList = std::vector<AudioBufferRef>;

class AudioHardware {
public:
    // Called on the queue given at registration, once per device cycle.
    using IOBlock = std::function<void(const AudioBufferList& input)>;

    virtual ~AudioHardware() = default;

    virtual AudioStatus createProcessTap(const ProcessTapDescription& description, AudioObjectID& tap) = 0;
    virtual AudioStatus destroyProcessTap(AudioObjectID tap) = 0;
    virtual AudioStatus tapStreamFormat(AudioObjectID tap, StreamDescription& format) = 0;

    virtual AudioStatus defaultOutputDevice(AudioObjectID& device) = 0;
    virtual AudioStatus deviceUID(AudioObjectID device, std::string& uid) = 0;

    virtual AudioStatus createAggregateDevice(const AggregateDeviceDescription& description,
                                              AudioObjectID& device) = 0;
    virtual AudioStatus destroyAggregateDevice(AudioObjectID device) = 0;

    // The queue must outlive the registration.
    virtual AudioStatus createIOProc(AudioObjectID device, Executor& queue, IOBlock block, AudioIOProcID& proc) = 0;
    virtual AudioStatus destroyIOProc(AudioObjectID device, AudioIOProcID proc) = 0;
    // Once stopDevice() has returned, no new cycle is handed to the queue.
    virtual AudioStatus startDevice(AudioObjectID device, AudioIOProcID proc) = 0;
    virtual AudioStatus stopDevice(AudioObjectID device, AudioIOProcID proc) = 0;
};

}  // namespace ovara
