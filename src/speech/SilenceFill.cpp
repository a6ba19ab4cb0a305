/*
 * Keeps the audio's clock for a capture stream. Capture threads record each buffer's arrival time,
 * format and length, and each buffer the route held back. The main thread asks take() for silence
 * covering the gap. All state sits under one mutex, so the three thread roles may interleave.
 */
#include "speech/SilenceFill.h"

#include <algorithm>
#include <cmath>

namespace ovara {

void SilenceFill::noteBuffer(const PcmBuffer& buffer, TimePoint now) {
    const auto& format = buffer.format();
    // Empty buffers and non-positive rates are ignored, so they neither move the clock nor clear
    // withheld_, and the division below never sees a zero rate.
    if (!(format.sampleRate > 0) || buffer.frameLength() == 0) return;
    const auto length = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(buffer.frameLength() / format.sampleRate));
    std::lock_guard lock(mutex_);
    last_ = now;
    withheld_ = false;
    format_ = format;
    // 1024 frames at 48000 Hz give about 21.3 ms, kept as is; a 1-frame buffer is raised to 5 ms
    // and a 2 s buffer is cut to 500 ms.
    cycle_ = std::clamp<Duration>(length, std::chrono::milliseconds(5), kMaxFill);
}

void SilenceFill::noteWithheld() {
    std::lock_guard lock(mutex_);
    withheld_ = true;
}

void SilenceFill::setInSpeech(bool inSpeech) {
    std::lock_guard lock(mutex_);
    inSpeech_ = inSpeech;
}

bool SilenceFill::inSpeech() const {
    std::lock_guard lock(mutex_);
    return inSpeech_;
}

Duration SilenceFill::cycle() const {
    std::lock_guard lock(mutex_);
    return cycle_;
}

std::optional<PcmBufferPtr> SilenceFill::take(TimePoint now) {
    std::lock_guard lock(mutex_);
    // With the default 50 ms cycle, silence is due only once 75 ms have passed since the last
    // audio.
    if (!inSpeech_ || !withheld_ || !last_ || now - *last_ < cycle_ * 3 / 2) return std::nullopt;
    const Duration gap = std::min<Duration>(now - *last_, kMaxFill);
    // The clock moves by the filled gap, not to now: 800 ms since the last audio give 500 ms of
    // silence, and 300 ms stay owed.
    last_ = *last_ + gap;
    withheld_ = false;
    const double seconds = std::chrono::duration<double>(gap).count();
    // 500 ms at 16000 Hz give 8000 frames.
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * format_.sampleRate));
    auto silence = std::make_shared<PcmBuffer>(format_, frames);
    silence->setFrameLength(frames);  // samples start at zero
    return silence;
}

}  // namespace ovara
