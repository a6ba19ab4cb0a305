#include <gtest/gtest.h>

#include <atomic>

#include "PrivatePulseServer.h"
#include "audio/AudioRouter.h"
#include "platform/RealtimeMainQueue.h"
#include "platform/linux/PulseAudioEngine.h"
#include "platform/linux/PulseAudioHardware.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace std::chrono_literals;

namespace {

class CountingRecognizer final : public SpeechRecognizerProtocol {
public:
    void start(const std::string&, const std::vector<std::string>&, bool) override {}
    void appendBuffer(PcmBufferPtr buffer) override { frames += buffer->frameLength(); }
    void stop() override {}
    std::atomic<long> frames{0};
};

}  // namespace

// The real PulseAudio threads deliver while the main thread starts and stops
// the route 200 times; run under ThreadSanitizer.
TEST(PulseRouterThreaded, TwoHundredStartStopCyclesWhileSpeechPlays) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ovara::testing::PrivatePulseServer server;
    ASSERT_TRUE(server.running());
    RealtimeMainQueue main;
    BackgroundExecutor background(2);
    EnglishLocalizer localizer;
    auto connection = std::make_shared<pulse::PulseConnection>(server.server());
    pulse::PulseAudioEngineFactory engines(connection);
    pulse::PulseAudioHardware hardware(connection);
    auto recognizer = std::make_unique<CountingRecognizer>();
    auto* counter = recognizer.get();
    AudioRouter router(main, background, localizer, engines, hardware, std::move(recognizer));
    std::atomic<long> levels{0};
    router.onAmplitude.set([&](float) { ++levels; });
    auto toMic = server.play("ovara_mic", ovara::testing::speechFile());
    auto toSystem = server.play("ovara_system", ovara::testing::speechFile(1));

    const AudioSource sources[] = {AudioSource::both, AudioSource::system, AudioSource::mic};
    for (int cycle = 0; cycle < 200; ++cycle) {
        router.setOnError([](const Error&) {});
        router.start(sources[cycle % 3], "en-US", {}, true);
        if (cycle % 2) router.waitForSystemAudioStart();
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
    router.waitForSystemAudioStart();
    router.stop();
    EXPECT_GT(counter->frames.load(), 0);
    EXPECT_GT(levels.load(), 0);
    // Every stream was closed again.
    const bool clean = main.runUntil(
        [&] {
            main.postAfter(20ms, [] {});
            return server.pactlOutput("list source-outputs").find("Ovara-") == std::string::npos;
        },
        3s);
    EXPECT_TRUE(clean) << server.pactlOutput("list source-outputs short");
}
