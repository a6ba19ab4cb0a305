/*
 * Computes level figures over float samples: RMS and mean absolute value through an eight-lane
 * summing helper. Per-buffer wrappers read channel 0 and return nothing when there is no float
 * data.
 */
#include "audio/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace ovara::audio_level {
namespace {

// Eight independent partial sums let the compiler vectorise the loop without
// reassociating a single running sum.
constexpr std::size_t kLanes = 8;

template <class Term>
float laneSum(const float* samples, std::size_t n, Term term) {
    float lanes[kLanes] = {};
    std::size_t i = 0;
    // Only whole blocks of eight go to the lanes. With n = 19, samples 0 to 15 fill the lanes and
    // samples 16 to 18 are added straight into sum.
    for (; i + kLanes <= n; i += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) lanes[l] += term(samples[i + l]);
    }
    float sum = 0;
    for (; i < n; ++i) sum += term(samples[i]);
    for (float lane : lanes) sum += lane;
    return sum;
}

}  // namespace

float rootMeanSquare(const float* samples, std::size_t n) {
    if (n == 0) return 0;
    return std::sqrt(laneSum(samples, n, [](float x) { return x * x; }) / static_cast<float>(n));
}

float meanAbsolute(const float* samples, std::size_t n) {
    if (n == 0) return 0;
    return laneSum(samples, n, [](float x) { return std::fabs(x); }) / static_cast<float>(n);
}

std::optional<float> captureLevel(const PcmBuffer& buffer) {
    const float* samples = buffer.channel(0);
    if (!samples || buffer.frameLength() == 0) return std::nullopt;
    // Scaled by 5 and clipped at 1: a mean absolute value of 0.1 gives 0.5, and anything from 0.2
    // up gives 1.
    return std::min(meanAbsolute(samples, buffer.frameLength()) * 5.0f, 1.0f);
}

std::optional<float> channelZeroRms(const PcmBuffer& buffer) {
    const float* samples = buffer.channel(0);
    if (!samples || buffer.frameLength() == 0) return std::nullopt;
    return rootMeanSquare(samples, buffer.frameLength());
}

std::optional<std::uint32_t> framesFromFirstLoud(const PcmBuffer& buffer, float threshold) {
    const float* samples = buffer.channel(0);
    if (!samples) return std::nullopt;
    const std::uint32_t frames = buffer.frameLength();
    // In interleaved data, channel 0 is every channelCount-th sample; with 2 channels, frame i is
    // samples[2i].
    const std::size_t stride = buffer.format().interleaved ? buffer.format().channelCount : 1;
    for (std::uint32_t i = 0; i < frames; ++i)
        if (std::abs(samples[i * stride]) > threshold) return frames - i;
    return std::nullopt;
}

}  // namespace ovara::audio_level
