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

}  // namespace ovara::audio_level
