#include <gtest/gtest.h>

#include <vector>

#include "audio/MicrophoneCapture.h"
#include "fakes/FakeAudioEngine.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;
using namespace std::chrono_literals;
using ovara::fakes::FakeAudioEngineFactory;

namespace {

class MicrophoneCaptureTest : public ::testing::Test {
protected:
    VirtualMainQueue main;
    FakeAudioEngineFactory engines;
    MicrophoneCapture capture{main, engines};
    std::vector<PcmBufferPtr> buffers;
    std::vector<float> levels;

    void SetUp() override {
        capture.onBuffer.set([this](PcmBufferPtr b) { buffers.push_back(b); });
        capture.onAmplitude.set([this](float l) { levels.push_back(l); });
    }

    // Fires a configuration change the way an engine does, off the main queue.
    void configurationChange() {
        engines.postConfigurationChange();
        main.runUntilIdle();
    }
    // How many engines have been started with a tap installed.
    int runningEngines() const {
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
    capture.start();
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

TEST_F(MicrophoneCaptureTest, StartFailures) {
    struct Case {
        const char* name;
        std::function<void(FakeAudioEngineFactory&)> script;
        Error expected;
    };
    const std::vector<Case> cases = {
        {"no input", [](auto& f) { f.inputFormat.sampleRate = 0; },
         Error{"MicrophoneCaptureError", 0, "No audio input device available."}},
        {"tap refused",
         [](auto& f) { f.installTapThrows = AudioEngineException("com.ovara.TapRefused", "Format mismatch."); },
         Error{"com.ovara.TapRefused", 0, "Format mismatch."}},
        {"engine start", [](auto& f) { f.startThrows = Error{"PulseAudio", 6, "Connection refused"}; },
         Error{"PulseAudio", 6, "Connection refused"}},
    };
    for (const auto& c : cases) {
        VirtualMainQueue queue;
        FakeAudioEngineFactory factory;
        c.script(factory);
        MicrophoneCapture mic(queue, factory);
        try {
            mic.start();
            ADD_FAILURE() << c.name << ": start succeeded";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.error(), c.expected) << c.name;
        }
        EXPECT_TRUE(mic.shouldBeRunning()) << c.name << ": a later configuration change still restarts";
    }
}

TEST_F(MicrophoneCaptureTest, FailedStartRecoversOnTheNextConfigurationChange) {
    engines.inputFormat.sampleRate = 0;
    EXPECT_THROW(capture.start(), ErrorException);
    engines.inputFormat.sampleRate = 48000;  // device plugged in
    configurationChange();
    main.advance(500ms);
    EXPECT_EQ(runningEngines(), 1);
}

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

TEST_F(MicrophoneCaptureTest, RetryGivesUpAfterOneFailureAndIsSilent) {
    capture.start();
    engines.inputFormat.sampleRate = 0;
    configurationChange();
    main.advance(500ms);
    main.advance(1s);  // the one retry fails
    engines.inputFormat.sampleRate = 48000;
    main.advance(10s);
    EXPECT_EQ(runningEngines(), 0) << "nothing more until the next change";
    EXPECT_EQ(main.pendingCount(), 0u);
    configurationChange();
    main.advance(500ms);
    EXPECT_EQ(runningEngines(), 1);
}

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

TEST_F(MicrophoneCaptureTest, ChangeNotificationAfterTheCaptureIsGoneIsHarmless) {
    VirtualMainQueue queue;
    FakeAudioEngineFactory factory;
    {
        MicrophoneCapture mic(queue, factory);
        mic.start();
        factory.postConfigurationChange();  // queued, not yet run
    }
    queue.advance(2s);
    EXPECT_EQ(factory.enginesMade(), 1);
}

TEST_F(MicrophoneCaptureTest, TapRemovalFailureDuringStopIsIgnored) {
    capture.start();
    engines.removeTapThrows = AudioEngineException("com.ovara.RemoveFailed", "busy");
    EXPECT_NO_THROW(capture.stop());
    EXPECT_FALSE(engines.currentRecord().running);
}
