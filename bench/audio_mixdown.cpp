// Per-cycle cost of the system-audio path: mixdown of a 4096-frame stereo
// cycle into a pooled mono buffer, the router's level gate and the level.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/AudioBufferPool.h"
#include "audio/AudioLevel.h"
#include "audio/MonoMixdown.h"

using namespace ovara;

namespace {

// Frames in one cycle; the pool's buffers are sized to hold the same count.
constexpr std::uint32_t kFrames = 4096;

std::vector<float> stereoSpeechLike() {
    // The buffer is interleaved: left samples at even indices, right at odd. The two sines differ
    // in amplitude and frequency, so the channels are not identical.
    std::vector<float> samples(kFrames * 2);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        samples[2 * i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
        samples[2 * i + 1] = 0.2f * std::sin(0.031f * static_cast<float>(i));
    }
    return samples;
}

StreamDescription stereoFloat() { return StreamDescription{48000, true, false, 8, 2, 32}; }

// One stereo cycle and a pool for its mono output.
struct Cycle {
    std::vector<float> samples = stereoSpeechLike();
    // The byte size is the float count times 4, the size of a float. Here 8192 samples give 32768
    // bytes.
    AudioBufferList input{AudioBufferRef{2, static_cast<std::uint32_t>(samples.size() * 4), samples.data()}};
    AudioFormat mono = AudioFormat::monoFloat(48000);
    std::shared_ptr<AudioBufferPool> pool = AudioBufferPool::make(mono, kFrames, 8);
    std::shared_ptr<PcmBuffer> mixdown() const { return copyBufferToMono(input, stereoFloat(), mono, pool.get()); }
};

// Each iteration is one full cycle. Because SetItemsProcessed counts iterations, the rate is
// reported as cycles per second.
void BM_MixdownGateAndLevel(benchmark::State& state) {
    const Cycle cycle;
    for (auto _ : state) {
        auto buffer = cycle.mixdown();
        const auto rms = audio_level::channelZeroRms(*buffer);
        const auto level = audio_level::captureLevel(*buffer);
        benchmark::DoNotOptimize(rms);
        benchmark::DoNotOptimize(level);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixdownGateAndLevel);

void BM_MixdownOnly(benchmark::State& state) {
    const Cycle cycle;
    for (auto _ : state) {
        auto buffer = cycle.mixdown();
        // Passing channel(0) to DoNotOptimize keeps the mixdown result in use, so the work is not
        // optimized away.
        benchmark::DoNotOptimize(buffer->channel(0));
    }
}
BENCHMARK(BM_MixdownOnly);

void BM_GateRms(benchmark::State& state) {
    std::vector<float> mono(kFrames, 0.01f);
    // A constant input of 0.01 gives an RMS of 0.01.
    for (auto _ : state) benchmark::DoNotOptimize(audio_level::rootMeanSquare(mono.data(), mono.size()));
}
BENCHMARK(BM_GateRms);

void BM_PoolAcquire(benchmark::State& state) {
    auto pool = AudioBufferPool::make(AudioFormat::monoFloat(48000), kFrames, 8);
    // Each acquired buffer is discarded at once, so this measures acquire and release together.
    for (auto _ : state) benchmark::DoNotOptimize(pool->acquire());
}
BENCHMARK(BM_PoolAcquire);

}  // namespace

BENCHMARK_MAIN();
