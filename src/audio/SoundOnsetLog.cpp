/*
 * Logs a debug line when a buffer with a loud frame follows one without, or is the first noted,
 * giving how many frames before the buffer's end the sound starts.
 */
#include "audio/SoundOnsetLog.h"

#include "audio/AudioLevel.h"
#include "runtime/Log.h"

namespace ovara {

void SoundOnsetLog::note(const PcmBuffer& buffer) {
    if (!log::enabled(log::Category::audio, log::Level::debug)) return;
    const auto loud = audio_level::framesFromFirstLoud(buffer);
    if (loud && quietBefore_)
        log::debug(log::Category::audio, source_ + ": sound begins " + std::to_string(*loud) + " frames at " +
                                             std::to_string(static_cast<int>(buffer.format().sampleRate)) +
                                             " Hz before the end of a cycle");
    // Any buffer without a loud frame arms the next onset.
    quietBefore_ = !loud;
}

}  // namespace ovara
