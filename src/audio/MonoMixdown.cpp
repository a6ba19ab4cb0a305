#include "audio/MonoMixdown.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ovara {

std::optional<AudioFormat> audioFormat(const StreamDescription& d) {
    if (!(d.sampleRate > 0) || d.channelsPerFrame == 0 || !d.isFloat || d.bitsPerChannel != 32) return std::nullopt;
    return AudioFormat{d.sampleRate, d.channelsPerFrame, !d.isNonInterleaved && d.channelsPerFrame > 1,
                       AudioFormat::SampleType::float32};
}

namespace {

std::shared_ptr<PcmBuffer> outputBuffer(const AudioFormat& outputFormat, AudioBufferPool* pool, std::uint32_t frames) {
    std::shared_ptr<PcmBuffer> buffer;
    if (pool && pool->format() == outputFormat && pool->frameCapacity() >= frames) buffer = pool->acquire();
    if (!buffer) {
        try {
            buffer = std::make_shared<PcmBuffer>(outputFormat, frames);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    buffer->setFrameLength(frames);
    return buffer;
}

const float* floats(const AudioBufferRef& buffer) { return static_cast<const float*>(buffer.data); }

}  // namespace

std::shared_ptr<PcmBuffer> copyBufferToMono(const AudioBufferList& input, const StreamDescription& tapFormat,
                                            const AudioFormat& outputFormat, AudioBufferPool* pool) {
    if (tapFormat.bytesPerFrame == 0 || input.empty()) return nullptr;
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
        const float* in = floats(input.front());
        for (std::uint32_t i = 0; i < frames; ++i) out[i] = (in[i * channels] + in[i * channels + 1]) * 0.5f;
    } else if (interleaved) {
        std::memcpy(out, input.front().data, frames * sizeof(float));
    } else {
        std::fill(out, out + frames, 0.0f);
        const std::size_t planes = std::min<std::size_t>(input.size(), channels);
        for (std::size_t p = 0; p < planes; ++p) {
            const float* in = floats(input[p]);
            if (!in) continue;
            // A plane shorter than the first contributes what it holds.
            const std::uint32_t n = std::min(frames, input[p].dataByteSize / static_cast<std::uint32_t>(sizeof(float)));
            for (std::uint32_t i = 0; i < n; ++i) out[i] += in[i];
        }
        if (channels >= 2) {
            const float scale = 1.0f / static_cast<float>(channels);
            for (std::uint32_t i = 0; i < frames; ++i) out[i] *= scale;
        }
    }
    return buffer;
}

}  // namespace ovara
