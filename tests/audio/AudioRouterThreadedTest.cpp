/*
 * Stresses the router and the system capture with real threads: capture threads keep delivering
 * while the main thread starts and stops sessions. The checks are that microphone delivery, system
 * cycles and levels each happened at least once, and that no device or tap outlives the last stop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/AudioRouter.h"
#include "fakes/FakeAudioEngine.h"
#include "fakes/FakeAudioHardware.h"
#include "fakes/FakeAudioRecognizer.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;
using ovara::fakes::FakeAudioEngineFactory;
using ovara::fakes::FakeAudioHardware;
using ovara::fakes::FakeAudioRecognizer;

// Buffers keep arriving on both capture threads while the main thread starts
// and stops the route; run under ThreadSanitizer.
TEST(AudioRouterThreaded, TwoHundredStartStopCyclesWhileBuffersAreDelivered) {
    VirtualMainQueue main;
    BackgroundExecutor background(2);
    EnglishLocalizer localizer;
    FakeAudioEngineFactory engines;
    FakeAudioHardware hardware;
    auto fake = std::make_unique<FakeAudioRecognizer>();
    // Atomic because the capture threads and the main thread touch these counters concurrently.
    std::atomic<int> levels{0};
    std::atomic<bool> done{false};
    std::atomic<int> micDelivered{0}, systemCycles{0};
    {
        AudioRouter router(main, background, localizer, engines, hardware, std::move(fake));
        router.onAmplitude.set([&](float) { ++levels; });

        std::thread microphone([&] {
            // deliver's result is added to the count, so only buffers the engine accepted are
            // counted.
            auto buffer = FakeAudioEngineFactory::constantBuffer(4096, 0.05f);
            while (!done) micDelivered += engines.deliver(buffer);
        });
        // The left channel alternates 0.2 and 0.0 from cycle to cycle while the right channel
        // stays at 0.1.
        std::thread system([&] {
            int i = 0;
            while (!done) systemCycles += hardware.cycleInterleaved(1024, {(i++ % 2) ? 0.2f : 0.0f, 0.1f});
        });

        // Rotates through the three sources so that each kind of start meets both waited and
        // racing stops.
        const AudioSource sources[] = {AudioSource::both, AudioSource::mic, AudioSource::system};
        for (int cycle = 0; cycle < 200; ++cycle) {
            // A fresh handler each cycle, since stop clears the recognizer's error callback.
            router.setOnError([](const Error&) {});
            router.start(sources[cycle % 3], "en-US", {}, true);
            // Odd cycles wait for the background start to finish; even cycles stop while it may
            // still be running.
            if (cycle % 2) router.waitForSystemAudioStart();  // every other stop races the background start
            main.runUntilIdle();
            router.stop();
            main.runUntilIdle();
        }
        // On a loaded machine a capture thread may not run while any of those
        // routes was up; one last route stays up until both have delivered.
        router.waitForSystemAudioStart();
        router.start(AudioSource::both, "en-US", {}, true);
        router.waitForSystemAudioStart();
        // Keeps the last both-sources route up for at most 20 s, draining the main queue so posted
        // levels arrive, until each counter is nonzero.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((micDelivered == 0 || systemCycles == 0 || levels == 0) &&
               std::chrono::steady_clock::now() < deadline) {
            main.runUntilIdle();
            std::this_thread::yield();
        }
        router.stop();
        main.runUntilIdle();
        // Set only after the final stop; both threads are joined before the router leaves scope.
        done = true;
        microphone.join();
        system.join();
    }
    EXPECT_GT(micDelivered.load(), 0);
    EXPECT_GT(systemCycles.load(), 0);
    EXPECT_GT(levels.load(), 0);
    EXPECT_EQ(hardware.liveDevices(), 0u) << "a start that lost the race to stop was undone";
    EXPECT_EQ(hardware.liveTaps(), 0u);
}

// Runs start on a new thread 200 times while the main thread stops, with hardware cycles running
// throughout. onBuffer counts only buffers that have frames.
TEST(SystemAudioCaptureThreaded, StopFromAnotherThreadWhileCyclesRun) {
    FakeAudioHardware hardware;
    SystemAudioCapture capture(hardware);
    std::atomic<int> delivered{0};
    capture.onBuffer.set([&](PcmBufferPtr b) { delivered += b->frameLength() > 0; });
    std::atomic<bool> done{false};
    std::thread cycles([&] {
        while (!done) hardware.cycleInterleaved(512, {0.1f, 0.3f});
    });
    for (int i = 0; i < 200; ++i) {
        std::thread starter([&] { capture.start(); });
        starter.join();
        capture.stop();
    }
    done = true;
    cycles.join();
    // Runs after the cycle thread has been joined, waiting for any delivery still in flight before
    // checking that no device remains.
    capture.waitForDelivery();
    EXPECT_EQ(hardware.liveDevices(), 0u);
    EXPECT_FALSE(capture.isCapturing());
}
