/*
 * Tests the microphone capture's life cycle on a fake engine factory and a virtual main queue.
 * Engine work goes through the background executor, and start outcomes, failures and restarts come
 * back through the main queue. A configuration change schedules a restart 500 ms after the last
 * change in a burst. A failed restart is retried once 1 s later; if the retry also fails,
 * onFailure is called and nothing more happens until the next change. Stop cancels both pending
 * restarts and pending retries.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HeldExecutor.h"
#include "audio/MicrophoneCapture.h"
#include "fakes/FakeAudioEngine.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;
using namespace std::chrono_literals;
using ovara::fakes::FakeAudioEngineFactory;
using ovara::testing::HeldExecutor;

namespace {

// What a start gives when the fake engine's input sample rate is 0.
const Error kNoInput{"MicrophoneCaptureError", 0, "No audio input device available."};

// Engine work runs inline unless a test holds it; outcomes still wait for the main queue.
class MicrophoneCaptureTest : public ::testing::Test {
protected:
    VirtualMainQueue main;
    InlineExecutor background;
    FakeAudioEngineFactory engines;
    // Declared after main, background and engines, so those members already exist when it is
    // constructed.
    MicrophoneCapture capture{main, background, engines};
    std::vector<PcmBufferPtr> buffers;
    std::vector<float> levels;
    std::vector<Error> failures;

    void SetUp() override {
        capture.onBuffer.set([this](PcmBufferPtr b) { buffers.push_back(b); });
        capture.onAmplitude.set([this](float l) { levels.push_back(l); });
        capture.onFailure.set([this](const Error& e) { failures.push_back(e); });
    }

    // Fires a configuration change the way an engine does, off the main queue.
    void configurationChange() {
        // The main queue is run only until idle, which does not cover the 500 ms restart delay;
        // tests advance time for the restart itself.
        engines.postConfigurationChange();
        main.runUntilIdle();
    }
    // How many engines have been started with a tap installed.
    int runningEngines() const {
        // Records of replaced engines stay in the factory, so an engine counts only while it is
        // running and has its tap.
        int n = 0;
        for (int i = 0; i < engines.enginesMade(); ++i) {
            auto r = engines.record(i);
            n += r.running && r.tapInstalled;
        }
        return n;
    }
};

}  // namespace

TEST_F(MicrophoneCaptureTest, StartInstallsOne4096FrameTapAndDeliversBuffersWithLevels) {
    std::vector<std::optional<Error>> outcomes;
    capture.start([&](std::optional<Error> e) { outcomes.push_back(e); });
    main.runUntilIdle();
    EXPECT_EQ(outcomes, std::vector<std::optional<Error>>{std::nullopt});
    auto record = engines.currentRecord();
    EXPECT_TRUE(record.running);
    EXPECT_EQ(record.installTapCount, 1);
    EXPECT_EQ(record.tapBufferSize, 4096u);
    EXPECT_EQ(record.prepareCount, 1);

    auto buffer = FakeAudioEngineFactory::constantBuffer(4096, -0.1f);
    ASSERT_TRUE(engines.deliver(buffer));
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0], buffer);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(levels[0], 0.5f, 1e-5f);

    capture.stop();
    EXPECT_FALSE(engines.deliver(buffer));
    EXPECT_FALSE(engines.currentRecord().tapInstalled);
    EXPECT_TRUE(capture.onBuffer) << "callbacks stay installed; the router clears them";
}

// A second start on the same engine reinstalls the tap and resets again, but it subscribes to
// changes only once, so a single change still makes one new engine.
TEST_F(MicrophoneCaptureTest, StartOnRunningCaptureReplacesTheTapWithoutASecondSubscription) {
    capture.start();
    capture.start();
    auto record = engines.currentRecord();
    EXPECT_EQ(engines.enginesMade(), 1);
    EXPECT_EQ(record.installTapCount, 2);
    EXPECT_TRUE(record.tapInstalled);
    EXPECT_GE(record.resetCount, 2);
    EXPECT_TRUE(record.subscribed);

    // Still exactly one restart per change.
    configurationChange();
    main.advance(500ms);
    EXPECT_EQ(engines.enginesMade(), 2);
}

// Each script breaks one step: a 0 sample rate, an unreachable server when asking for the input
// format, a tap refused with an engine exception (mapped to code 0), or an engine start error. The
// outcome waits for the main queue, and the capture still counts as meant to run.
TEST_F(MicrophoneCaptureTest, StartFailuresArriveOnTheMainQueue) {
    struct Case {
        const char* name;
        std::function<void(FakeAudioEngineFactory&)> script;
        Error expected;
    };
    const Error unreachable{"PulseAudio", 6, "Cannot reach the sound server (Connection refused)."};
    const std::vector<Case> cases = {
        {"no input", [](auto& f) { f.inputFormat.sampleRate = 0; }, kNoInput},
        {"no server", [&](auto& f) { f.inputFormatThrows = unreachable; }, unreachable},
        {"tap refused",
         [](auto& f) { f.installTapThrows = AudioEngineException("com.ovara.TapRefused", "Format mismatch."); },
         Error{"com.ovara.TapRefused", 0, "Format mismatch."}},
        {"engine start", [&](auto& f) { f.startThrows = unreachable; }, unreachable},
    };
    for (const auto& c : cases) {
        VirtualMainQueue queue;
        FakeAudioEngineFactory factory;
        c.script(factory);
        MicrophoneCapture mic(queue, background, factory);
        std::vector<std::optional<Error>> outcomes;
        mic.start([&](std::optional<Error> e) { outcomes.push_back(e); });
        EXPECT_TRUE(outcomes.empty()) << c.name << ": reported through the main queue, not from the start";
        queue.runUntilIdle();
        EXPECT_EQ(outcomes, std::vector<std::optional<Error>>{c.expected}) << c.name;
        EXPECT_TRUE(mic.shouldBeRunning()) << c.name << ": a later configuration change still restarts";
    }
}

// The engine may wait on the audio server, so its work is elsewhere; what the
// main thread asked last is what holds once that work has run.
TEST_F(MicrophoneCaptureTest, StartReturnsBeforeTheEngineRunsAndAStopOvertakesIt) {
    // With held work, start returns before the engine is touched, and a stop that comes first
    // cancels both the start and its outcome. After a real start, a buffer the engine hands over
    // between stop and its background tear-down is not delivered.
    HeldExecutor held;
    FakeAudioEngineFactory factory;
    MicrophoneCapture mic(main, held, factory);
    std::vector<PcmBufferPtr> got;
    mic.onBuffer.set([&](PcmBufferPtr b) { got.push_back(b); });
    int outcomes = 0;

    mic.start([&](std::optional<Error>) { ++outcomes; });
    EXPECT_EQ(factory.currentRecord().startCount, 0) << "nothing waited on the engine";
    mic.stop();
    held.runAll();
    main.runUntilIdle();
    EXPECT_EQ(factory.currentRecord().startCount, 0) << "the overtaken start did not run";
    EXPECT_EQ(outcomes, 0) << "its outcome is dropped";

    // Running, then stopped: buffers the engine hands over before its
    // background tear-down are not delivered.
    mic.start();
    held.runAll();
    ASSERT_TRUE(factory.deliver(FakeAudioEngineFactory::constantBuffer(4096, 0.1f)));
    EXPECT_EQ(got.size(), 1u);
    mic.stop();
    EXPECT_TRUE(factory.deliver(FakeAudioEngineFactory::constantBuffer(4096, 0.1f))) << "engine not yet stopped";
    EXPECT_EQ(got.size(), 1u);
    held.runAll();
    EXPECT_FALSE(factory.currentRecord().running);
}

// With the device back, the next change restarts after 500 ms, and one engine runs with its tap.
TEST_F(MicrophoneCaptureTest, FailedStartRecoversOnTheNextConfigurationChange) {
    engines.inputFormat.sampleRate = 0;
    capture.start();
    main.runUntilIdle();
    engines.inputFormat.sampleRate = 48000;  // device plugged in
    configurationChange();
    main.advance(500ms);
    EXPECT_EQ(runningEngines(), 1);
}

// Changes at 0 and 300 ms: there is no restart at 799 ms, and a new engine appears at 800 ms, 500
// ms after the second change. The old engine loses its tap and subscription, and no further engine
// appears in the next 5 s.
TEST_F(MicrophoneCaptureTest, BurstOfChangesRestartsOnceHalfASecondAfterTheLast) {
    capture.start();
    configurationChange();
    main.advance(300ms);
    configurationChange();
    main.advance(499ms);
    EXPECT_EQ(engines.enginesMade(), 1) << "the first change's restart was replaced";
    main.advance(1ms);
    ASSERT_EQ(engines.enginesMade(), 2);
    EXPECT_FALSE(engines.record(0).tapInstalled);
    EXPECT_FALSE(engines.record(0).subscribed);
    EXPECT_TRUE(engines.currentRecord().subscribed);
    EXPECT_EQ(runningEngines(), 1);
    main.advance(5s);
    EXPECT_EQ(engines.enginesMade(), 2);

    // The new engine's buffers reach the same callbacks.
    EXPECT_TRUE(engines.deliver(FakeAudioEngineFactory::constantBuffer(4096, 0.0f)));
    EXPECT_EQ(buffers.size(), 1u);
}

// Stop cancels the restart already scheduled and keeps later changes from scheduling another,
// leaving nothing pending on the queue.
TEST_F(MicrophoneCaptureTest, StopCancelsAPendingRestartAndLaterChangesAreIgnored) {
    capture.start();
    configurationChange();
    capture.stop();
    main.advance(2s);
    EXPECT_EQ(engines.enginesMade(), 1);

    configurationChange();
    main.advance(2s);
    EXPECT_EQ(engines.enginesMade(), 1);
    EXPECT_EQ(main.pendingCount(), 0u);
}

// The restart at 500 ms makes a second engine that fails to start. The retry at 1500 ms succeeds
// on that same engine once the rate is back.
TEST_F(MicrophoneCaptureTest, FailedRestartRetriesExactlyOnceASecondLater) {
    capture.start();
    engines.inputFormat.sampleRate = 0;  // device gone
    configurationChange();
    main.advance(500ms);
    EXPECT_EQ(engines.enginesMade(), 2);
    EXPECT_EQ(runningEngines(), 0);

    engines.inputFormat.sampleRate = 44100;  // back before the retry
    main.advance(999ms);
    EXPECT_EQ(runningEngines(), 0);
    main.advance(1ms);
    EXPECT_EQ(runningEngines(), 1);
    EXPECT_EQ(engines.enginesMade(), 2) << "the retry reuses the restart's engine";
}

// The restart and its one retry both fail; only then is kNoInput reported, and only once. No timer
// is left, and the next change restarts without another failure.
TEST_F(MicrophoneCaptureTest, RetryGivesUpAfterOneFailureAndReportsIt) {
    capture.start();
    engines.inputFormat.sampleRate = 0;
    configurationChange();
    main.advance(500ms);
    EXPECT_TRUE(failures.empty()) << "the first failure is retried";
    main.advance(1s);  // the one retry fails
    EXPECT_EQ(failures, std::vector<Error>{kNoInput}) << "a microphone that went away is told";
    engines.inputFormat.sampleRate = 48000;
    main.advance(10s);
    EXPECT_EQ(runningEngines(), 0) << "nothing more until the next change";
    EXPECT_EQ(main.pendingCount(), 0u);
    configurationChange();
    main.advance(500ms);
    EXPECT_EQ(runningEngines(), 1);
    EXPECT_EQ(failures.size(), 1u);
}

// Timeline: the first change's restart goes to the background at 500 ms, a second change arrives
// at that moment, and the restart then fails. Its retry, due at 1500 ms, is dropped. The second
// change restarts at 1000 ms with a third engine, which gets one tap and stays the newest engine.
TEST_F(MicrophoneCaptureTest, AChangeDuringAFailingRestartSupersedesItsRetry) {
    HeldExecutor held;
    FakeAudioEngineFactory factory;
    MicrophoneCapture mic(main, held, factory);
    std::vector<Error> lost;
    mic.onFailure.set([&](const Error& e) { lost.push_back(e); });
    mic.start();
    held.runAll();
    factory.inputFormat.sampleRate = 0;
    factory.postConfigurationChange();
    main.advance(500ms);  // the restart is handed to the background
    factory.postConfigurationChange();
    main.runUntilIdle();
    held.runAll();  // and fails
    factory.inputFormat.sampleRate = 48000;
    main.advance(499ms);
    EXPECT_EQ(factory.enginesMade(), 2) << "the failed restart's retry was dropped";
    main.advance(1ms);
    held.runAll();
    EXPECT_EQ(factory.enginesMade(), 3) << "the newer change restarts on time";
    EXPECT_TRUE(factory.currentRecord().running);
    main.advance(5s);
    held.runAll();
    EXPECT_EQ(factory.enginesMade(), 3);
    EXPECT_EQ(factory.currentRecord().installTapCount, 1) << "no stale retry on the new engine";
    EXPECT_TRUE(lost.empty());
}

// A retry scheduled before stop does nothing, even though the device is back.
TEST_F(MicrophoneCaptureTest, RetryDoesNothingOnceStopped) {
    capture.start();
    engines.inputFormat.sampleRate = 0;
    configurationChange();
    main.advance(500ms);
    capture.stop();
    engines.inputFormat.sampleRate = 48000;
    main.advance(2s);
    EXPECT_EQ(runningEngines(), 0);
}

// The capture is destroyed while a change notification is still queued; running the queue later
// makes no new engine.
TEST_F(MicrophoneCaptureTest, ChangeNotificationAfterTheCaptureIsGoneIsHarmless) {
    VirtualMainQueue queue;
    FakeAudioEngineFactory factory;
    {
        MicrophoneCapture mic(queue, background, factory);
        mic.start();
        factory.postConfigurationChange();  // queued, not yet run
    }
    queue.advance(2s);
    EXPECT_EQ(factory.enginesMade(), 1);
}

// An exception from removing the tap does not escape stop, and the engine still ends up stopped.
TEST_F(MicrophoneCaptureTest, TapRemovalFailureDuringStopIsLoggedAndIgnored) {
    capture.start();
    engines.removeTapThrows = AudioEngineException("com.ovara.RemoveFailed", "busy");
    EXPECT_NO_THROW(capture.stop());
    EXPECT_FALSE(engines.currentRecord().running);
}
