/*
 * Converts by averaging the channels to mono, then copying one mono sample per step of the from/to
 * rate ratio, with the fractional position carried across calls. The factory refuses unusable
 * formats or output that is not mono, and records each converter it makes.
 */
#include "fakes/FakeSpeechConverter.h"

namespace ovara::fakes {

std::optional<std::uint32_t> FakeSpeechConverter::convert(const PcmBuffer& input, PcmBuffer& output) {
    // On a mismatch it returns nullopt and touches neither the phase nor the output.
    if (input.format() != from_ || output.format() != to_ || !input.hasFloatData()) return std::nullopt;
    const std::uint32_t frames = input.frameLength();
    mono_.resize(frames);
    audio_format::mixToMono(input, mono_.data());
    const double step = from_.sampleRate / to_.sampleRate;
    std::uint32_t written = 0;
    float* out = output.data();
    while (phase_ < frames && written < output.frameCapacity()) {
        out[written++] = mono_[static_cast<std::size_t>(phase_)];
        phase_ += step;
    }
    // For example, 48000 to 16000 gives step 3. A buffer of 1024 frames reads phases 0, 3, … 1023,
    // which is 342 outputs, and leaves the phase at 1026. Subtracting 1024 leaves 2, so the next
    // buffer starts at its frame 2.
    phase_ -= frames;
    // If output capacity stopped the loop early, the leftover input is dropped and the next buffer
    // starts at frame 0.
    if (phase_ < 0) phase_ = 0;
    output.setFrameLength(written);
    return written;
}

std::unique_ptr<AudioConverter> FakeSpeechConverterFactory::makeConverter(const AudioFormat& from,
                                                                          const AudioFormat& to) {
    if (refuse.load() || !audio_format::isUsable(from) || !audio_format::isUsable(to) || to.channelCount != 1)
        return nullptr;
    std::lock_guard lock(mutex_);
    made_.push_back({from, to});
    return std::make_unique<FakeSpeechConverter>(from, to);
}

std::vector<FakeSpeechConverterFactory::Made> FakeSpeechConverterFactory::made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

}  // namespace ovara::fakes
