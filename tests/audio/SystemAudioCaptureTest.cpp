/*
 * Tests SystemAudioCapture against FakeAudioHardware, which counts the taps, aggregate devices and
 * I/O procs that are still live. The tests cover the device description built on start, mono
 * buffers and levels delivered through onBuffer and onAmplitude, and how stop interacts with a
 * delivery that is queued or already running. They also check that each failing setup step throws
 * its own error and releases everything it created, and that pooled buffers still held by a
 * consumer are not overwritten. The fixture gathers deliveries under a mutex; waitForDelivery is
 * called before the results are read.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

#include "audio/SystemAudioCapture.h"
#include "fakes/FakeAudioHardware.h"

using namespace ovara;
using ovara::fakes::FakeAudioHardware;
using Step = FakeAudioHardware::Step;

namespace {

class SystemAudioCaptureTest : public ::testing::Test {
protected:
    // Declared before capture, so the fake is constructed first and destroyed last, outliving the
    // capture that uses it.
    FakeAudioHardware hardware;
    SystemAudioCapture capture{hardware};
    std::mutex mutex;
    std::vector<PcmBufferPtr> buffers;
    std::vector<float> levels;

    void SetUp() override {
        // Both callbacks share one mutex, because they append to vectors that the test body also
        // reads.
        capture.onBuffer.set([this](PcmBufferPtr b) {
            std::lock_guard lock(mutex);
            buffers.push_back(b);
        });
        capture.onAmplitude.set([this](float l) {
            std::lock_guard lock(mutex);
            levels.push_back(l);
        });
    }
    // Checks that every resource the fake counts has been released and that the capture reports it
    // is idle.
    void expectNothingLeft() {
        EXPECT_EQ(hardware.liveTaps(), 0u);
        EXPECT_EQ(hardware.liveDevices(), 0u);
        EXPECT_EQ(hardware.liveIOProcs(), 0u);
        EXPECT_FALSE(capture.isCapturing());
    }
};

}  // namespace

TEST_F(SystemAudioCaptureTest, DescribesAPrivateAggregateDeviceOnTheTapAndDefaultOutput) {
    capture.start();
    capture.stop();
    capture.start();
    // The start, stop, start sequence creates two devices and two taps; the first of each is
    // inspected, and the pair is compared for fresh identifiers.
    auto devices = hardware.createdDevices();
    auto taps = hardware.createdTaps();
    ASSERT_EQ(devices.size(), 2u);
    const auto& d = devices[0];
    EXPECT_EQ(d.name, "Ovara-SystemAudio");
    EXPECT_EQ(d.master, FakeAudioHardware::kOutputUID);
    EXPECT_EQ(d.subdeviceUIDs, std::vector<std::string>{FakeAudioHardware::kOutputUID});
    EXPECT_TRUE(d.isPrivate);
    EXPECT_FALSE(d.stacked);
    EXPECT_TRUE(d.tapAutoStart);
    ASSERT_EQ(d.taps.size(), 1u);
    EXPECT_EQ(d.taps[0].uid, taps[0].uuid);
    EXPECT_TRUE(d.taps[0].drift);
    EXPECT_TRUE(taps[0].stereoGlobalMix);
    EXPECT_TRUE(taps[0].excludedProcesses.empty());
    EXPECT_EQ(taps[0].muteBehavior, 0);
    // 36 characters is the textual UUID form.
    EXPECT_EQ(d.uid.size(), 36u);
    EXPECT_NE(devices[0].uid, devices[1].uid) << "a new UID on every start";
    EXPECT_NE(taps[0].uuid, taps[1].uuid);
}

TEST_F(SystemAudioCaptureTest, DeliversMonoBuffersWithLevelsWhileCapturing) {
    capture.start();
    EXPECT_TRUE(capture.isCapturing());
    // Each cycle becomes one mono buffer: (0.2 + 0.4) / 2 = 0.3 for all 4096 frames.
    ASSERT_TRUE(hardware.cycleInterleaved(4096, {0.2f, 0.4f}));
    ASSERT_TRUE(hardware.cycleInterleaved(512, {-0.02f, -0.02f}));
    capture.waitForDelivery();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0]->format(), AudioFormat::monoFloat(48000));
    EXPECT_EQ(buffers[0]->frameLength(), 4096u);
    EXPECT_FLOAT_EQ(buffers[0]->channel(0)[4095], 0.3f);
    EXPECT_EQ(buffers[1]->frameLength(), 512u);
    ASSERT_EQ(levels.size(), 2u);
    // The test expects a level of 1.0 for the 0.3 cycle and 0.1 for the quieter -0.02 cycle.
    EXPECT_FLOAT_EQ(levels[0], 1.0f);
    EXPECT_NEAR(levels[1], 0.1f, 1e-6f);

    capture.stop();
    expectNothingLeft();
    // After stop, no I/O proc is live, so the fake cannot run a cycle.
    EXPECT_FALSE(hardware.cycleInterleaved(512, {0.5f, 0.5f}));
}

TEST_F(SystemAudioCaptureTest, CycleQueuedBeforeStopIsNotDelivered) {
    capture.start();
    // Hold the delivery queue so the cycle is produced but not yet delivered.
    std::mutex gate;
    // The test holds the gate, so the first delivery blocks inside onBuffer until it is unlocked.
    std::unique_lock held(gate);
    // This replaces the fixture's callback; the gate alone serializes access to buffers here.
    capture.onBuffer.set([&](PcmBufferPtr b) {
        std::lock_guard lock(gate);
        buffers.push_back(b);
    });
    ASSERT_TRUE(hardware.cycleInterleaved(256, {0.5f, 0.5f}));  // delivered, blocks in onBuffer
    ASSERT_TRUE(hardware.cycleInterleaved(256, {0.5f, 0.5f}));  // waits behind it
    // The first delivery may be running already; stop before releasing it.
    capture.stop();
    held.unlock();
    capture.waitForDelivery();
    // The second cycle was still queued when stop ran, so it must be dropped; only the delivery
    // already inside onBuffer may finish.
    EXPECT_LE(buffers.size(), 1u) << "at most the delivery that had begun";
}

TEST_F(SystemAudioCaptureTest, FailingStepsGiveTheirErrorAndLeaveNothingBehind) {
    struct Case {
        Step step;
        AudioStatus status;
        std::string text;
    };
    // Both defaultOutput and deviceUID failures map to the same message, and only some messages
    // include the status code.
    const std::vector<Case> cases = {
        {Step::createTap, -1,
         "Failed to create audio tap (error -1). Check that the sound server is running and that Ovara may record "
         "from the output's monitor."},
        {Step::defaultOutput, 2003332927, "No audio output device available."},
        {Step::deviceUID, 1, "No audio output device available."},
        {Step::createAggregate, 1852797029, "Failed to create aggregate audio device (error 1852797029)."},
        {Step::tapFormat, 560947818, "Failed to read audio tap format."},
        {Step::createIOProc, -66, "Failed to create audio I/O proc (error -66)."},
        {Step::startDevice, 6, "Failed to start audio capture (error 6)."},
    };
    for (const auto& c : cases) {
        // A fresh fake and capture for each case, so one case's failure cannot affect the next.
        FakeAudioHardware failing;
        failing.failAt(c.step, c.status);
        SystemAudioCapture system(failing);
        try {
            system.start();
            ADD_FAILURE() << c.text << ": start succeeded";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.error().domain, "SystemAudioCaptureError");
            EXPECT_EQ(e.error().localizedDescription, c.text);
        }
        EXPECT_EQ(failing.liveTaps(), 0u) << c.text;
        EXPECT_EQ(failing.liveDevices(), 0u) << c.text;
        EXPECT_EQ(failing.liveIOProcs(), 0u) << c.text;
        EXPECT_FALSE(system.isCapturing());
        // Calling stop after a failed start must not throw.
        EXPECT_NO_THROW(system.stop());
    }
}

TEST_F(SystemAudioCaptureTest, UnusableTapFormatIsAFormatError) {
    std::vector<StreamDescription> formats;
    auto zeroRate = FakeAudioHardware::interleavedFloat(2, 0);
    auto integers = FakeAudioHardware::interleavedFloat(2);
    integers.isFloat = false;
    integers.bitsPerChannel = 16;
    auto noChannels = FakeAudioHardware::interleavedFloat(0);
    // A zero sample rate, 16-bit integer samples and zero channels are all rejected with the same
    // format error. The shared fixture capture must be ready to start again after each failure.
    for (const auto& format : {zeroRate, integers, noChannels}) {
        hardware.setTapFormat(format);
        try {
            capture.start();
            ADD_FAILURE() << "start succeeded";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.error().localizedDescription, "Failed to read audio tap format.");
        }
        expectNothingLeft();
    }
}

// The start waits on the audio server; a stop from the main thread meanwhile
// must neither wait for it nor be lost.
TEST_F(SystemAudioCaptureTest, StopDuringAStartReturnsAtOnceAndTheStartUndoesItself) {
    for (const Step step : {Step::createAggregate, Step::startDevice}) {
        // The fake runs stop from inside the given step, as if a stop from the main thread arrived
        // while start waits on the server.
        hardware.duringStep(step, [this] { capture.stop(); });
        EXPECT_NO_THROW(capture.start());
        expectNothingLeft();
        // The start has undone itself, so no cycle can run and nothing is delivered.
        EXPECT_FALSE(hardware.cycleInterleaved(256, {0.5f, 0.5f}));
        capture.waitForDelivery();
        EXPECT_TRUE(buffers.empty());
    }
    capture.start();
    // Stops made during earlier starts do not carry over to this one.
    EXPECT_TRUE(capture.isCapturing()) << "the next start is not affected";
}

TEST_F(SystemAudioCaptureTest, StartWhileCapturingLeavesOneDevice) {
    capture.start();
    capture.start();
    // Starting again while capturing must not leave a second device or tap live.
    EXPECT_EQ(hardware.liveDevices(), 1u);
    EXPECT_EQ(hardware.liveTaps(), 1u);
    capture.stop();
    expectNothingLeft();
}

TEST_F(SystemAudioCaptureTest, PooledBuffersAreNotOverwrittenWhileTheRecognizerHoldsThem) {
    capture.start();
    // All twenty buffers stay referenced in `buffers`, so none may be reused; each must still hold
    // its own cycle's value.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(hardware.cycleInterleaved(4096, {float(i) / 100, float(i) / 100}));
    capture.waitForDelivery();
    ASSERT_EQ(buffers.size(), 20u);
    std::set<const PcmBuffer*> distinct;
    for (int i = 0; i < 20; ++i) {
        EXPECT_FLOAT_EQ(buffers[i]->channel(0)[0], float(i) / 100) << i;
        distinct.insert(buffers[i].get());
    }
    EXPECT_EQ(distinct.size(), 20u);

    // Consumers that let go at once: the ring is reused and every delivery still
    // carries its own cycle's samples.
    buffers.clear();
    std::vector<float> firstSamples;
    std::set<const PcmBuffer*> addresses;
    // This callback keeps no reference, so each buffer can return to the pool once its delivery
    // ends.
    capture.onBuffer.set([&](PcmBufferPtr b) {
        firstSamples.push_back(b->channel(0)[0]);
        addresses.insert(b.get());
    });
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(hardware.cycleInterleaved(4096, {float(i), float(i)}));
        // Waiting after every fourth cycle limits how many buffers are in flight at once.
        if (i % 4 == 3) capture.waitForDelivery();
    }
    capture.waitForDelivery();
    ASSERT_EQ(firstSamples.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(firstSamples[i], float(i));
    // With buffers released and reused, 64 cycles need at most 16 distinct buffers.
    EXPECT_LE(addresses.size(), 16u) << "pooled buffers are reused";
}
