#pragma once

#include <string>

#include "platform/AudioBuffer.h"

namespace ovara {

// The thread that captures one source. Logs, at debug level, when sound
// begins after quiet, stamped as close to its capture as we get: the latency
// benchmarks time speech from this line.
class SoundOnsetLog {
public:
    // `source` starts the line: "system audio", "microphone".
    explicit SoundOnsetLog(std::string source) : source_(std::move(source)) {}

    void note(const PcmBuffer& buffer);

private:
    std::string source_;
    bool quietBefore_ = true;
};

}  // namespace ovara
