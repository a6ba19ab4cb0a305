#include "linux/soxr/SoxrAudioConverter.h"

#include <soxr.h>

#include <algorithm>

namespace ovara::resampling {

namespace {

unsigned long recipe(SoxrAudioConverter::Quality quality) {
    switch (quality) {
        case SoxrAudioConverter::Quality::quick: return SOXR_QQ;
        case SoxrAudioConverter::Quality::low: return SOXR_LQ;
        case SoxrAudioConverter::Quality::medium: return SOXR_MQ;
        case SoxrAudioConverter::Quality::high: return SOXR_HQ;
    }
    return SOXR_LQ;
}

}  // namespace

void SoxrAudioConverter::SoxrDeleter::operator()(soxr* s) const { soxr_delete(s); }

std::unique_ptr<SoxrAudioConverter> SoxrAudioConverter::make(const AudioFormat& from, const AudioFormat& to,
                                                             Quality quality) {
    if (!audio_format::isUsable(from) || !audio_format::isUsable(to) || to.channelCount != 1) return nullptr;
    std::unique_ptr<soxr, SoxrDeleter> resampler;
    if (from.sampleRate != to.sampleRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe(quality), 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        resampler.reset(soxr_create(from.sampleRate, to.sampleRate, 1, &error, &io, &q, &runtime));
        if (error || !resampler) return nullptr;
    }
    return std::unique_ptr<SoxrAudioConverter>(new SoxrAudioConverter(from, to, std::move(resampler)));
}

SoxrAudioConverter::SoxrAudioConverter(const AudioFormat& from, const AudioFormat& to,
                                       std::unique_ptr<soxr, SoxrDeleter> resampler)
    : from_(from), to_(to), resampler_(std::move(resampler)) {}

SoxrAudioConverter::~SoxrAudioConverter() = default;

std::optional<std::uint32_t> SoxrAudioConverter::convert(const PcmBuffer& input, PcmBuffer& output) {
    if (output.format() != to_ || !output.hasFloatData()) return std::nullopt;
    auto frames = convert(input, output.data(), output.frameCapacity());
    output.setFrameLength(frames.value_or(0));
    return frames;
}

std::optional<std::uint32_t> SoxrAudioConverter::convert(const PcmBuffer& input, float* out, std::uint32_t capacity) {
    if (input.format() != from_ || !input.hasFloatData()) return std::nullopt;
    const std::uint32_t frames = input.frameLength();
    const bool needsMix = from_.channelCount != 1 || from_.interleaved;
    const float* mono = input.data();
    if (needsMix) {
        // Mix straight into the output when no resampling follows.
        if (!resampler_) {
            if (capacity < frames) return std::nullopt;
            audio_format::mixToMono(input, out);
            return frames;
        }
        if (mono_.size() < frames) mono_.resize(frames);
        audio_format::mixToMono(input, mono_.data());
        mono = mono_.data();
    }
    if (!resampler_) {
        const std::uint32_t n = std::min(frames, capacity);
        std::copy(mono, mono + n, out);
        return n;
    }
    std::size_t consumed = 0;
    std::size_t written = 0;
    // soxr may stop short of the input when the output is full; what it
    // holds back is released on the next call.
    while (consumed < frames && written < capacity) {
        std::size_t idone = 0, odone = 0;
        if (soxr_process(resampler_.get(), mono + consumed, frames - consumed, &idone, out + written,
                         capacity - written, &odone))
            return std::nullopt;
        consumed += idone;
        written += odone;
        if (idone == 0 && odone == 0) break;
    }
    return static_cast<std::uint32_t>(written);
}

}  // namespace ovara::resampling
