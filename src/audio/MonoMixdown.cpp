/*
 * Converts tapped stream descriptions to formats and mixes one cycle's float buffers down to mono.
 * copyBufferToMono validates the layout and takes an output buffer from the pool or allocates one.
 * It then follows one of three paths: interleaved multichannel input averages its first two
 * channels, interleaved mono input is copied, and non-interleaved input sums the planes it finds
 * and divides by the channel count. Invalid input or a failed allocation gives null.
 */
#include "audio/MonoMixdown.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ovara {

std::optional<AudioFormat> audioFormat(const StreamDescription& d) {
    // Only 32-bit float with a positive rate and at least one channel is accepted; 16-bit integer
    // stereo, for example, returns none.
    if (!(d.sampleRate > 0) || d.channelsPerFrame == 0 || !d.isFloat || d.bitsPerChannel != 32) return std::nullopt;
    // A single channel is always reported as non-interleaved, whatever the description's flag
    // says.
    return AudioFormat{d.sampleRate, d.channelsPerFrame, !d.isNonInterleaved && d.channelsPerFrame > 1,
                       AudioFormat::SampleType::float32};
}

namespace {

std::shared_ptr<PcmBuffer> outputBuffer(const AudioFormat& outputFormat, AudioBufferPool* pool, std::uint32_t frames) {
    std::shared_ptr<PcmBuffer> buffer;
    // The pool is used only when its format matches and its capacity holds the cycle; a 1024-frame
    // pool is skipped for a 4096-frame cycle.
    if (pool && pool->format() == outputFormat && pool->frameCapacity() >= frames) buffer = pool->acquire();
    if (!buffer) {
        try {
            buffer = std::make_shared<PcmBuffer>(outputFormat, frames);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    // The frame length is set to the cycle's count, so a larger pooled buffer reports only the
    // frames written.
    buffer->setFrameLength(frames);
    return buffer;
}

const float* floats(const AudioBufferRef& buffer) { return static_cast<const float*>(buffer.data); }

// Blocks of eight with restrict-qualified pointers: the compiler vectorises
// them at -O2 without overlap checks. Stereo, the usual tap layout, is split
// into channels with explicit vector shuffles.
constexpr std::uint32_t kBlock = 8;

using Float4 = float __attribute__((vector_size(16)));

void averageFirstTwo(const float* __restrict in, float* __restrict out, std::uint32_t frames, std::uint32_t stride) {
    std::uint32_t i = 0;
    if (stride == 2) {
        // Four stereo frames at a time: split left and right, average, store.
        for (; i + 4 <= frames; i += 4) {
            Float4 a, b;
            std::memcpy(&a, in + 2 * i, sizeof a);
            std::memcpy(&b, in + 2 * i + 4, sizeof b);
            // Indices 0 to 7 span a and then b, so the even indices pick the four left samples and
            // the odd ones the four right samples.
            const Float4 left = __builtin_shufflevector(a, b, 0, 2, 4, 6);
            const Float4 right = __builtin_shufflevector(a, b, 1, 3, 5, 7);
            const Float4 mono = (left + right) * 0.5f;
            std::memcpy(out + i, &mono, sizeof mono);
        }
    }
    // This is the scalar tail, and the whole loop when stride is not 2; 10 stereo frames take two
    // vector steps and then frames 8 and 9 here.
    for (; i < frames; ++i) out[i] = (in[i * stride] + in[i * stride + 1]) * 0.5f;
}

void accumulate(const float* __restrict in, float* __restrict out, std::uint32_t n) {
    std::uint32_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        for (std::uint32_t l = 0; l < kBlock; ++l) out[i + l] += in[i + l];
    }
    for (; i < n; ++i) out[i] += in[i];
}

void scale(float* __restrict out, std::uint32_t n, float factor) {
    std::uint32_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        for (std::uint32_t l = 0; l < kBlock; ++l) out[i + l] *= factor;
    }
    for (; i < n; ++i) out[i] *= factor;
}

}  // namespace

std::shared_ptr<PcmBuffer> copyBufferToMono(const AudioBufferList& input, const StreamDescription& tapFormat,
                                            const AudioFormat& outputFormat, AudioBufferPool* pool) {
    if (tapFormat.bytesPerFrame == 0 || input.empty()) return nullptr;
    // The frame count comes from the first buffer's size: 32768 bytes at 8 bytes per frame gives
    // 4096.
    const std::uint32_t frames = input.front().dataByteSize / tapFormat.bytesPerFrame;
    if (frames == 0) return nullptr;
    const std::uint32_t channels = tapFormat.channelsPerFrame;
    const bool interleaved = !tapFormat.isNonInterleaved;
    if (interleaved && !input.front().data) return nullptr;
    // A description that claims fewer bytes than its samples take would read past the data.
    if (interleaved && tapFormat.bytesPerFrame < std::max<std::uint32_t>(channels, 1) * sizeof(float)) return nullptr;

    auto buffer = outputBuffer(outputFormat, pool, frames);
    if (!buffer) return nullptr;
    float* out = buffer->channel(0);
    if (!out) return nullptr;

    if (interleaved && channels >= 2) {
        averageFirstTwo(floats(input.front()), out, frames, channels);
    } else if (interleaved) {
        std::memcpy(out, input.front().data, frames * sizeof(float));
    } else {
        std::fill(out, out + frames, 0.0f);
        // Only planes that exist and fall within the channel count are summed, and planes with a
        // null data pointer are skipped.
        const std::size_t planes = std::min<std::size_t>(input.size(), channels);
        for (std::size_t p = 0; p < planes; ++p) {
            const float* in = floats(input[p]);
            if (!in) continue;
            // A plane shorter than the first contributes what it holds.
            accumulate(in, out, std::min(frames, input[p].dataByteSize / static_cast<std::uint32_t>(sizeof(float))));
        }
        if (channels >= 2) {
            // The sum is divided by the declared channel count, not by the number of planes added;
            // two stereo planes of 0.4 and 0.6 give 0.5.
            scale(out, frames, 1.0f / static_cast<float>(channels));
        }
    }
    return buffer;
}

}  // namespace ovara
