#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"

namespace ovara {

// What an audio engine throws when a tap cannot be installed or removed.
// ExceptionTrap turns it into an Error; nothing else should catch it.
struct AudioEngineException : std::runtime_error {
    AudioEngineException(std::optional<std::string> name, std::optional<std::string> reason,
                         std::vector<std::string> callStackSymbols = {})
        : std::runtime_error(reason.value_or(name.value_or("audio engine exception"))),
          name(std::move(name)),
          reason(std::move(reason)),
          callStackSymbols(std::move(callStackSymbols)) {}

    std::optional<std::string> name;
    std::optional<std::string> reason;
    std::vector<std::string> callStackSymbols;
};

// The capture side of an audio engine: the default input device as an input
// node, with one tap on bus 0.
//
// Contract the microphone capture relies on:
// - inputFormat(), installTap() and start() may wait on the audio server, so
//   they are called off the main thread, one call at a time; removeTap(),
//   stop() and reset() return without waiting on it.
// - inputFormat() reports a sample rate of 0 when there is no usable input,
//   and throws ErrorException when the audio server cannot be reached.
// - The tap block runs on the engine's own capture thread, one buffer at a
//   time, in the installed format, with exactly bufferSize frames.
// - Once removeTap() or stop() has returned, the tap block is not running and
//   is never called again.
// - The configuration-change handler may be called on any thread.
class AudioEngine {
public:
    using TapBlock = std::function<void(PcmBufferPtr)>;

    virtual ~AudioEngine() = default;

    // Output format of the input node's bus 0.
    virtual AudioFormat inputFormat() = 0;
    // Throws AudioEngineException (e.g. a tap already installed).
    virtual void installTap(std::uint32_t bufferSize, const AudioFormat& format, TapBlock block) = 0;
    // Throws AudioEngineException when the removal itself fails.
    virtual void removeTap() = 0;
    virtual void prepare() = 0;
    // Throws ErrorException when the engine cannot run.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void reset() = 0;

    // Installs (or, with nullptr, removes) the handler of the engine's
    // configuration-change notification: the input device changed or went
    // away, or the audio server restarted.
    virtual void setConfigurationChangeHandler(std::function<void()> handler) = 0;
};

// Makes engines; the microphone capture replaces its engine after a
// configuration change.
class AudioEngineFactory {
public:
    virtual ~AudioEngineFactory() = default;
    virtual std::unique_ptr<AudioEngine> makeEngine() = 0;
};

}  // namespace ovara
