#include "platform/AudioConverter.h"

#include <cmath>
#include <limits>

namespace ovara::audio_format {

bool isUsable(const AudioFormat& format) {
    return format.sampleType == AudioFormat::SampleType::float32 && format.channelCount >= 1 &&
           format.channelCount <= kMaxChannels && std::isfinite(format.sampleRate) && format.sampleRate >= kMinSampleRate &&
           format.sampleRate <= kMaxSampleRate;
}

bool isUsable(const PcmBuffer& buffer) {
    return isUsable(buffer.format()) && buffer.hasFloatData() && buffer.frameLength() > 0;
}

void mixToMono(const PcmBuffer& input, float* mono) {
    const auto& format = input.format();
    const std::uint32_t frames = input.frameLength();
    const std::uint32_t channels = format.channelCount;
    if (channels == 1) {
        const float* src = input.data();
        for (std::uint32_t i = 0; i < frames; ++i) mono[i] = src[i];
        return;
    }
    const float scale = 1.0f / static_cast<float>(channels);
    if (format.interleaved) {
        const float* src = input.data();
        if (channels == 2) {
            for (std::uint32_t i = 0; i < frames; ++i) mono[i] = (src[2 * i] + src[2 * i + 1]) * scale;
            return;
        }
        for (std::uint32_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (std::uint32_t c = 0; c < channels; ++c) sum += src[static_cast<std::size_t>(i) * channels + c];
            mono[i] = sum * scale;
        }
        return;
    }
    const float* first = input.channel(0);
    for (std::uint32_t i = 0; i < frames; ++i) mono[i] = first[i];
    for (std::uint32_t c = 1; c < channels; ++c) {
        const float* plane = input.channel(c);
        for (std::uint32_t i = 0; i < frames; ++i) mono[i] += plane[i];
    }
    for (std::uint32_t i = 0; i < frames; ++i) mono[i] *= scale;
}

std::optional<std::uint32_t> outputCapacity(double fromRate, double toRate, std::uint32_t inputFrames) {
    const double frames = toRate / fromRate * static_cast<double>(inputFrames);
    if (!std::isfinite(frames) || frames < 0 ||
        frames >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<std::uint32_t>(frames) + 1;
}

}  // namespace ovara::audio_format
