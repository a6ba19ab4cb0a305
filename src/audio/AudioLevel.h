#pragma once

#include <cstddef>
#include <optional>

#include "platform/AudioBuffer.h"

namespace ovara::audio_level {

// Square root of the mean of squares of n samples; 0 for none.
float rootMeanSquare(const float* samples, std::size_t n);
// Mean of the absolute values of n samples; 0 for none.
float meanAbsolute(const float* samples, std::size_t n);

// The level the captures report for a buffer: mean absolute value of
// channel 0 times 5, at most 1. None for a buffer without float data or frames.
std::optional<float> captureLevel(const PcmBuffer& buffer);

// Root mean square of channel 0, or none for a buffer without float data or frames.
std::optional<float> channelZeroRms(const PcmBuffer& buffer);

// A sample louder than this (about -34 dBFS) is sound, not a recording's
// background: what the latency benchmarks take for the onset of speech.
inline constexpr float kOnsetThreshold = 0.02f;
// How many frames from channel 0's first sample louder than `threshold` to
// the buffer's end; none when no sample is.
std::optional<std::uint32_t> framesFromFirstLoud(const PcmBuffer& buffer, float threshold = kOnsetThreshold);

}  // namespace ovara::audio_level
