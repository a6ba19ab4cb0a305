/*
 * Exercises SpeechAnalyzerWrapper with fake analysis services, asset inventory and converter
 * factory, plus a virtual main queue that runs posted work only when a test drains it. Appended
 * buffers are passed on unchanged when already in the analyzer's target format, mixed to mono and
 * resampled by cached converters, or dropped. Results from the fake transcriber reach the
 * callbacks only through the main queue. A session needs start() followed by a queue run, so the
 * analysis task can find the format and prepare; stop() ends it once and silences what follows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "fakes/FakeSpeechAnalysis.h"
#include "fakes/FakeSpeechConverter.h"
#include "runtime/VirtualMainQueue.h"
#include "speech/SpeechAnalyzerWrapper.h"

using namespace ovara;
using namespace ovara::fakes;

namespace {

// Fills every sample of every channel with a repeating ramp from 0.00 to 0.99, but only when
// data() yields a float pointer; otherwise the samples stay as constructed.
PcmBufferPtr makeBuffer(AudioFormat format, std::uint32_t frames = 4096) {
    auto buffer = std::make_shared<PcmBuffer>(format, frames);
    buffer->setFrameLength(frames);
    if (float* data = buffer->data())
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * format.channelCount; ++i)
            data[i] = static_cast<float>(i % 100) / 100.0f;
    return buffer;
}

AudioFormat stereo(double rate, bool interleaved) { return {rate, 2, interleaved, AudioFormat::SampleType::float32}; }

class SpeechAnalyzerWrapperTest : public ::testing::Test {
protected:
    // The wrapper is declared after everything it is built from, so those members exist when it is
    // constructed and are destroyed only after it.
    SpeechAnalyzerWrapperTest() : wrapper(queue, services, assets, converters, &background) {
        wrapper.onTranscript.set([this](const std::string& t) { interims.push_back(t); });
        wrapper.onFinalTranscript.set([this](const std::string& t) { finals.push_back(t); });
        wrapper.onError.set([this](const Error& e) { errors.push_back(e); });
    }

    // Starts and lets the analysis task find the format and prepare.
    std::shared_ptr<FakeSpeechAnalyzer> startAnalysing(const std::string& locale = "en-US") {
        wrapper.start(locale, {}, true);
        queue.runUntilIdle();
        return services.lastAnalyzer();
    }
    // The checks after each append rely on waitForProcessing() having let the buffer through or
    // dropped it before they read the analyzer.
    void append(PcmBufferPtr buffer) {
        wrapper.appendBuffer(std::move(buffer));
        wrapper.waitForProcessing();
    }

    VirtualMainQueue queue;
    FakeSpeechAnalysisServices services;
    FakeSpeechAssetInventory assets;
    FakeSpeechConverterFactory converters;
    InlineExecutor background;
    SpeechAnalyzerWrapper wrapper;
    std::vector<std::string> interims, finals;
    std::vector<Error> errors;
};

// Appending before the queue runs means no target format is known yet, so this buffer is discarded
// rather than held; once preparation settles on 16 kHz mono, the next buffer gets through.
TEST_F(SpeechAnalyzerWrapperTest, BuffersBeforeTheFormatIsKnownAreDropped) {
    wrapper.start("en-US", {}, true);
    append(makeBuffer(AudioFormat::monoFloat(16000)));
    queue.runUntilIdle();
    auto analyzer = services.lastAnalyzer();
    ASSERT_TRUE(analyzer->isPrepared());
    EXPECT_EQ(analyzer->preparedFormat(), AudioFormat::monoFloat(16000));
    EXPECT_TRUE(analyzer->received().empty());

    append(makeBuffer(AudioFormat::monoFloat(16000)));
    EXPECT_EQ(analyzer->received().size(), 1u);
}

// A buffer already in 16 kHz mono float reaches the analyzer as the very same object, and no
// converter is made.
TEST_F(SpeechAnalyzerWrapperTest, BufferInTheTargetFormatIsYieldedItself) {
    auto analyzer = startAnalysing();
    auto buffer = makeBuffer(AudioFormat::monoFloat(16000));
    append(buffer);
    ASSERT_EQ(analyzer->received().size(), 1u);
    EXPECT_EQ(analyzer->received()[0], buffer);
    EXPECT_TRUE(converters.made().empty());
}

TEST_F(SpeechAnalyzerWrapperTest, OutputCapacityFollowsTheRateRatio) {
    // Expected capacities are floor(4096 × 16000 / rate) + 1: 48000 gives floor(1365.3) + 1 =
    // 1366, 44100 gives floor(1486.1) + 1 = 1487, and 8000 gives 8192 + 1 = 8193, so an exact
    // quotient still gets one spare frame.
    const std::pair<double, std::uint32_t> cases[] = {{48000, 1366}, {44100, 1487}, {8000, 8193}};
    auto analyzer = startAnalysing();
    for (auto [rate, capacity] : cases) {
        append(makeBuffer(AudioFormat::monoFloat(rate)));
        ASSERT_FALSE(analyzer->received().empty()) << rate;
        const auto out = analyzer->received().back();
        EXPECT_EQ(out->frameCapacity(), capacity) << rate;
        EXPECT_EQ(out->format(), AudioFormat::monoFloat(16000));
        EXPECT_GT(out->frameLength(), 0u);
    }
}

TEST_F(SpeechAnalyzerWrapperTest, MultiChannelAudioIsMixedAtItsRateThenConverted) {
    auto analyzer = startAnalysing();
    // Interleaved 48 kHz stereo takes two converters: one that mixes to mono at the source rate,
    // then one that resamples mono 48 kHz to 16 kHz.
    append(makeBuffer(stereo(48000, true)));
    ASSERT_EQ(analyzer->received().size(), 1u);
    auto made = converters.made();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].from, stereo(48000, true));
    EXPECT_EQ(made[0].to, AudioFormat::monoFloat(48000));
    EXPECT_EQ(made[1].from, AudioFormat::monoFloat(48000));
    EXPECT_EQ(made[1].to, AudioFormat::monoFloat(16000));

    // Same formats again: the converters are reused.
    append(makeBuffer(stereo(48000, true)));
    // Mono 48 kHz skips the mixer and reuses the cached resampler.
    append(makeBuffer(AudioFormat::monoFloat(48000)));
    EXPECT_EQ(converters.made().size(), 2u);

    // Planar stereo at the same rate: only the mono converter changes.
    append(makeBuffer(stereo(48000, false)));
    made = converters.made();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2].from, stereo(48000, false));

    // A new rate rebuilds both.
    append(makeBuffer(stereo(44100, false)));
    // Three earlier converters plus two new ones make five, and each of the five appended buffers
    // yielded one output.
    EXPECT_EQ(converters.made().size(), 5u);
    EXPECT_EQ(analyzer->received().size(), 5u);
}

TEST_F(SpeechAnalyzerWrapperTest, ResamplingStateCarriesAcrossBuffers) {
    auto analyzer = startAnalysing();
    // Three 4096-frame buffers at 48 kHz are 12288 input frames, and a third of that is exactly
    // 4096, so the total shows no frames lost or repeated at buffer boundaries.
    std::uint32_t total = 0;
    for (int i = 0; i < 3; ++i) {
        append(makeBuffer(AudioFormat::monoFloat(48000)));
        total += analyzer->received().back()->frameLength();
    }
    EXPECT_EQ(total, 4096u);  // 3 x 4096 frames at a third of the rate
}

TEST_F(SpeechAnalyzerWrapperTest, UnusableBuffersAreDroppedQuietly) {
    auto analyzer = startAnalysing();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        PcmBufferPtr buffer;
    };
    // Never given a frame length, so it holds zero frames despite its 4096-frame capacity.
    auto empty = std::make_shared<PcmBuffer>(AudioFormat::monoFloat(48000), 4096);
    const Case cases[] = {
        {"zero frames", empty},
        {"no float data", makeBuffer({48000, 1, false, AudioFormat::SampleType::int16})},
        {"zero channels", makeBuffer({48000, 0, false, AudioFormat::SampleType::float32})},
        {"odd channel count", makeBuffer({48000, 65, true, AudioFormat::SampleType::float32}, 64)},
        {"zero rate", makeBuffer(AudioFormat::monoFloat(0))},
        {"negative rate", makeBuffer(AudioFormat::monoFloat(-48000))},
        {"NaN rate", makeBuffer(AudioFormat::monoFloat(nan))},
        {"absurd rate", makeBuffer(AudioFormat::monoFloat(1e12))},
        {"tiny rate", makeBuffer(AudioFormat::monoFloat(1))},
        {"null", nullptr},
    };
    // The analyzer is checked after every append, so any case that slips through is reported by
    // its own name.
    for (const auto& c : cases) {
        append(c.buffer);
        EXPECT_TRUE(analyzer->received().empty()) << c.name;
    }
    // Three channels is unusual but fine.
    append(makeBuffer({48000, 3, true, AudioFormat::SampleType::float32}));
    EXPECT_EQ(analyzer->received().size(), 1u);
}

TEST_F(SpeechAnalyzerWrapperTest, BuffersAreDroppedWhenNoConverterCanBeMade) {
    auto analyzer = startAnalysing();
    // While the factory refuses, both the resample-only and the mix-then-resample paths drop their
    // buffer; a refusal is not remembered once the factory accepts again.
    converters.refuse = true;
    append(makeBuffer(AudioFormat::monoFloat(48000)));
    append(makeBuffer(stereo(48000, true)));
    EXPECT_TRUE(analyzer->received().empty());
    converters.refuse = false;
    append(makeBuffer(AudioFormat::monoFloat(48000)));
    EXPECT_EQ(analyzer->received().size(), 1u);
}

TEST_F(SpeechAnalyzerWrapperTest, ResultsArriveWholeOnTheMainQueue) {
    auto analyzer = startAnalysing();
    auto transcriber = analyzer->transcriber();
    // The results are emitted on another thread, so nothing arrives until the main queue runs;
    // non-final text then goes to onTranscript and final text to onFinalTranscript, in order.
    std::thread platform([&] {
        transcriber->emit("go", false);
        transcriber->emit("go forward", false);
        transcriber->emit("go forward ten meters", true);
    });
    platform.join();
    EXPECT_TRUE(interims.empty());
    queue.runUntilIdle();
    EXPECT_EQ(interims, (std::vector<std::string>{"go", "go forward"}));
    EXPECT_EQ(finals, (std::vector<std::string>{"go forward ten meters"}));
}

TEST_F(SpeechAnalyzerWrapperTest, StopFinishesTheStreamOnceAndDropsWhatFollows) {
    auto analyzer = startAnalysing();
    append(makeBuffer(AudioFormat::monoFloat(16000)));
    auto transcriber = analyzer->transcriber();
    // This interim is already posted to the main queue before stop(), so it is still delivered
    // later.
    transcriber->emit("posted before stop", false);
    wrapper.stop();
    EXPECT_EQ(analyzer->cancelCount(), 1);
    EXPECT_EQ(analyzer->finishCount(), 1);
    EXPECT_FALSE(transcriber->isSubscribed());
    // After stop(), this final result, the appended buffer and a second stop() all have no effect:
    // the finish count and the received buffers stay at one.
    transcriber->emit("after stop", true);
    wrapper.appendBuffer(makeBuffer(AudioFormat::monoFloat(16000)));
    wrapper.stop();
    queue.runUntilIdle();
    EXPECT_EQ(analyzer->finishCount(), 1);
    EXPECT_EQ(analyzer->received().size(), 1u);
    EXPECT_TRUE(finals.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(interims, (std::vector<std::string>{"posted before stop"}));
}

TEST_F(SpeechAnalyzerWrapperTest, BufferWaitingWhenStopRunsIsDropped) {
    auto analyzer = startAnalysing();
    auto transcriber = analyzer->transcriber();
    // Hold the first buffer on the processing queue until stop() has cleared
    // the running flag (it unsubscribes right after).
    std::atomic<bool> holding{false};
    // The hook runs for the first buffer and spins until stop() unsubscribes the transcriber, so
    // the second buffer is still waiting behind it when stop() runs.
    analyzer->onReceive = [&](const PcmBufferPtr&) {
        holding = true;
        while (transcriber->isSubscribed()) std::this_thread::yield();
    };
    wrapper.appendBuffer(makeBuffer(AudioFormat::monoFloat(16000)));
    wrapper.appendBuffer(makeBuffer(AudioFormat::monoFloat(16000)));
    while (!holding) std::this_thread::yield();
    wrapper.stop();
    EXPECT_EQ(analyzer->received().size(), 1u);
    EXPECT_EQ(analyzer->finishCount(), 1);
}

TEST_F(SpeechAnalyzerWrapperTest, FormatIsFoundOnceAndHintsChangeNothing) {
    startAnalysing("en-US");
    wrapper.stop();
    // The second session changes the locale, the hints and the on-device flag; the format found
    // for the first session is reused without asking again, while a transcriber is made for each
    // locale.
    wrapper.start("en-GB", {"Ovara", "hint"}, false);
    queue.runUntilIdle();
    EXPECT_EQ(services.bestFormatRequests(), 1);
    EXPECT_EQ(services.transcriberLocales(), (std::vector<std::string>{"en-US", "en-GB"}));
    EXPECT_EQ(wrapper.targetFormat(), AudioFormat::monoFloat(16000));
}

TEST_F(SpeechAnalyzerWrapperTest, PreparationAndAnalysisErrorsReachOnError) {
    wrapper.start("en-US", {}, true);
    // Arming prepareError after start() still takes effect, because preparation happens only when
    // the queue is drained.
    services.lastAnalyzer()->prepareError = Error{"Analyzer", 5, "model missing"};
    queue.runUntilIdle();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 5);
    wrapper.stop();

    auto analyzer = startAnalysing();
    analyzer->fail(Error{"Analyzer", 6, "decoder died"});
    queue.runUntilIdle();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].code, 6);
}

TEST_F(SpeechAnalyzerWrapperTest, StopDuringPreparationReportsNothing) {
    wrapper.start("en-US", {}, true);
    // The error is armed, but stop() lands before the queue runs preparation, so it is never
    // reported.
    services.lastAnalyzer()->prepareError = Error{"Analyzer", 5, "model missing"};
    wrapper.stop();
    queue.runUntilIdle();
    EXPECT_TRUE(errors.empty());
}

TEST(SpeechAnalyzerWrapperLifetime, TasksOutlivingTheBackEndDoNothing) {
    VirtualMainQueue queue;
    FakeSpeechAnalysisServices services;
    FakeSpeechAssetInventory assets;
    FakeSpeechConverterFactory converters;
    InlineExecutor background;
    std::shared_ptr<FakeSpeechTranscriber> transcriber;
    {
        SpeechAnalyzerWrapper wrapper(queue, services, assets, converters, &background);
        // Any transcript delivered after the wrapper is destroyed fails the test here.
        wrapper.onTranscript.set([](const std::string&) { FAIL(); });
        wrapper.start("en-US", {}, true);
        queue.runUntilIdle();
        transcriber = services.lastAnalyzer()->transcriber();
        wrapper.start("en-US", {}, true);  // its analysis has not run yet
    }
    // The transcriber outlives the wrapper; its emit and the still-queued analysis task must do
    // nothing once the queue runs.
    transcriber->emit("late", false);
    queue.runUntilIdle();
}

TEST(SpeechAnalyzerWrapperThreaded, AppendRacesStartAndStop) {
    VirtualMainQueue queue;
    FakeSpeechAnalysisServices services;
    FakeSpeechAssetInventory assets;
    FakeSpeechConverterFactory converters;
    InlineExecutor background;
    SpeechAnalyzerWrapper wrapper(queue, services, assets, converters, &background);
    std::atomic<bool> done{false};
    std::vector<std::thread> capture;
    // Two threads append 48 kHz and 16 kHz buffers nonstop, so appends land before, during and
    // after each of the 200 start/stop cycles and keep switching converters.
    for (double rate : {48000.0, 16000.0})
        capture.emplace_back([&, rate] {
            auto buffer = makeBuffer(AudioFormat::monoFloat(rate), 512);
            while (!done.load()) wrapper.appendBuffer(buffer);
        });
    for (int i = 0; i < 200; ++i) {
        wrapper.start("en-US", {}, true);
        queue.runUntilIdle();
        if (auto analyzer = services.lastAnalyzer()) analyzer->transcriber()->emit("words", i % 2 == 0);
        wrapper.stop();
    }
    done = true;
    for (auto& t : capture) t.join();
    queue.runUntilIdle();
    // The last analyzer was cancelled exactly once despite the appends racing its stop.
    EXPECT_EQ(services.lastAnalyzer()->cancelCount(), 1);
}

}  // namespace
