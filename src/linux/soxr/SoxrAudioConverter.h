#pragma once

#include <memory>
#include <vector>

#include "platform/AudioConverter.h"

struct soxr;

namespace ovara::resampling {

// Mixes float PCM down to mono and resamples it with libsoxr in streaming
// mode, so the filter history carries over from one buffer to the next.
// Converts to mono only; equal rates skip the resampler.
class SoxrAudioConverter final : public AudioConverter {
public:
    enum class Quality { quick, low, medium, high };

    // Nothing when either format is unusable or the output is not mono.
    // Low quality (16-bit, wide roll-off) is plenty for speech and costs
    // about two thirds of medium (bench/speech_converter.cpp).
    static std::unique_ptr<SoxrAudioConverter> make(const AudioFormat& from, const AudioFormat& to,
                                                    Quality quality = Quality::low);
    ~SoxrAudioConverter() override;

    const AudioFormat& inputFormat() const override { return from_; }
    const AudioFormat& outputFormat() const override { return to_; }
    std::optional<std::uint32_t> convert(const PcmBuffer& input, PcmBuffer& output) override;
    // Frames written to `mono` (capacity frames), or nothing on error.
    std::optional<std::uint32_t> convert(const PcmBuffer& input, float* mono, std::uint32_t capacity);

private:
    struct SoxrDeleter {
        void operator()(soxr* s) const;
    };
    SoxrAudioConverter(const AudioFormat& from, const AudioFormat& to, std::unique_ptr<soxr, SoxrDeleter> resampler);

    AudioFormat from_;
    AudioFormat to_;
    std::unique_ptr<soxr, SoxrDeleter> resampler_;
    std::vector<float> mono_;
};

class SoxrAudioConverterFactory final : public AudioConverterFactory {
public:
    explicit SoxrAudioConverterFactory(SoxrAudioConverter::Quality quality = SoxrAudioConverter::Quality::low)
        : quality_(quality) {}
    std::unique_ptr<AudioConverter> makeConverter(const AudioFormat& from, const AudioFormat& to) override {
        return SoxrAudioConverter::make(from, to, quality_);
    }

private:
    SoxrAudioConverter::Quality quality_;
};

}  // namespace ovara::resampling
