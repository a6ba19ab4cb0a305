/*
 * Checks three platform helpers: reducing locale identifiers to a lowercase language code, the
 * AnalyzerInputStream hand-over of PCM buffers from a producer (yield, finish) to one consumer
 * (consume, stopConsuming), and the audio-format arithmetic for resampling capacity and
 * downmixing. The stream tests pin down the call order. Buffers yielded before consume are held
 * and then delivered in order. finish reports true only the first time. Nothing reaches a consumer
 * after finish or after stopConsuming.
 */
#include <gtest/gtest.h>

#include "platform/AnalyzerInputStream.h"
#include "platform/AudioConverter.h"
#include "values/LocaleIdentifier.h"

using namespace ovara;

namespace {

// Separators, letter case, script and region subtags and an encoding suffix are all accepted. A
// single letter, an empty string, digits and a whole word give no code. languageCodeOrIdentifier
// then falls back to the identifier itself.
TEST(LocaleIdentifier, LanguageCodeOfCommonIdentifiers) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"en-US", "en"}, {"en_GB", "en"}, {"EN", "en"},        {"pt-BR", "pt"}, {"zh-Hans-CN", "zh"},
        {"yue-HK", "yue"}, {"en_US.UTF-8", "en"}, {"x", std::nullopt}, {"", std::nullopt}, {"1234", std::nullopt},
        {"english", std::nullopt},
    };
    // The streamed identifier labels whichever case fails.
    for (const auto& [identifier, code] : cases) EXPECT_EQ(locale_id::languageCode(identifier), code) << identifier;
    EXPECT_EQ(locale_id::languageCodeOrIdentifier("x"), "x");
    EXPECT_EQ(locale_id::languageCodeOrIdentifier("fr-CA"), "fr");
}

// A one-frame mono float buffer at 16 kHz. Each call makes a new pointer, so the stream tests
// below compare buffers by identity.
PcmBufferPtr buffer() { return std::make_shared<PcmBuffer>(AudioFormat::monoFloat(16000), 1); }

TEST(AnalyzerInputStream, KeepsBuffersUntilConsumedThenPassesThemOn) {
    AnalyzerInputStream stream;
    auto first = buffer(), second = buffer(), third = buffer();
    stream.yield(first);
    stream.yield(second);
    std::vector<PcmBufferPtr> seen;
    int finished = 0;
    stream.consume([&](PcmBufferPtr b) { seen.push_back(b); }, [&] { ++finished; });
    stream.yield(third);
    // The two held buffers arrive first, in yield order, and the one yielded after consume follows
    // directly.
    EXPECT_EQ(seen, (std::vector<PcmBufferPtr>{first, second, third}));
    EXPECT_TRUE(stream.finish());
    // Only the first finish reports true, and the finish callback runs once.
    EXPECT_FALSE(stream.finish());
    // A buffer yielded after finish never reaches the consumer.
    stream.yield(buffer());
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(finished, 1);
}

TEST(AnalyzerInputStream, FinishedBeforeConsumingStillHandsOverWhatItHeld) {
    AnalyzerInputStream stream;
    stream.yield(buffer());
    stream.finish();
    int buffers = 0, finished = 0;
    stream.consume([&](PcmBufferPtr) { ++buffers; }, [&] { ++finished; });
    EXPECT_EQ(buffers, 1);
    EXPECT_EQ(finished, 1);
}

TEST(AnalyzerInputStream, StoppedConsumerHearsNothingMore) {
    AnalyzerInputStream stream;
    int buffers = 0, finished = 0;
    stream.consume([&](PcmBufferPtr) { ++buffers; }, [&] { ++finished; });
    stream.stopConsuming();
    stream.yield(buffer());
    stream.finish();
    EXPECT_EQ(buffers, 0);
    EXPECT_EQ(finished, 0);
}

TEST(AudioFormatChecks, CapacityAndMixing) {
    // 4096 × 16000 / 48000 = 1365.33 and 4096 × 16000 / 44100 ≈ 1486.08. The expected counts are
    // the next whole numbers up.
    EXPECT_EQ(audio_format::outputCapacity(48000, 16000, 4096), 1366u);
    EXPECT_EQ(audio_format::outputCapacity(44100, 16000, 4096), 1487u);
    // A zero rate, or one so small that the ratio would explode, yields no capacity.
    EXPECT_EQ(audio_format::outputCapacity(0, 16000, 4096), std::nullopt);
    EXPECT_EQ(audio_format::outputCapacity(1e-300, 16000, 4096), std::nullopt);

    // Three interleaved channels, two frames. Frame {3,0,0} averages to 1 and frame {1,1,4} to 2,
    // so mixing takes the channel mean.
    PcmBuffer interleaved({48000, 3, true, AudioFormat::SampleType::float32}, 2);
    interleaved.setFrameLength(2);
    const float samples[] = {3, 0, 0, 1, 1, 4};
    std::copy(samples, samples + 6, interleaved.data());
    float mono[2];
    audio_format::mixToMono(interleaved, mono);
    EXPECT_FLOAT_EQ(mono[0], 1);
    EXPECT_FLOAT_EQ(mono[1], 2);

    // Stereo goes four frames at a time; the fifth takes the tail path.
    PcmBuffer stereo({48000, 2, true, AudioFormat::SampleType::float32}, 5);
    stereo.setFrameLength(5);
    // Pairs (1,3), (-1,-1), (0,2), (4,4) and (0.5,-0.5) average to 2, -1, 1, 4 and 0.
    const float lr[] = {1, 3, -1, -1, 0, 2, 4, 4, 0.5f, -0.5f};
    std::copy(lr, lr + 10, stereo.data());
    float mixed[5];
    audio_format::mixToMono(stereo, mixed);
    EXPECT_EQ(std::vector<float>(mixed, mixed + 5), (std::vector<float>{2, -1, 1, 4, 0}));
}

}  // namespace
