/*
 * Checks the level helpers and the exception trap against hand-worked cases. The level helpers
 * read only the valid frames of channel 0 of float buffers, and they give no value for an empty or
 * integer buffer. The exception trap runs a block and turns a thrown audio engine exception into
 * an error record, returning false when one was caught.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/AudioLevel.h"
#include "audio/ExceptionTrap.h"
#include "platform/AudioEngine.h"

using namespace ovara;

namespace {

// Builds a mono 48 kHz float buffer sized to the samples, with the frame length set to their count
// so each copied sample counts as valid.
PcmBuffer bufferOf(const std::vector<float>& samples) {
    PcmBuffer buffer(AudioFormat::monoFloat(48000), static_cast<std::uint32_t>(samples.size()));
    buffer.setFrameLength(static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), buffer.data());
    return buffer;
}

}  // namespace

// Worked cases: {0.1, -0.1, 0.1, -0.1} has mean |x| 0.1, and 5 × 0.1 = 0.5. {0.2, -0.2} gives
// exactly 1.0. {0.9, -0.9, 0.5} gives about 3.83, which is capped to 1.0. 4096 zeros give 0.
TEST(AudioLevel, CaptureLevelIsFiveTimesMeanAbsoluteCappedAtOne) {
    struct Case {
        std::vector<float> samples;
        float level;
    };
    const std::vector<Case> cases = {
        {{0.1f, -0.1f, 0.1f, -0.1f}, 0.5f},
        {{0.0f, 0.2f, -0.1f, -0.1f, 0.3f}, 0.7f},  // odd count, signs mixed: mean |x| = 0.14
        {{0.2f, -0.2f}, 1.0f},
        {{0.9f, -0.9f, 0.5f}, 1.0f},
        {std::vector<float>(4096, 0.0f), 0.0f},
    };
    for (const auto& c : cases) {
        // The level is an optional; every case here has frames and float data, so it must hold a
        // value before it is compared.
        auto level = audio_level::captureLevel(bufferOf(c.samples));
        ASSERT_TRUE(level.has_value());
        EXPECT_NEAR(*level, c.level, 1e-5f) << "samples " << c.samples.size();
    }
}

TEST(AudioLevel, LevelOnlyCountsValidFramesOfChannelZero) {
    PcmBuffer stereo(AudioFormat{48000, 2, false, AudioFormat::SampleType::float32}, 100);
    stereo.setFrameLength(10);
    std::fill(stereo.channel(0), stereo.channel(0) + 100, 0.04f);
    std::fill(stereo.channel(1), stereo.channel(1) + 100, 0.9f);  // channel 1 never counts
    stereo.channel(0)[50] = 1.0f;                                   // past the frame length
    // Only the first 10 of 100 frames are valid, each 0.04 on channel 0, so the level is 5 × 0.04
    // = 0.2 and the RMS is 0.04. The 1.0 at frame 50 and channel 1's 0.9 would raise both if they
    // were read.
    EXPECT_NEAR(*audio_level::captureLevel(stereo), 0.2f, 1e-5f);
    EXPECT_NEAR(*audio_level::channelZeroRms(stereo), 0.04f, 1e-5f);
}

TEST(AudioLevel, NoLevelWithoutFramesOrFloatData) {
    PcmBuffer empty(AudioFormat::monoFloat(48000), 16);
    EXPECT_FALSE(audio_level::captureLevel(empty));
    EXPECT_FALSE(audio_level::channelZeroRms(empty));
    // A buffer whose frame length is still 0 and an int16 buffer with 16 valid frames both yield
    // no level and no RMS.
    PcmBuffer integers(AudioFormat{16000, 1, false, AudioFormat::SampleType::int16}, 16);
    integers.setFrameLength(16);
    EXPECT_FALSE(audio_level::captureLevel(integers));
    EXPECT_FALSE(audio_level::channelZeroRms(integers));
}

// Samples cycle through -0.03 to 0.03 in steps of 0.01 over an odd length, with the reference sum
// kept in double. A count of 0 must give 0 rather than divide by zero.
TEST(AudioLevel, RootMeanSquareMatchesDefinitionOnUnevenLengths) {
    std::vector<float> samples(4099);
    double sum = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(static_cast<int>(i % 7) - 3) * 0.01f;
        sum += double(samples[i]) * samples[i];
    }
    EXPECT_NEAR(audio_level::rootMeanSquare(samples.data(), samples.size()), std::sqrt(sum / samples.size()), 1e-6);
    EXPECT_EQ(audio_level::rootMeanSquare(samples.data(), 0), 0.0f);
}

// Where sound begins in a buffer: counted from the end, on channel 0 only.
TEST(AudioLevel, FirstLoudSampleIsCountedFromTheBufferEnd) {
    // In {0, 0.01, -0.5, 0, 0.3} the first loud sample is -0.5 at index 2, so 5 - 2 = 3 frames run
    // from it to the end. Magnitudes up to 0.02 are not loud, and a buffer with no frames gives
    // nullopt.
    EXPECT_EQ(audio_level::framesFromFirstLoud(bufferOf({0, 0.01f, -0.5f, 0, 0.3f})), 3u);
    EXPECT_EQ(audio_level::framesFromFirstLoud(bufferOf({0.01f, -0.02f, 0.019f})), std::nullopt);
    EXPECT_EQ(audio_level::framesFromFirstLoud(bufferOf({})), std::nullopt);

    // Interleaved frames are (0, 0.9), (0, 0), (0.4, 0). Channel 0 first turns loud at frame 2,
    // giving 3 - 2 = 1; the right channel's 0.9 at frame 0 is ignored.
    PcmBuffer stereo(AudioFormat{48000, 2, true, AudioFormat::SampleType::float32}, 3);
    stereo.setFrameLength(3);
    const float interleaved[] = {0, 0.9f, 0, 0, 0.4f, 0};  // right is loud first
    std::copy(std::begin(interleaved), std::end(interleaved), stereo.data());
    EXPECT_EQ(audio_level::framesFromFirstLoud(stereo), 1u);
}

// When the block returns normally, execute gives true and leaves the error record as the caller
// set it.
TEST(ExceptionTrap, BlockThatFinishesReturnsTrueAndLeavesErrorAlone) {
    TrappedError error;
    error.error.domain = "untouched";
    int ran = 0;
    EXPECT_TRUE(ExceptionTrap::execute([&] { ++ran; }, &error));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(error.error.domain, "untouched");
}

TEST(ExceptionTrap, CaughtExceptionBecomesError) {
    std::vector<std::string> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back("frame " + std::to_string(i));

    TrappedError named;
    // A named exception maps to an error with its name as domain, code 0 and its reason as
    // description. The 30-frame stack is cut to its first 12 entries, frames 0 through 11.
    EXPECT_FALSE(ExceptionTrap::execute(
        [&] { throw AudioEngineException("com.ovara.TapFailed", "Bus 0 already has a tap.", thirty); }, &named));
    EXPECT_EQ(named.error, (Error{"com.ovara.TapFailed", 0, "Bus 0 already has a tap."}));
    EXPECT_EQ(named.exceptionName, "com.ovara.TapFailed");
    ASSERT_EQ(named.callStackSymbols.size(), 12u);
    EXPECT_EQ(named.callStackSymbols.front(), "frame 0");
    EXPECT_EQ(named.callStackSymbols.back(), "frame 11");

    TrappedError bare;
    // With neither name nor reason, the error takes the fallback domain and description, gets no
    // exception name and keeps an empty stack.
    EXPECT_FALSE(ExceptionTrap::execute([] { throw AudioEngineException(std::nullopt, std::nullopt); }, &bare));
    EXPECT_EQ(bare.error.domain, ExceptionTrap::kFallbackDomain);
    EXPECT_EQ(bare.error.localizedDescription, ExceptionTrap::kFallbackDescription);
    EXPECT_FALSE(bare.exceptionName);
    EXPECT_TRUE(bare.callStackSymbols.empty());

    // No place for the error: still caught.
    EXPECT_FALSE(ExceptionTrap::execute([] { throw AudioEngineException("x", "y"); }, nullptr));
}
