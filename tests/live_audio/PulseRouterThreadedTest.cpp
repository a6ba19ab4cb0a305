/*
 * Stress-tests a live route on a private PulseAudio server: while speech plays into both virtual
 * sinks, the main thread starts and stops the router 200 times, rotating through the sources.
 * Afterwards audio frames and levels must have got through, and no record stream whose name
 * contains "Ovara-" may remain on the server.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "PrivatePulseServer.h"
#include "LiveRoute.h"
#include "runtime/RealtimeMainQueue.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace std::chrono_literals;


// The real PulseAudio threads deliver while the main thread starts and stops
// the route 200 times; run under ThreadSanitizer.
TEST(PulseRouterThreaded, TwoHundredStartStopCyclesWhileSpeechPlays) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ovara::testing::PrivatePulseServer server;
    ASSERT_TRUE(server.running());
    RealtimeMainQueue main;
    ovara::testing::LiveRoute route(server.server(), main);
    auto& router = route.router;
    auto* counter = route.counter;
    auto toMic = server.play("ovara_mic", ovara::testing::speechFile());
    auto toSystem = server.play("ovara_system", ovara::testing::speechFile(1));

    const AudioSource sources[] = {AudioSource::both, AudioSource::system, AudioSource::mic};
    for (int cycle = 0; cycle < 200; ++cycle) {
        // Errors from any cycle are ignored.
        router.setOnError([](const Error&) {});
        // cycle % 3 rotates through both, system and mic.
        router.start(sources[cycle % 3], "en-US", {}, true);
        // Odd cycles wait for the system-audio start before stopping, even ones stop while it may
        // still be pending, so both orders are covered.
        if (cycle % 2) router.waitForSystemAudioStart();
        // Every 20th cycle, ten in all, waits up to 3 s for the frame counter to advance.
        if (cycle % 20 == 0) {
            const auto before = counter->frames.load();
            // Now and then let audio through before the next stop.
            main.runUntil(
                [&] {
                    main.postAfter(5ms, [] {});
                    return counter->frames.load() > before;
                },
                3s);
        } else {
            main.runFor(1ms);
        }
        router.stop();
    }
    // Lets any pending system-audio start finish before the final stop.
    router.waitForSystemAudioStart();
    router.stop();
    EXPECT_GT(counter->frames.load(), 0);
    EXPECT_GT(route.levels.load(), 0);
    // Every stream was closed again.
    const bool clean = main.runUntil(
        [&] {
            main.postAfter(20ms, [] {});
            return server.pactlOutput("list source-outputs").find("Ovara-") == std::string::npos;
        },
        3s);
    EXPECT_TRUE(clean) << server.pactlOutput("list source-outputs short");
}
