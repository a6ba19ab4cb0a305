/*
 * Drives the audio router on a fake engine factory, fake hardware and a fake recognizer, with a
 * virtual main queue whose time the tests advance. Microphone-only and system-only sessions pass
 * each buffer and level straight through. With both sources, system buffers that pass the gate are
 * fed and hold back microphone buffers for 1.0 s after the last one, and the reported level is the
 * larger of the two sources' latest levels. A recognizer failure is thrown from start(), while
 * capture failures are posted and reach onError only when the main queue runs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "HeldExecutor.h"
#include "audio/AudioRouter.h"
#include "fakes/FakeAudioEngine.h"
#include "fakes/FakeAudioHardware.h"
#include "fakes/FakeAudioRecognizer.h"
#include "runtime/VirtualMainQueue.h"
#include "support/LogRecorder.h"

using namespace ovara;
using namespace std::chrono_literals;
using ovara::fakes::FakeAudioEngineFactory;
using ovara::fakes::FakeAudioHardware;
using ovara::fakes::FakeAudioRecognizer;
using ovara::testing::HeldExecutor;
using Step = FakeAudioHardware::Step;

namespace {

const Error kRecognizerError{"SpeechRecognizerError", 1, "Speech recognition is not available."};
// Reported when a both-sources session ends up with neither the microphone nor the system capture
// running.
const Error kNoSourceError{"AudioRouter", -2,
                           "Couldn't start any audio source. Check that the sound server is running and that it has "
                           "a microphone or an output to record."};
// What the microphone reports when the fake engine's input sample rate is 0.
const Error kMicError{"MicrophoneCaptureError", 0, "No audio input device available."};

// The tests work out this buffer's level as if each sample held value; for example, 4096 frames at
// 0.02 give 5 × 0.02 = 0.1.
PcmBufferPtr monoBuffer(std::uint32_t frames, float value) {
    return FakeAudioEngineFactory::constantBuffer(frames, value);
}

// The router on fakes. The capture starts run inline, so they have finished
// when start() returns; their outcomes still wait for the main queue.
class AudioRouterTest : public ::testing::Test {
protected:
    // Delayed work on this queue runs only when a test calls advance or runUntilIdle.
    VirtualMainQueue main;
    InlineExecutor background;
    EnglishLocalizer localizer;
    FakeAudioEngineFactory engines;
    FakeAudioHardware hardware;
    // Points into the fake recognizer that the router owns; makeRouter resets it, and it dangles
    // once the router is gone.
    FakeAudioRecognizer* recognizer = nullptr;
    // Optional so that makeRouter can rebuild the router in place; emplace destroys the old router
    // first.
    std::optional<AudioRouter> router;
    std::vector<float> amplitudes;
    std::vector<Error> errors;

    void SetUp() override { makeRouter(); }

    // The analyzer pointer goes straight to the router, which hands it back from speechAnalyzer().
    void makeRouter(SpeechModelPreloading* analyzer = nullptr) {
        auto fake = std::make_unique<FakeAudioRecognizer>();
        recognizer = fake.get();
        router.emplace(main, background, localizer, engines, hardware, std::move(fake), analyzer);
        router->onAmplitude.set([this](float a) { amplitudes.push_back(a); });
        router->setOnError([this](const Error& e) { errors.push_back(e); });
    }
    // Passes locale en-US, the single hint "Ovara", and true, which the recognizer reports as
    // on-device.
    void start(AudioSource source) { router->start(source, "en-US", {"Ovara"}, true); }

    // Calls the callbacks the router installed on the captures, as their threads would.
    void systemBuffer(PcmBufferPtr b) { router->systemCapture().onBuffer(std::move(b)); }
    // These calls skip the fakes' delivery threads, so the router handles the buffer synchronously
    // on the test thread.
    void micBuffer(PcmBufferPtr b) { router->microphoneCapture().onBuffer(std::move(b)); }
    // Counts only the buffers fed to the recognizer, not those it was told were withheld.
    std::size_t fed() const { return recognizer->bufferCount(); }
};

}  // namespace

// Mic-only: the buffer reaches the recognizer as the same pointer, the level is 5 × 0.02 = 0.1,
// and no system tap is created.
TEST_F(AudioRouterTest, MicrophoneOnlyForwardsBuffersAndLevelsUnchanged) {
    start(AudioSource::mic);
    EXPECT_EQ(recognizer->startCount(), 1);
    EXPECT_EQ(recognizer->locale(), "en-US");
    EXPECT_EQ(recognizer->hints(), std::vector<std::string>{"Ovara"});
    EXPECT_TRUE(recognizer->onDevice());
    EXPECT_EQ(hardware.createdTaps().size(), 0u);

    auto buffer = monoBuffer(4096, 0.02f);
    ASSERT_TRUE(engines.deliver(buffer));
    ASSERT_EQ(recognizer->buffers().size(), 1u);
    EXPECT_EQ(recognizer->buffers()[0], buffer);
    ASSERT_EQ(amplitudes.size(), 1u);
    EXPECT_NEAR(amplitudes[0], 0.1f, 1e-6f);
}

// Two 1024-frame stereo cycles, first silent and then 0.1 on both channels, are both fed, with
// levels 0 and 5 × 0.1 = 0.5. waitForDelivery lets the capture hand over both cycles before
// anything is counted.
TEST_F(AudioRouterTest, SystemOnlyForwardsEveryBufferEvenSilence) {
    start(AudioSource::system);
    EXPECT_TRUE(hardware.deviceRunning());
    EXPECT_EQ(engines.currentRecord().startCount, 0) << "microphone untouched";
    ASSERT_TRUE(hardware.cycleInterleaved(1024, {0.0f, 0.0f}));
    ASSERT_TRUE(hardware.cycleInterleaved(1024, {0.1f, 0.1f}));
    router->systemCapture().waitForDelivery();
    EXPECT_EQ(fed(), 2u);
    ASSERT_EQ(amplitudes.size(), 2u);
    EXPECT_EQ(amplitudes[0], 0.0f);
    EXPECT_NEAR(amplitudes[1], 0.5f, 1e-6f);
}

// 0.0009 falls under the gate, while 0.0011 in the next test passes it. The two gated buffers
// count as withheld, and because they record no time, the next microphone buffer is fed at once.
TEST_F(AudioRouterTest, BothSourcesSilentSystemAudioNeverFeedsTheRecognizer) {
    start(AudioSource::both);
    systemBuffer(monoBuffer(4096, 0.0009f));  // just under the gate
    systemBuffer(monoBuffer(4096, 0.0f));
    EXPECT_EQ(fed(), 0u);
    EXPECT_EQ(recognizer->withheldCount(), 2) << "the recognizer hears that audio was held back";
    micBuffer(monoBuffer(4096, 0.05f));
    EXPECT_EQ(fed(), 1u) << "silence does not mark the time";
}

// Timeline: a loud system buffer at 0 ms holds back the microphone buffers at 0 and 999 ms and
// lets one through at 1000 ms. Loud buffers then come at 1.0 s and 1.5 s, and a microphone buffer
// at 2.4 s is only 0.9 s after the second, so it is held. Only the two loud buffers are added,
// bringing fed to 5.
TEST_F(AudioRouterTest, BothSourcesLoudSystemAudioBlocksTheMicrophoneForOneSecond) {
    start(AudioSource::both);
    micBuffer(monoBuffer(4096, 0.05f));
    EXPECT_EQ(fed(), 1u) << "no system audio yet";

    auto loud = monoBuffer(4096, 0.0011f);
    systemBuffer(loud);
    ASSERT_EQ(fed(), 2u);
    EXPECT_EQ(recognizer->buffers().back(), loud);

    micBuffer(monoBuffer(4096, 0.05f));
    main.advance(999ms);
    micBuffer(monoBuffer(4096, 0.05f));
    EXPECT_EQ(fed(), 2u);
    EXPECT_EQ(recognizer->withheldCount(), 2);
    main.advance(1ms);
    micBuffer(monoBuffer(4096, 0.05f));
    EXPECT_EQ(fed(), 3u) << "exactly 1.0 s after the last loud buffer";

    // Each loud buffer extends the block.
    systemBuffer(loud);
    main.advance(500ms);
    systemBuffer(loud);
    main.advance(900ms);
    micBuffer(monoBuffer(4096, 0.05f));
    EXPECT_EQ(fed(), 5u);
}

// Inside the microphone's block the system's quiet stretches are its own
// pauses: they reach the recognizer, so its audio stays whole, but never
// extend the block; after it, quiet is dropped and the microphone is heard.
TEST_F(AudioRouterTest, BothSourcesQuietSystemAudioWithinTheBlockKeepsTheRecognizersAudioWhole) {
    // Loud at 0 ms; quiet at 500 ms is fed while the microphone is held back. At 1000 ms quiet is
    // dropped and the microphone is fed, so the block was timed from the loud buffer alone.
    start(AudioSource::both);
    auto loud = monoBuffer(4096, 0.0011f);
    auto quiet = monoBuffer(4096, 0.0005f);
    systemBuffer(loud);
    main.advance(500ms);
    systemBuffer(quiet);
    micBuffer(monoBuffer(4096, 0.05f));
    ASSERT_EQ(fed(), 2u);
    EXPECT_EQ(recognizer->buffers().back(), quiet);

    main.advance(500ms);  // quiet did not mark the time: the block ends 1.0 s after the loud buffer
    systemBuffer(quiet);
    EXPECT_EQ(fed(), 2u);
    micBuffer(monoBuffer(4096, 0.05f));
    EXPECT_EQ(fed(), 3u);
}

// A 4096-frame buffer with frame length 0 and an int16 buffer are neither fed nor timed, so the
// next microphone buffer goes through.
TEST_F(AudioRouterTest, BothSourcesEmptyOrNonFloatSystemBuffersAreDroppedUnmarked) {
    start(AudioSource::both);
    auto empty = std::make_shared<PcmBuffer>(AudioFormat::monoFloat(48000), 4096);  // frame length 0
    systemBuffer(empty);
    auto integers = std::make_shared<PcmBuffer>(AudioFormat{48000, 1, false, AudioFormat::SampleType::int16}, 4096);
    integers->setFrameLength(4096);
    systemBuffer(integers);
    EXPECT_EQ(fed(), 0u);
    micBuffer(monoBuffer(4096, 0.05f));
    EXPECT_EQ(fed(), 1u);
}

TEST_F(AudioRouterTest, EveryBothSourcesStartClearsTheTimeAndTheLevels) {
    start(AudioSource::both);
    systemBuffer(monoBuffer(4096, 0.5f));
    router->microphoneCapture().onAmplitude(0.3f);
    router->systemCapture().onAmplitude(0.1f);
    EXPECT_EQ(amplitudes, (std::vector<float>{0.3f, 0.3f}));
    router->systemCapture().onAmplitude(0.7f);
    router->microphoneCapture().onAmplitude(0.2f);
    EXPECT_EQ(amplitudes.back(), 0.7f);

    router->stop();
    router->onAmplitude.set([this](float a) { amplitudes.push_back(a); });
    recognizer->clearBuffers();
    start(AudioSource::both);
    micBuffer(monoBuffer(4096, 0.05f));
    EXPECT_EQ(fed(), 1u) << "the stored time was cleared";
    router->systemCapture().onAmplitude(0.1f);
    EXPECT_EQ(amplitudes.back(), 0.1f) << "the pair starts at 0 again";
}

// Stereo 0.2 and 0.4 reach the recognizer as 0.3 on channel 0, the mean of the two channels. The
// microphone buffer is then held back until a full second has passed on the main queue.
TEST_F(AudioRouterTest, EndToEndBothSourcesPreferSystemAudioThenFallBackToTheMicrophone) {
    start(AudioSource::both);
    ASSERT_TRUE(hardware.cycleInterleaved(4096, {0.2f, 0.4f}));
    router->systemCapture().waitForDelivery();
    ASSERT_EQ(fed(), 1u);
    EXPECT_FLOAT_EQ(recognizer->buffers()[0]->channel(0)[0], 0.3f);
    EXPECT_TRUE(engines.deliver(monoBuffer(4096, 0.05f)));
    EXPECT_EQ(fed(), 1u);
    main.advance(1s);
    EXPECT_TRUE(engines.deliver(monoBuffer(4096, 0.05f)));
    EXPECT_EQ(fed(), 2u);
}

// After stop, the captures' and the recognizer's callbacks are empty, and the recognizer, the
// microphone engine, the devices and the taps are all stopped. Only onAmplitude survives.
TEST_F(AudioRouterTest, StopClearsEveryCallbackButKeepsTheLevelCallback) {
    router->setOnTranscript([](const std::string&) {});
    router->setOnFinalTranscript([](const std::string&) {});
    start(AudioSource::both);
    router->stop();
    EXPECT_FALSE(router->microphoneCapture().onBuffer);
    EXPECT_FALSE(router->microphoneCapture().onAmplitude);
    EXPECT_FALSE(router->systemCapture().onBuffer);
    EXPECT_FALSE(router->systemCapture().onAmplitude);
    EXPECT_FALSE(recognizer->onTranscript);
    EXPECT_FALSE(recognizer->onFinalTranscript);
    EXPECT_FALSE(recognizer->onError);
    EXPECT_TRUE(router->onAmplitude);
    EXPECT_FALSE(recognizer->running());
    EXPECT_FALSE(engines.currentRecord().running);
    EXPECT_EQ(hardware.liveDevices(), 0u);
    EXPECT_EQ(hardware.liveTaps(), 0u);
}

// Each row picks a source and which of microphone, recognizer and system capture fails. It then
// states what start() throws, what onError gets once the main queue runs, and which parts run
// afterwards. A recognizer failure throws and leaves nothing running. Under both sources a single
// failed capture is silent, and two failed captures give kNoSourceError.
TEST_F(AudioRouterTest, FailureTable) {
    struct Case {
        const char* name;
        AudioSource source;
        bool micFails, recognizerFails, systemFails;
        std::optional<Error> thrown;       // what start() throws
        std::optional<Error> reported;     // what onError gets afterwards
        bool micRuns, recognizerRuns, systemRuns;
    };
    const Error tapError{"SystemAudioCaptureError", 0,
                         "Failed to create audio tap (error -1). Check that the sound server is running and that "
                         "Ovara may record from the output's monitor."};
    // Capture failures come through onError on the main queue: the captures
    // wait on the audio server in the background. The recognizer keeps
    // running until the session reacts to the error.
    const std::vector<Case> cases = {
        {"mic: microphone start", AudioSource::mic, true, false, false, {}, kMicError, false, true, false},
        {"mic: recognizer start", AudioSource::mic, false, true, false, kRecognizerError, {}, false, false, false},
        {"system: recognizer start", AudioSource::system, false, true, false, kRecognizerError, {}, false, false,
         false},
        {"system: capture start", AudioSource::system, false, false, true, {}, tapError, false, true, false},
        {"both: microphone start", AudioSource::both, true, false, false, {}, {}, false, true, true},
        {"both: recognizer start", AudioSource::both, false, true, false, kRecognizerError, {}, false, false, false},
        {"both: capture start, microphone running", AudioSource::both, false, false, true, {}, {}, true, true, false},
        {"both: nothing starts", AudioSource::both, true, false, true, {}, kNoSourceError, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualMainQueue queue;
        FakeAudioEngineFactory mics;
        FakeAudioHardware system;
        // A 0 input sample rate makes the microphone start fail. failAt makes tap creation fail
        // with -1, the number that appears in tapError's text.
        if (c.micFails) mics.inputFormat.sampleRate = 0;
        if (c.systemFails) system.failAt(Step::createTap, -1);
        auto fake = std::make_unique<FakeAudioRecognizer>();
        auto* speech = fake.get();
        if (c.recognizerFails) speech->startThrows = kRecognizerError;
        AudioRouter route(queue, background, localizer, mics, system, std::move(fake));
        std::vector<Error> reported;
        route.setOnError([&](const Error& e) { reported.push_back(e); });

        try {
            route.start(c.source, "de-DE", {}, false);
            EXPECT_FALSE(c.thrown) << "start succeeded";
        } catch (const ErrorException& e) {
            ASSERT_TRUE(c.thrown) << "unexpected " << e.error().localizedDescription;
            EXPECT_EQ(e.error(), *c.thrown);
        }
        // Lets the system capture's background start finish before the checks, so any failure it
        // has has already been posted.
        route.waitForSystemAudioStart();
        EXPECT_TRUE(reported.empty()) << "posted, not called";
        queue.runUntilIdle();
        if (c.reported) {
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0], *c.reported);
        } else {
            EXPECT_TRUE(reported.empty());
        }
        EXPECT_EQ(mics.currentRecord().running, c.micRuns);
        EXPECT_EQ(speech->running(), c.recognizerRuns);
        EXPECT_EQ(system.deviceRunning(), c.systemRuns);
        // With system as the source, a recognizer failure ends start before any tap is made.
        if (c.recognizerFails && c.source == AudioSource::system) {
            EXPECT_TRUE(system.createdTaps().empty());
        }
    }
}

// The failure is posted after stop, yet it must not reach a handler installed afterwards for a
// later session.
TEST_F(AudioRouterTest, SystemCaptureFailureOfAStoppedSessionIsNotReported) {
    hardware.failAt(Step::createTap, -1);
    start(AudioSource::system);
    router->stop();
    router->setOnError([this](const Error& e) { errors.push_back(e); });  // the next session's handler
    main.runUntilIdle();
    EXPECT_TRUE(errors.empty());
}

// The microphone is unplugged after a clean start. Once the restart and its single retry have both
// failed, the mic-only session reports kMicError, and a both-sources session reports only when
// system audio also failed.
TEST_F(AudioRouterTest, MicrophoneLostForGoodEndsTheSessionUnlessSystemAudioCarriesIt) {
    struct Case {
        const char* name;
        AudioSource source;
        bool systemFails;
        std::optional<Error> reported;
    };
    const std::vector<Case> cases = {
        {"microphone only", AudioSource::mic, false, kMicError},
        {"both, system audio running", AudioSource::both, false, std::nullopt},
        {"both, system audio failed", AudioSource::both, true, kNoSourceError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualMainQueue queue;
        FakeAudioEngineFactory mics;
        FakeAudioHardware system;
        if (c.systemFails) system.failAt(Step::createTap, -1);
        AudioRouter route(queue, background, localizer, mics, system, std::make_unique<FakeAudioRecognizer>());
        std::vector<Error> reported;
        route.setOnError([&](const Error& e) { reported.push_back(e); });
        route.start(c.source, "en-US", {}, true);
        queue.runUntilIdle();
        ASSERT_TRUE(reported.empty());

        mics.inputFormat.sampleRate = 0;  // unplugged, and it stays away
        mics.postConfigurationChange();
        // Time enough for the restart after the change and then its one retry, both failing.
        queue.advance(MicrophoneCapture::kRestartDelay + MicrophoneCapture::kRetryDelay);
        EXPECT_EQ(reported, c.reported ? std::vector<Error>{*c.reported} : std::vector<Error>{});
    }
}

// Without an analyzer the router returns none and reports not using one. The preloader's empty
// preload is enough to compare pointers.
TEST_F(AudioRouterTest, SpeechAnalyzerIsTheOneGivenAtConstruction) {
    EXPECT_EQ(router->speechAnalyzer(), nullptr);
    EXPECT_FALSE(router->usesSpeechAnalyzer());
    struct Preloader : SpeechModelPreloading {
        void preload(const std::string&, std::function<void()>, std::function<void()>) override {}
    } preloader;
    makeRouter(&preloader);
    EXPECT_EQ(router->speechAnalyzer(), &preloader);
}

// Callbacks set before any start are already wired to the recognizer, and the recognizer's onError
// reaches the handler given to setOnError.
TEST_F(AudioRouterTest, CallbacksSetOnTheRouterReachTheRecognizer) {
    std::string interim, final;
    router->setOnTranscript([&](const std::string& t) { interim = t; });
    router->setOnFinalTranscript([&](const std::string& t) { final = t; });
    recognizer->onTranscript("hello");
    recognizer->onFinalTranscript("hello world");
    recognizer->onError(kRecognizerError);
    EXPECT_EQ(interim, "hello");
    EXPECT_EQ(final, "hello world");
    EXPECT_EQ(errors, std::vector<Error>{kRecognizerError});
}

// The held executor keeps system audio's start from running until after stop, and when it finally
// runs it creates no tap. A later session's start still runs and creates exactly one tap.
TEST_F(AudioRouterTest, SystemAudioStartThatRunsAfterTheStopStartsNothing) {
    HeldExecutor held;
    auto fake = std::make_unique<FakeAudioRecognizer>();
    AudioRouter route(main, held, localizer, engines, hardware, std::move(fake));
    route.start(AudioSource::system, "en-US", {}, true);
    route.stop();
    held.runAll();
    EXPECT_TRUE(hardware.createdTaps().empty());
    EXPECT_FALSE(route.systemCapture().isCapturing());

    // A new session's start still runs, and only its own.
    route.start(AudioSource::both, "en-US", {}, true);
    held.runAll();
    EXPECT_TRUE(route.systemCapture().isCapturing());
    EXPECT_EQ(hardware.createdTaps().size(), 1u);
    route.stop();
    held.runAll();  // the microphone's tear-down
}

// "Listening to system audio alone" holds only while the microphone is away:
// when it comes back, the log says so and the router counts on it again.
TEST_F(AudioRouterTest, AMicrophoneThatComesBackIsLoggedAsBack) {
    // The microphone is lost either at start or through a change followed by a failed restart and
    // retry. Either way the log says the session listens to system audio alone.
    struct Case {
        const char* name;
        bool failsAtStart;  // else lost while running (a sound server restart)
    };
    for (const Case c : {Case{"failed at start", true}, Case{"lost while running", false}}) {
        SCOPED_TRACE(c.name);
        VirtualMainQueue queue;
        FakeAudioEngineFactory mics;
        FakeAudioHardware system;
        AudioRouter route(queue, background, localizer, mics, system, std::make_unique<FakeAudioRecognizer>());
        std::vector<Error> reported;
        route.setOnError([&](const Error& e) { reported.push_back(e); });
        ovara::testing::LogRecorder log;
        if (c.failsAtStart) mics.inputFormat.sampleRate = 0;
        route.start(AudioSource::both, "en-US", {}, true);
        queue.runUntilIdle();
        if (!c.failsAtStart) {
            mics.inputFormat.sampleRate = 0;
            mics.postConfigurationChange();
            queue.advance(MicrophoneCapture::kRestartDelay + MicrophoneCapture::kRetryDelay);
        }
        ASSERT_FALSE(log.lines.empty());
        EXPECT_NE(log.lines.back().find("listening to system audio alone"), std::string::npos) << log.lines.back();

        // With the sample rate restored, one restart delay is enough: the log says the microphone
        // is back, buffers are accepted again, and no error is reported.
        mics.inputFormat.sampleRate = 44100;  // the server is back
        mics.postConfigurationChange();
        queue.advance(MicrophoneCapture::kRestartDelay);
        EXPECT_NE(log.lines.back().find("microphone back"), std::string::npos) << log.lines.back();
        auto buffer = monoBuffer(4096, 0.02f);
        EXPECT_TRUE(mics.deliver(buffer)) << "recording again";
        EXPECT_TRUE(reported.empty());
    }
}
