// Cost of converting one 4096-frame capture buffer, 48 kHz stereo to the
// 16 kHz mono float the analyzer wants.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "linux/soxr/SoxrAudioConverter.h"

using namespace ovara;

namespace {

constexpr std::uint32_t kFrames = 4096;
// 48 kHz, two channels, 32-bit float samples.
const AudioFormat kStereo{48000, 2, true, AudioFormat::SampleType::float32};
const AudioFormat kMono48 = AudioFormat::monoFloat(48000);
const AudioFormat kMono16 = AudioFormat::monoFloat(16000);

PcmBufferPtr stereoBuffer() {
    auto buffer = std::make_shared<PcmBuffer>(kStereo, kFrames);
    buffer->setFrameLength(kFrames);
    for (std::uint32_t i = 0; i < kFrames * 2; ++i) buffer->data()[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    return buffer;
}

// One converter doing mix and resampling, into a reused output buffer.
void BM_SoxrStereo48kToMono16k(benchmark::State& state) {
    // The benchmark argument selects the quality, giving one run for each of the four values
    // registered below.
    const auto quality = static_cast<resampling::SoxrAudioConverter::Quality>(state.range(0));
    auto converter = resampling::SoxrAudioConverter::make(kStereo, kMono16, quality);
    auto input = stereoBuffer();
    // Room for 1366 frames: 4096 frames at 48 kHz become 4096 / 3 = 1365.33 at 16 kHz, rounded up.
    PcmBuffer output(kMono16, 1366);
    for (auto _ : state) {
        converter->convert(*input, output);
        benchmark::DoNotOptimize(output.data());
    }
    // One buffer per iteration, so the rate reads as buffers per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoxrStereo48kToMono16k)
    ->ArgName("quality")
    ->Arg(static_cast<int>(resampling::SoxrAudioConverter::Quality::quick))
    ->Arg(static_cast<int>(resampling::SoxrAudioConverter::Quality::low))
    ->Arg(static_cast<int>(resampling::SoxrAudioConverter::Quality::medium))
    ->Arg(static_cast<int>(resampling::SoxrAudioConverter::Quality::high));

// The analyzer back end's path: mix to mono at 48 kHz into a new buffer,
// then resample into another new buffer.
void BM_AnalyzerConversionPath(benchmark::State& state) {
    resampling::SoxrAudioConverterFactory factory(static_cast<resampling::SoxrAudioConverter::Quality>(state.range(0)));
    auto mono = factory.makeConverter(kStereo, kMono48);
    auto resample = factory.makeConverter(kMono48, kMono16);
    auto input = stereoBuffer();
    // Both buffers are allocated anew in every iteration, so unlike the single-converter benchmark
    // this one times two allocations along with the two conversions.
    for (auto _ : state) {
        auto mixed = std::make_shared<PcmBuffer>(kMono48, kFrames);
        mono->convert(*input, *mixed);
        auto output = std::make_shared<PcmBuffer>(kMono16, 1366);
        resample->convert(*mixed, *output);
        benchmark::DoNotOptimize(output->data());
    }
}
BENCHMARK(BM_AnalyzerConversionPath)
    ->ArgName("quality")
    ->Arg(static_cast<int>(resampling::SoxrAudioConverter::Quality::low))
    ->Arg(static_cast<int>(resampling::SoxrAudioConverter::Quality::medium));

// Only the channel mix, into a preallocated 4096-float vector with no resampling, which isolates
// the mix's share of the analyzer path.
void BM_MixToMonoOnly(benchmark::State& state) {
    auto input = stereoBuffer();
    std::vector<float> mono(kFrames);
    for (auto _ : state) {
        audio_format::mixToMono(*input, mono.data());
        benchmark::DoNotOptimize(mono.data());
    }
}
BENCHMARK(BM_MixToMonoOnly);

}  // namespace

BENCHMARK_MAIN();
