#pragma once

#include <mutex>
#include <optional>

#include "platform/AudioBuffer.h"
#include "runtime/Time.h"

namespace ovara {

// A recognizer's end-of-speech detector counts audio, not time. When the
// route holds the capture back while someone is speaking (it holds the
// microphone back for a while after system audio, and the system stream may
// stop delivering meanwhile), the detector would wait for audio that never
// comes. This keeps
// the clock of the audio: while in speech, no buffer has come for one and a
// half capture cycles and the route has held one back since, it makes a
// silent buffer as long as the time that went by. A capture that is merely
// late (a busy machine) holds nothing back, so its audio is never pushed
// apart by made-up silence. Thread-safe: capture threads note buffers, the
// result thread marks speech, the main thread takes the silence.
class SilenceFill {
public:
    // How long a silent buffer may be at most.
    static constexpr Duration kMaxFill = std::chrono::milliseconds(500);

    void noteBuffer(const PcmBuffer& buffer, TimePoint now);
    // The route held a captured buffer back.
    void noteWithheld();
    void setInSpeech(bool inSpeech);
    bool inSpeech() const;
    // The capture cycle: the length of the last buffer noted (50 ms before any).
    Duration cycle() const;
    // A silent buffer for the time since the last audio, when it is due.
    std::optional<PcmBufferPtr> take(TimePoint now);

private:
    mutable std::mutex mutex_;
    bool inSpeech_ = false;
    bool withheld_ = false;  // since the last buffer or silence
    std::optional<TimePoint> last_;
    AudioFormat format_ = AudioFormat::monoFloat(16000);
    Duration cycle_ = std::chrono::milliseconds(50);
};

}  // namespace ovara
