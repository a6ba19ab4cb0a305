#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/AudioBuffer.h"

namespace ovara {

// Converts float PCM from one format to another (channel mix and sample rate).
// A converter is made for one pair of formats and keeps its resampling
// history from one buffer to the next, so a stream cut into buffers converts
// as if it were one piece.
class AudioConverter {
public:
    virtual ~AudioConverter() = default;
    virtual const AudioFormat& inputFormat() const = 0;
    virtual const AudioFormat& outputFormat() const = 0;
    // Converts every valid frame of `input` into `output` (which is in
    // outputFormat()) and sets its frame length. Returns the frames written,
    // which may be 0 while the resampler fills its history, or nothing when
    // the buffers do not fit the converter.
    virtual std::optional<std::uint32_t> convert(const PcmBuffer& input, PcmBuffer& output) = 0;
};

class AudioConverterFactory {
public:
    virtual ~AudioConverterFactory() = default;
    // Nothing when the conversion is not supported.
    virtual std::unique_ptr<AudioConverter> makeConverter(const AudioFormat& from, const AudioFormat& to) = 0;
};

namespace audio_format {

// Sample rates and channel counts Ovara accepts; anything beyond is corrupt
// input rather than audio.
inline constexpr double kMinSampleRate = 1000;
inline constexpr double kMaxSampleRate = 768000;
inline constexpr std::uint32_t kMaxChannels = 64;

// Float samples, 1...kMaxChannels channels, a rate in kMinSampleRate...kMaxSampleRate.
bool isUsable(const AudioFormat& format);
// A usable format with float data and at least one valid frame.
bool isUsable(const PcmBuffer& buffer);

// Averages the channels of the first frameLength frames into `mono`, which
// holds at least that many samples and does not overlap the input. Works for
// interleaved and planar layouts.
void mixToMono(const PcmBuffer& input, float* mono);

// Output frames for `inputFrames` converted from one rate to another: the
// exact ratio truncated, plus one. Nothing when it is not finite or does not
// fit in 32 bits.
std::optional<std::uint32_t> outputCapacity(double fromRate, double toRate, std::uint32_t inputFrames);

}  // namespace audio_format

}  // namespace ovara
