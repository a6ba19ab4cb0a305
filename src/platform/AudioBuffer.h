#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ovara {

// Layout of PCM audio. Ovara works in 32-bit float throughout; other sample
// types are described so they can be recognised and refused.
struct AudioFormat {
    enum class SampleType { float32, int16, other };

    double sampleRate = 48000;
    std::uint32_t channelCount = 1;
    bool interleaved = false;
    SampleType sampleType = SampleType::float32;

    static AudioFormat monoFloat(double rate) { return {rate, 1, false, SampleType::float32}; }
    bool isStandard() const { return sampleType == SampleType::float32 && !interleaved; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// A buffer of PCM frames in a fixed format. Float samples live in `samples`:
// one plane per channel when not interleaved (plane c starts at
// c * frameCapacity), or one interleaved plane. frameLength frames are valid.
class PcmBuffer {
public:
    PcmBuffer(AudioFormat format, std::uint32_t frameCapacity)
        : format_(format),
          frameCapacity_(frameCapacity),
          samples_(format.sampleType == AudioFormat::SampleType::float32
                       ? static_cast<std::size_t>(frameCapacity) * format.channelCount
                       : 0) {}

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    void setFrameLength(std::uint32_t frames) { frameLength_ = frames < frameCapacity_ ? frames : frameCapacity_; }

    // Float data, or nullptr when the buffer holds no float samples.
    bool hasFloatData() const { return !samples_.empty(); }
    float* channel(std::uint32_t c) {
        if (!hasFloatData() || c >= format_.channelCount) return nullptr;
        return format_.interleaved ? samples_.data() : samples_.data() + static_cast<std::size_t>(c) * frameCapacity_;
    }
    const float* channel(std::uint32_t c) const { return const_cast<PcmBuffer*>(this)->channel(c); }
    // The interleaved plane (interleaved buffers) or channel 0.
    float* data() { return hasFloatData() ? samples_.data() : nullptr; }
    const float* data() const { return hasFloatData() ? samples_.data() : nullptr; }

private:
    AudioFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::vector<float> samples_;
};

// Buffers are shared: a capture hands one to the router and the recognizer,
// which may read it later on another thread.
using PcmBufferPtr = std::shared_ptr<const PcmBuffer>;

}  // namespace ovara
