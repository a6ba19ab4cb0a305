/*
 * Checks SoxrAudioConverter on generated tones and fixed samples. tone() fills buffers in any
 * layout. One test streams stereo 48 kHz to mono 16 kHz and checks frame counts and level. One
 * checks a channel mix at the same rate. One checks the formats and buffers that make and convert
 * refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "linux/soxr/SoxrAudioConverter.h"

using namespace ovara;

namespace {

// A 440 Hz tone, the same on every channel, continuing from frame `start`.
PcmBufferPtr tone(AudioFormat format, std::uint32_t frames, std::uint64_t start) {
    auto buffer = std::make_shared<PcmBuffer>(format, frames);
    // Sets the frame length to the full capacity, so every frame written counts as data.
    buffer->setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The phase follows the absolute frame start + i, so consecutive buffers continue one
        // unbroken 440 Hz sine.
        const float v = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * static_cast<double>(start + i) /
                                                           format.sampleRate));
        for (std::uint32_t c = 0; c < format.channelCount; ++c) {
            // Interleaved frames sit at i × channelCount + c; planar frames use each channel's own
            // pointer.
            if (format.interleaved)
                buffer->data()[static_cast<std::size_t>(i) * format.channelCount + c] = v;
            else
                buffer->channel(c)[i] = v;
        }
    }
    return buffer;
}

TEST(SoxrAudioConverter, StreamsStereoToMonoAtAThirdOfTheRate) {
    const AudioFormat stereo{48000, 2, true, AudioFormat::SampleType::float32};
    const AudioFormat target = AudioFormat::monoFloat(16000);
    auto converter = resampling::SoxrAudioConverter::make(stereo, target);
    ASSERT_NE(converter, nullptr);
    std::uint64_t in = 0, out = 0;
    double energy = 0;
    std::size_t counted = 0;
    for (int i = 0; i < 30; ++i) {
        auto input = tone(stereo, 4096, in);
        in += 4096;
        // 4096 / 3 ≈ 1365.3, so 1366 frames hold one input buffer's share.
        PcmBuffer output(target, 1366);
        auto frames = converter->convert(*input, output);
        ASSERT_TRUE(frames.has_value());
        EXPECT_EQ(output.frameLength(), *frames);
        out += *frames;
        // Skips the first five buffers, 20480 frames or about 0.43 s, so the filter's start-up
        // does not weigh on the RMS.
        if (i >= 5)
            for (std::uint32_t f = 0; f < *frames; ++f, ++counted) energy += output.data()[f] * output.data()[f];
    }
    // Nothing is lost between buffers: only the filter delay (about 20 ms at
    // low quality) is still inside the resampler.
    EXPECT_LE(static_cast<double>(out), static_cast<double>(in) / 3);
    // 30 × 4096 = 122880 frames go in, and 122880 / 3 = 40960. The output may fall short of that
    // by at most 600 frames.
    EXPECT_GE(static_cast<double>(out), static_cast<double>(in) / 3 - 600);
    // The tone keeps its level (RMS of a 0.5 sine).
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(counted)), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(SoxrAudioConverter, MixesPlanarChannelsAtTheSameRateWithoutResampling) {
    const AudioFormat planar{44100, 2, false, AudioFormat::SampleType::float32};
    auto converter = resampling::SoxrAudioConverter::make(planar, AudioFormat::monoFloat(44100));
    ASSERT_NE(converter, nullptr);
    PcmBuffer input(planar, 4);
    input.setFrameLength(4);
    // Mixing averages the channels: (1+0)/2 = 0.5, (0+1)/2 = 0.5, (−1+1)/2 = 0 and (0.5+0.5)/2 =
    // 0.5.
    const float left[] = {1, 0, -1, 0.5f}, right[] = {0, 1, 1, 0.5f};
    std::copy(left, left + 4, input.channel(0));
    std::copy(right, right + 4, input.channel(1));
    PcmBuffer output(AudioFormat::monoFloat(44100), 4);
    ASSERT_EQ(converter->convert(input, output), 4u);
    EXPECT_EQ(std::vector<float>(output.data(), output.data() + 4), (std::vector<float>{0.5f, 0.5f, 0, 0.5f}));
}

TEST(SoxrAudioConverter, RefusesWhatItCannotConvert) {
    const AudioFormat mono48 = AudioFormat::monoFloat(48000);
    // make returns null for a planar stereo target, int16 input, a NaN rate and a rate of 1e9.
    EXPECT_EQ(resampling::SoxrAudioConverter::make(mono48, {16000, 2, false, AudioFormat::SampleType::float32}), nullptr);
    EXPECT_EQ(resampling::SoxrAudioConverter::make({48000, 1, false, AudioFormat::SampleType::int16}, mono48), nullptr);
    EXPECT_EQ(resampling::SoxrAudioConverter::make(AudioFormat::monoFloat(std::nan("")), mono48), nullptr);
    EXPECT_EQ(resampling::SoxrAudioConverter::make(AudioFormat::monoFloat(1e9), mono48), nullptr);

    auto converter = resampling::SoxrAudioConverter::make(mono48, AudioFormat::monoFloat(16000));
    ASSERT_NE(converter, nullptr);
    PcmBuffer wrongInput(AudioFormat::monoFloat(44100), 16);
    wrongInput.setFrameLength(16);
    PcmBuffer output(AudioFormat::monoFloat(16000), 16);
    // convert returns no value when either buffer's rate differs from the rates the converter was
    // made for.
    EXPECT_FALSE(converter->convert(wrongInput, output).has_value());
    PcmBuffer wrongOutput(AudioFormat::monoFloat(22050), 16);
    PcmBuffer input(mono48, 16);
    input.setFrameLength(16);
    EXPECT_FALSE(converter->convert(input, wrongOutput).has_value());
}

}  // namespace
