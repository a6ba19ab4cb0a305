/*
 * Tests for copyBufferToMono and AudioBufferPool. copyBufferToMono averages interleaved or planar
 * float input into one mono PcmBuffer, and returns nothing when the input lacks a whole frame or
 * any data. It takes its output buffer from a pool only when the cycle fits the pool's capacity
 * and the formats match. The pool tests check that buffers are handed out in turn, that a buffer
 * still held elsewhere is skipped, and that handed-out buffers keep the pool alive.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "audio/AudioBufferPool.h"
#include "audio/MonoMixdown.h"
#include "fakes/FakeAudioHardware.h"

using namespace ovara;
using ovara::fakes::FakeAudioHardware;

namespace {

// 48 kHz mono float: the output format of most cases, and the pool's format.
const AudioFormat kMono = AudioFormat::monoFloat(48000);

// The byte size is the sample count times four, and the ref points into the vector, so the vector
// must outlive every use of the ref.
AudioBufferRef ref(const std::vector<float>& samples, std::uint32_t channels) {
    return AudioBufferRef{channels, static_cast<std::uint32_t>(samples.size() * sizeof(float)), samples.data()};
}

// Repeats one frame `frames` times, e.g. interleaved(3, {a, b}) gives a b a b a b.
std::vector<float> interleaved(std::uint32_t frames, const std::vector<float>& perChannel) {
    std::vector<float> out;
    for (std::uint32_t i = 0; i < frames; ++i) out.insert(out.end(), perChannel.begin(), perChannel.end());
    return out;
}

}  // namespace

TEST(MonoMixdown, InterleavedAveragesTheFirstTwoChannels) {
    struct Case {
        std::vector<float> channels;
        float expected;
    };
    // Each expected value is the mean of the first two channels, e.g. (0.1 + 0.3) / 2 = 0.2; any
    // channels past the second do not count.
    const std::vector<Case> cases = {
        {{0.2f, 0.4f}, 0.3f},
        {{0.5f}, 0.5f},                                     // mono is copied
        {{0.1f, 0.3f, 9.0f, 9.0f, 9.0f, 9.0f}, 0.2f},       // 6 channels: the rest is ignored
    };
    for (const auto& c : cases) {
        const auto channels = static_cast<std::uint32_t>(c.channels.size());
        const auto samples = interleaved(256, c.channels);
        // A null pool makes copyBufferToMono allocate its own output.
        auto out = copyBufferToMono({ref(samples, channels)}, FakeAudioHardware::interleavedFloat(channels), kMono,
                                    nullptr);
        ASSERT_TRUE(out) << channels << " channels";
        ASSERT_EQ(out->frameLength(), 256u);
        for (std::uint32_t i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(out->channel(0)[i], c.expected) << i;
    }
}

TEST(MonoMixdown, NonInterleavedAveragesEveryPlane) {
    // Each planar ref carries one channel, so four planes of 1.0 average to 1.0 at every frame.
    const std::vector<float> ones(64, 1.0f), quarter(64, 0.25f);
    auto four = copyBufferToMono({ref(ones, 1), ref(ones, 1), ref(ones, 1), ref(ones, 1)},
                                 FakeAudioHardware::nonInterleavedFloat(4), kMono, nullptr);
    ASSERT_TRUE(four);
    EXPECT_FLOAT_EQ(four->channel(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(four->channel(0)[63], 1.0f);

    // A plane whose data is absent counts as silence: half of the other channel.
    AudioBufferRef missing{1, 64 * sizeof(float), nullptr};
    // (0.25 + 0) / 2 = 0.125.
    auto half = copyBufferToMono({ref(quarter, 1), missing}, FakeAudioHardware::nonInterleavedFloat(2), kMono, nullptr);
    ASSERT_TRUE(half);
    EXPECT_FLOAT_EQ(half->channel(0)[10], 0.125f);

    // Fewer planes than channels: the divisor is still the channel count.
    auto short_ = copyBufferToMono({ref(ones, 1)}, FakeAudioHardware::nonInterleavedFloat(2), kMono, nullptr);
    ASSERT_TRUE(short_);
    EXPECT_FLOAT_EQ(short_->channel(0)[0], 0.5f);
}

TEST(MonoMixdown, NothingFromInputWithoutAWholeFrameOrData) {
    const std::vector<float> one{0.5f};
    const auto stereo = FakeAudioHardware::interleavedFloat(2);
    // Each call here returns no buffer: too few bytes, no buffers at all, null data, a zero frame
    // size, or a frame size too small for the channel count.
    EXPECT_FALSE(copyBufferToMono({ref(one, 2)}, stereo, kMono, nullptr)) << "4 bytes < one 8-byte frame";
    EXPECT_FALSE(copyBufferToMono({}, stereo, kMono, nullptr));
    EXPECT_FALSE(copyBufferToMono({AudioBufferRef{2, 64, nullptr}}, stereo, kMono, nullptr));
    auto zeroBytes = stereo;
    zeroBytes.bytesPerFrame = 0;
    EXPECT_FALSE(copyBufferToMono({ref(one, 2)}, zeroBytes, kMono, nullptr));
    // With 4 bytes per frame, 8 bytes would claim 2 frames, but 2 stereo float frames need 16
    // bytes.
    auto lying = stereo;  // claims 4 bytes per stereo frame: reading would overrun
    lying.bytesPerFrame = 4;
    const std::vector<float> two{0.1f, 0.2f};
    EXPECT_FALSE(copyBufferToMono({ref(two, 2)}, lying, kMono, nullptr));
}

TEST(MonoMixdown, UsesThePoolUnlessTheCycleIsLargerOrTheFormatDiffers) {
    // 8 buffers of 4096 frames each.
    auto pool = AudioBufferPool::make(kMono, 4096, 8);
    ASSERT_TRUE(pool);
    const auto stereo = FakeAudioHardware::interleavedFloat(2);

    const auto small = interleaved(4096, {0.1f, 0.1f});
    auto pooled = copyBufferToMono({ref(small, 2)}, stereo, kMono, pool.get());
    ASSERT_TRUE(pooled);
    // The 4096-frame cycle fits, so the output comes from the pool.
    EXPECT_EQ(pooled->frameCapacity(), 4096u);

    const auto large = interleaved(5000, {0.1f, 0.1f});
    auto own = copyBufferToMono({ref(large, 2)}, stereo, kMono, pool.get());
    ASSERT_TRUE(own);
    // 5000 frames exceed the pool's capacity, so the output is its own buffer, sized exactly to
    // the cycle.
    EXPECT_EQ(own->frameCapacity(), 5000u);
    EXPECT_EQ(own->frameLength(), 5000u);

    auto otherRate = copyBufferToMono({ref(small, 2)}, FakeAudioHardware::interleavedFloat(2, 44100),
                                      AudioFormat::monoFloat(44100), pool.get());
    ASSERT_TRUE(otherRate);
    // The rate differs from the pool's, so this buffer is not pooled; its capacity of 4096 comes
    // from the cycle length.
    EXPECT_EQ(otherRate->frameCapacity(), 4096u);
    EXPECT_EQ(otherRate->format().sampleRate, 44100);
}

TEST(AudioBufferPool, HandsBuffersOutInTurnAndTheNinthIsTheFirstAgain) {
    auto pool = AudioBufferPool::make(kMono, 4096, 8);
    ASSERT_TRUE(pool);
    PcmBuffer* first = nullptr;
    // Each buffer is released at the end of its iteration, so the pool can hand out its first
    // buffer again after eight turns.
    for (int i = 0; i < 8; ++i) {
        auto buffer = pool->acquire();
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->frameLength(), 0u);
        buffer->setFrameLength(4096);
        if (i == 0) first = buffer.get();
    }
    auto ninth = pool->acquire();
    EXPECT_EQ(ninth.get(), first);
    // A reused buffer comes back with its frame length reset to 0.
    EXPECT_EQ(ninth->frameLength(), 0u);
}

TEST(AudioBufferPool, NeverHandsOutABufferStillHeldElsewhere) {
    auto pool = AudioBufferPool::make(kMono, 16, 8);
    std::vector<PcmBufferPtr> heldByRecognizer;
    std::vector<const PcmBuffer*> seen;
    for (int i = 0; i < 8; ++i) {
        auto buffer = pool->acquire();
        ASSERT_TRUE(buffer);
        buffer->setFrameLength(16);
        buffer->channel(0)[0] = static_cast<float>(i);
        seen.push_back(buffer.get());
        // Slots 0 and 3 stay referenced after the loop; the other six are released.
        if (i == 0 || i == 3) heldByRecognizer.push_back(buffer);
    }
    // Slot 0 is still read by a consumer: the next acquire skips it.
    auto next = pool->acquire();
    ASSERT_TRUE(next);
    EXPECT_EQ(next.get(), seen[1]);
    // The held buffer still has the value written into it: it was not reused.
    EXPECT_EQ(heldByRecognizer[0]->channel(0)[0], 0.0f);

    // Everything held: no buffer, the caller allocates its own.
    std::vector<std::shared_ptr<PcmBuffer>> all{std::move(next)};
    while (auto more = pool->acquire()) all.push_back(more);
    EXPECT_EQ(all.size() + heldByRecognizer.size(), 8u);
    EXPECT_FALSE(pool->acquire());

    // Released by the consumer: available again, and the pool outlives its owner.
    heldByRecognizer.clear();
    std::weak_ptr<AudioBufferPool> weakPool = pool;
    pool.reset();
    // The pool object lives on while any buffer it handed out is still referenced.
    EXPECT_FALSE(weakPool.expired()) << "handed-out buffers keep the pool";
    all.clear();
    EXPECT_TRUE(weakPool.expired());
}

TEST(AudioBufferPool, NoPoolForEmptyShapes) {
    // A count of zero, a capacity of zero, or a non-float format each yield no pool.
    EXPECT_FALSE(AudioBufferPool::make(kMono, 4096, 0));
    EXPECT_FALSE(AudioBufferPool::make(kMono, 0, 8));
    EXPECT_FALSE(AudioBufferPool::make(AudioFormat{48000, 1, false, AudioFormat::SampleType::int16}, 4096, 8));
}
