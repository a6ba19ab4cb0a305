#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/AudioConverter.h"

namespace ovara::fakes {

// A deterministic converter: channel average, then sample-and-hold
// resampling whose phase carries over from one buffer to the next.
class FakeSpeechConverter final : public AudioConverter {
public:
    FakeSpeechConverter(AudioFormat from, AudioFormat to) : from_(from), to_(to) {}
    const AudioFormat& inputFormat() const override { return from_; }
    const AudioFormat& outputFormat() const override { return to_; }
    std::optional<std::uint32_t> convert(const PcmBuffer& input, PcmBuffer& output) override;

private:
    AudioFormat from_;
    AudioFormat to_;
    double phase_ = 0;  // input position of the next output frame
    std::vector<float> mono_;
};

// Makes FakeSpeechConverters (to mono only) and records every one it makes.
class FakeSpeechConverterFactory final : public AudioConverterFactory {
public:
    struct Made {
        AudioFormat from;
        AudioFormat to;
    };
    std::atomic<bool> refuse{false};

    std::unique_ptr<AudioConverter> makeConverter(const AudioFormat& from, const AudioFormat& to) override;
    std::vector<Made> made() const;

private:
    mutable std::mutex mutex_;
    std::vector<Made> made_;
};

}  // namespace ovara::fakes
