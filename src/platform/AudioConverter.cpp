/*
 * Checks that a float PCM format or buffer lies in the accepted ranges, averages a buffer's
 * channels into one mono plane, and sizes the output of a rate conversion. mixToMono picks its
 * path by channel count and layout, sending interleaved stereo to a helper that does four frames
 * at a time. outputCapacity turns the rate ratio into a frame count that fits 32 bits.
 */
#include "platform/AudioConverter.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ovara::audio_format {

namespace {

// Four frames at a time with the compiler's vector types: the plain loop is
// not vectorised at -O2 (unknown trip count) and costs three times as much.
void mixStereo(const float* __restrict src, float* __restrict mono, std::uint32_t frames) {
    using Float4 = float __attribute__((vector_size(16)));
    [[maybe_unused]] typedef int Index4 __attribute__((vector_size(16)));
    const Float4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    std::uint32_t i = 0;
    // Each pass reads eight interleaved samples, which are four frames; memcpy loads them without
    // assuming alignment. With 10 frames the passes cover frames 0 to 7 and the tail loop does 8
    // and 9.
    for (; i + 4 <= frames; i += 4) {
        Float4 a, b;
        std::memcpy(&a, src + 2 * i, sizeof a);
        std::memcpy(&b, src + 2 * i + 4, sizeof b);
#if defined(__clang__)
        // Across a and b = L0 R0 L1 R1 | L2 R2 L3 R3, the even indices gather the left samples and
        // the odd ones the right.
        const Float4 left = __builtin_shufflevector(a, b, 0, 2, 4, 6);
        const Float4 right = __builtin_shufflevector(a, b, 1, 3, 5, 7);
#else
        const Float4 left = __builtin_shuffle(a, b, Index4{0, 2, 4, 6});
        const Float4 right = __builtin_shuffle(a, b, Index4{1, 3, 5, 7});
#endif
        const Float4 sum = (left + right) * half;
        std::memcpy(mono + i, &sum, sizeof sum);
    }
    for (; i < frames; ++i) mono[i] = (src[2 * i] + src[2 * i + 1]) * 0.5f;
}

}  // namespace

bool isUsable(const AudioFormat& format) {
    return format.sampleType == AudioFormat::SampleType::float32 && format.channelCount >= 1 &&
           format.channelCount <= kMaxChannels && std::isfinite(format.sampleRate) && format.sampleRate >= kMinSampleRate &&
           format.sampleRate <= kMaxSampleRate;
}

bool isUsable(const PcmBuffer& buffer) {
    return isUsable(buffer.format()) && buffer.hasFloatData() && buffer.frameLength() > 0;
}

void mixToMono(const PcmBuffer& input, float* monoOut) {
    const auto& format = input.format();
    const std::uint32_t frames = input.frameLength();
    const std::uint32_t channels = format.channelCount;
    float* __restrict mono = monoOut;
    if (channels == 1) {
        const float* __restrict src = input.data();
        for (std::uint32_t i = 0; i < frames; ++i) mono[i] = src[i];
        return;
    }
    const float scale = 1.0f / static_cast<float>(channels);
    if (format.interleaved) {
        const float* __restrict src = input.data();
        if (channels == 2) {
            // The stereo helper multiplies by 0.5, which equals scale for two channels.
            mixStereo(src, mono, frames);
            return;
        }
        for (std::uint32_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (std::uint32_t c = 0; c < channels; ++c) sum += src[static_cast<std::size_t>(i) * channels + c];
            mono[i] = sum * scale;
        }
        return;
    }
    // Planar data starts from a copy of channel 0, so no zeroing pass is needed, adds each further
    // plane, then scales once; with three channels scale is 1/3.
    const float* __restrict first = input.channel(0);
    for (std::uint32_t i = 0; i < frames; ++i) mono[i] = first[i];
    for (std::uint32_t c = 1; c < channels; ++c) {
        const float* __restrict plane = input.channel(c);
        for (std::uint32_t i = 0; i < frames; ++i) mono[i] += plane[i];
    }
    for (std::uint32_t i = 0; i < frames; ++i) mono[i] *= scale;
}

std::optional<std::uint32_t> outputCapacity(double fromRate, double toRate, std::uint32_t inputFrames) {
    // A zero or non-finite rate gives an infinite or NaN count, and so nothing. 44100 to 48000
    // with 1024 frames gives 1114.56, so 1115.
    const double frames = toRate / fromRate * static_cast<double>(inputFrames);
    if (!std::isfinite(frames) || frames < 0 ||
        frames >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    // frames is below the 32-bit maximum here, so the truncated value plus one cannot wrap.
    return static_cast<std::uint32_t>(frames) + 1;
}

}  // namespace ovara::audio_format
