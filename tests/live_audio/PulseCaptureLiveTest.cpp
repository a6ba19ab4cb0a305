/*
 * Live tests that run the microphone and system-audio captures against a private PulseAudio
 * server, playing speech into its virtual sinks and checking the buffers and levels that arrive.
 * PulseLiveTest's SetUp starts the server and opens one connection, which every capture, engine
 * factory and default-source switch in a test then shares. Deliveries records buffers and levels
 * under Guarded locks and wakes the main queue on each buffer, so runUntil conditions are checked
 * again as audio arrives. CountingEngineFactory stamps each engine creation with the main queue's
 * clock, which lets the tests count restarts after a source change. The two tests outside the
 * fixture use no working server: one points at a missing socket, the other at SilentServer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

#include "LiveRoute.h"
#include "PrivatePulseServer.h"
#include "audio/MicrophoneCapture.h"
#include "audio/SystemAudioCapture.h"
#include "runtime/Guarded.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/pulse/PulseAudioEngine.h"
#include "linux/pulse/PulseAudioHardware.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace std::chrono_literals;
using ovara::testing::ChildProcess;
using ovara::testing::PrivatePulseServer;
using ovara::testing::speechFile;

namespace {

// Counts engine replacements, with the time of each.
class CountingEngineFactory final : public AudioEngineFactory {
public:
    // Wraps a real PulseAudioEngineFactory on the test's connection, with the queue serving only
    // as the clock for the timestamps.
    CountingEngineFactory(std::shared_ptr<pulse::PulseConnection> connection, MainQueue& queue)
        : real_(std::move(connection)), queue_(queue) {}
    std::unique_ptr<AudioEngine> makeEngine() override {
        // The time is stamped before delegating, so it marks when the capture asked for an engine
        // even if building it takes a while.
        made_.push_back(queue_.now());
        return real_.makeEngine();
    }
    const std::vector<TimePoint>& made() const { return made_; }

private:
    pulse::PulseAudioEngineFactory real_;
    MainQueue& queue_;
    std::vector<TimePoint> made_;
};

// What a capture delivered; every delivery wakes the test's main queue.
struct Deliveries {
    explicit Deliveries(MainQueue& queue) : queue(queue) {}
    void add(const PcmBufferPtr& buffer) {
        buffers.with([&](auto& list) { list.push_back(buffer); });
        // The empty task only wakes a runUntil loop waiting on the queue, so it re-evaluates
        // count() without polling.
        queue.post([] {});
    }
    void level(float l) {
        levels.with([&](auto& list) { list.push_back(l); });
    }
    std::size_t count() const { return buffers.with([](const auto& list) { return list.size(); }); }
    std::vector<PcmBufferPtr> all() const { return buffers.get(); }
    // Returns 0 while no level has arrived, so a condition such as maxLevel() > 0.05 stays false
    // until real audio is measured.
    float maxLevel() const {
        return levels.with([](const auto& list) {
            float m = 0;
            for (float l : list) m = std::max(m, l);
            return m;
        });
    }
    MainQueue& queue;
    Guarded<std::vector<PcmBufferPtr>> buffers;
    Guarded<std::vector<float>> levels;
};

// A system-audio capture on a test's server, delivering into `got`.
struct SystemTap {
    // hardware is declared before capture and so is built first and handed to it; destruction runs
    // in reverse, so the capture goes first.
    SystemTap(std::shared_ptr<pulse::PulseConnection> connection, MainQueue& main)
        : hardware(std::move(connection)), got(main), capture(hardware) {
        capture.onBuffer.set([this](PcmBufferPtr b) { got.add(b); });
        capture.onAmplitude.set([this](float l) { got.level(l); });
    }
    pulse::PulseAudioHardware hardware;
    Deliveries got;  // outlives the capture that feeds it
    SystemAudioCapture capture;
};

class PulseLiveTest : public ::testing::Test {
protected:
    // Asks the server to switch without waiting for its answer.
    bool setDefaultSource(const std::string& name) {
        // Holds the connection's lock for as long as the raw context is in use.
        auto held = connection->lock();
        pa_context* context = connection->readyContext();
        // A context that is not ready gives false without contacting the server; with no callback,
        // only the queuing of the request is known, not its result.
        pa_operation* op = context ? pa_context_set_default_source(context, name.c_str(), nullptr, nullptr) : nullptr;
        // The reference is dropped at once; the operation goes on without the test holding it.
        if (op) pa_operation_unref(op);
        return op != nullptr;
    }
    // The start is done in the background: wait for it, so what the test does
    // next meets a running stream. True when it started.
    bool startMicrophone(MicrophoneCapture& capture) {
        // An empty outer optional means the start has not finished, an empty inner one means it
        // succeeded, and an inner Error means it failed.
        Guarded<std::optional<std::optional<Error>>> outcome;
        capture.start([&](std::optional<Error> e) { outcome.set(e); });
        // If the 10 s run times out, done stays empty and false is returned without ADD_FAILURE;
        // the caller's ASSERT reports it.
        main.runUntil([&] { return outcome.get().has_value(); }, 10s);
        const auto done = outcome.get();
        if (done && *done) ADD_FAILURE() << "microphone did not start: " << (*done)->localizedDescription;
        return done && !*done;
    }

    void SetUp() override {
        // Guards the test before any server process is launched.
        OVARA_REQUIRE_LIVE_SERVICES();
        server = std::make_unique<PrivatePulseServer>();
        ASSERT_TRUE(server->running()) << "private PulseAudio server did not start";
        // A single connection, shared by everything the test builds on this server.
        connection = std::make_shared<pulse::PulseConnection>(server->server());
    }
    RealtimeMainQueue main;
    BackgroundExecutor background{2};
    std::unique_ptr<PrivatePulseServer> server;
    std::shared_ptr<pulse::PulseConnection> connection;
};

// A unix socket that takes connections and never says a word, like a hung
// sound server. The kernel completes connections to a listening socket.
class SilentServer {
public:
    SilentServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovara-silent-XXXXXX").string();
        // mkdtemp replaces the Xs in place; when it fails, dir_ stays empty.
        dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir_ + "/native";
        // snprintf cuts the path to the size of sun_path instead of writing past it.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // True only when socket, bind and listen all succeed; the backlog of 16 lets the kernel
        // complete that many connects although accept is never called.
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 16) == 0;
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
        std::error_code ignored;
        // The error_code overload keeps a failed or missing removal from throwing out of the
        // destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    bool listening() const { return listening_; }
    // The "unix:" prefix is PulseAudio's server-string form for a socket path.
    std::string server() const { return "unix:" + dir_ + "/native"; }

private:
    std::string dir_;
    int fd_ = -1;
    bool listening_ = false;
};

// What a live route reported through onError.
struct Reported {
    explicit Reported(ovara::testing::LiveRoute& route) {
        // Each onError call appends one Error under the Guarded lock; the silent-server test
        // expects exactly one per start.
        route.router.setOnError([this](const Error& e) { errors.with([&](auto& list) { list.push_back(e); }); });
    }
    std::vector<Error> all() const { return errors.get(); }
    Guarded<std::vector<Error>> errors;
};

}  // namespace

TEST_F(PulseLiveTest, SystemAudioCapturesSpeechPlayedIntoTheDefaultSink) {
    SystemTap tap(connection, main);
    // Binds the three members of the aggregate in declaration order.
    auto& [hardware, got, capture] = tap;

    capture.start();
    // The record stream appears in the server's source-outputs under its name as soon as start()
    // returns.
    EXPECT_NE(server->pactlOutput("list source-outputs").find("Ovara-SystemAudio"), std::string::npos);

    auto player = server->play("ovara_system", speechFile());
    // Both the count and a level above 0.05 are required, so silent buffers from before playback
    // cannot satisfy it.
    ASSERT_TRUE(main.runUntil([&] { return got.count() >= 8 && got.maxLevel() > 0.05f; }, 15s))
        << got.count() << " buffers, max level " << got.maxLevel();
    for (const auto& buffer : got.all()) {
        EXPECT_EQ(buffer->format().channelCount, 1u);
        EXPECT_TRUE(buffer->format().isStandard());
        EXPECT_EQ(buffer->frameLength(), pulse::PulseAudioHardware::kFramesPerCycle);
    }

    capture.stop();
    // Waits up to 3 s for the stream to leave the server's list after stop().
    const bool gone = main.runUntil(
        [&] {
            // The 20 ms task spaces out the pactl runs and gives runUntil something to wake on
            // between checks.
            main.postAfter(20ms, [] {});
            return server->pactlOutput("list source-outputs").find("Ovara-SystemAudio") == std::string::npos;
        },
        3s);
    EXPECT_TRUE(gone) << "the record stream outlived stop()";
}

TEST_F(PulseLiveTest, MicrophoneDelivers4096FrameBuffersFromTheDefaultSource) {
    pulse::PulseAudioEngineFactory engines(connection);
    Deliveries got(main);
    MicrophoneCapture capture(main, background, engines);
    capture.onBuffer.set([&](PcmBufferPtr b) { got.add(b); });
    capture.onAmplitude.set([&](float l) { got.level(l); });

    // The start has finished before playback, so the first buffers already carry speech.
    ASSERT_TRUE(startMicrophone(capture));
    auto player = server->play("ovara_mic", speechFile(1));
    ASSERT_TRUE(main.runUntil([&] { return got.count() >= 5 && got.maxLevel() > 0.05f; }, 15s))
        << got.count() << " buffers";
    for (const auto& buffer : got.all()) {
        EXPECT_EQ(buffer->frameLength(), 4096u);
        EXPECT_TRUE(buffer->format().isStandard());
        EXPECT_GT(buffer->format().sampleRate, 0);
    }
    capture.stop();
    // Counted right after stop(); a further 300 ms must add nothing.
    const auto after = got.count();
    main.runFor(300ms);
    EXPECT_EQ(got.count(), after) << "nothing after stop()";
}

TEST_F(PulseLiveTest, TwoDefaultSourceSwitchesCauseOneRestartHalfASecondAfterTheSecond) {
    // One engine is made at the start and one per restart, so made().size() - 1 counts restarts.
    CountingEngineFactory engines(connection, main);
    Deliveries got(main);  // outlives the capture that feeds it
    MicrophoneCapture capture(main, background, engines);
    capture.onBuffer.set([&](PcmBufferPtr b) { got.add(b); });
    ASSERT_TRUE(startMicrophone(capture));
    ASSERT_EQ(engines.made().size(), 1u);

    // Through our own connection: a pactl run can take longer than the
    // debounce on a loaded machine, which would split the burst in two.
    ASSERT_TRUE(setDefaultSource("ovara_mic2.monitor"));
    // Read right after the request is queued, so the server acts on it no earlier than this time.
    const TimePoint firstSwitch = main.now();
    main.runFor(100ms);
    ASSERT_TRUE(setDefaultSource("ovara_mic.monitor"));
    const TimePoint secondSwitch = main.now();
    // After the first restart, another 1.5 s passes so that a second restart would also be
    // counted.
    ASSERT_TRUE(main.runUntil([&] { return engines.made().size() >= 2; }, 3s)) << "no restart";
    main.runFor(1500ms);
    // The exact half second is checked on the virtual clock. Here the last
    // restart waits at least that long after the last switch, and the two
    // switches share one restart when they came within it: a busy machine
    // may space them further apart, and then each may have its own, never more.
    EXPECT_GE(toSeconds(engines.made().back() - secondSwitch), 0.45);
    const std::size_t restarts = engines.made().size() - 1;
    // Example: switches 100 ms apart fall within one debounce and must give exactly one restart;
    // had a busy machine spaced them 600 ms apart, one or two are allowed.
    if (secondSwitch - firstSwitch < 400ms) {
        EXPECT_EQ(restarts, 1u) << "exactly one restart";
    } else {
        EXPECT_GE(restarts, 1u);
        EXPECT_LE(restarts, 2u) << "one restart per switch at most";
    }

    // The rebuilt engine records again.
    const auto before = got.count();
    auto player = server->play("ovara_mic", speechFile());
    // More than two new buffers show that the rebuilt engine delivers.
    EXPECT_TRUE(main.runUntil([&] { return got.count() > before + 2; }, 10s));
}

TEST_F(PulseLiveTest, KilledServerDoesNotCrashAndCaptureResumesWhenItIsBack) {
    pulse::PulseAudioEngineFactory engines(connection);
    pulse::PulseAudioHardware hardware(connection);
    MicrophoneCapture mic(main, background, engines);
    SystemAudioCapture system(hardware);
    Deliveries micGot(main), systemGot(main);
    mic.onBuffer.set([&](PcmBufferPtr b) { micGot.add(b); });
    system.onBuffer.set([&](PcmBufferPtr b) { systemGot.add(b); });
    ASSERT_TRUE(startMicrophone(mic));
    system.start();
    {
        // These players live only inside this block, so they end together with the killed server.
        auto toMic = server->play("ovara_mic", speechFile());
        auto toSystem = server->play("ovara_system", speechFile(1));
        ASSERT_TRUE(main.runUntil([&] { return micGot.count() >= 2 && systemGot.count() >= 2; }, 15s));
        server->kill9();
    }
    main.runFor(1500ms);  // restarts fail and retry while the server is away

    ASSERT_TRUE(server->start());
    // Counted after the server is back, so only buffers from the resumed captures add to the
    // difference.
    const auto micBefore = micGot.count(), systemBefore = systemGot.count();
    auto toMic = server->play("ovara_mic", speechFile());
    auto toSystem = server->play("ovara_system", speechFile(1));
    EXPECT_TRUE(main.runUntil(
        [&] { return micGot.count() > micBefore + 2 && systemGot.count() > systemBefore + 2; }, 15s))
        << "mic " << micGot.count() - micBefore << ", system " << systemGot.count() - systemBefore;
    // Stopped explicitly: micGot and systemGot are declared after the captures and are destroyed
    // before them.
    mic.stop();
    system.stop();
}

TEST_F(PulseLiveTest, RemovedSourceRestartsTheMicrophoneOnTheNewDefault) {
    // Recording starts on ovara_mic2's monitor, so unloading that sink removes the very source in
    // use.
    ASSERT_TRUE(server->setDefault("source", "ovara_mic2.monitor"));
    CountingEngineFactory engines(connection, main);
    Deliveries got(main);
    MicrophoneCapture capture(main, background, engines);
    capture.onBuffer.set([&](PcmBufferPtr b) { got.add(b); });
    ASSERT_TRUE(startMicrophone(capture));

    // Unplug: unload the sink whose monitor is being recorded.
    const std::string modules = server->pactlOutput("list short modules");
    const auto line = modules.find("sink_name=ovara_mic2");
    ASSERT_NE(line, std::string::npos);
    // Example: for a line "23\tmodule-null-sink\tsink_name=ovara_mic2", index is the text between
    // the preceding newline and the first tab, "23"; if the line opens the output, rfind gives
    // npos, and npos + 1 wraps to 0.
    const auto lineStart = modules.rfind('\n', line);
    const std::string index = modules.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                             modules.find('\t', lineStart + 1) - (lineStart + 1));
    ASSERT_EQ(server->pactl({"unload-module", index}), 0);
    ASSERT_TRUE(server->setDefault("source", "ovara_mic.monitor"));

    // A second engine shows that the capture restarted once its source disappeared.
    ASSERT_TRUE(main.runUntil([&] { return engines.made().size() >= 2; }, 3s)) << "no restart";
    const auto before = got.count();
    auto player = server->play("ovara_mic", speechFile());
    EXPECT_TRUE(main.runUntil([&] { return got.count() > before + 2; }, 10s)) << "not recording the new default";
}

// A film's dialogue is in the centre channel of a 5.1 output.
TEST_F(PulseLiveTest, SystemAudioHearsTheCentreChannelOfASurroundOutput) {
    // A six-channel null sink with a 5.1 channel map.
    ASSERT_TRUE(server->addSink("ovara_surround", {"channels=6", "channel_map=front-left,front-right,front-center,lfe,"
                                                                 "rear-left,rear-right"}));
    ASSERT_EQ(server->pactl({"set-default-sink", "ovara_surround"}), 0);
    const std::string centreOnly = server->directory() + "/centre.wav";
    // sox's remix gives each of the six output channels its input channels: 0 leaves a channel
    // silent, and only the third, front-center, carries the speech.
    ChildProcess sox({"sox", speechFile(), "-c", "6", centreOnly, "remix", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(sox.wait(), 0) << "sox could not build the 5.1 file";

    SystemTap tap(connection, main);
    auto& [hardware, got, capture] = tap;
    capture.start();
    auto player = server->play("ovara_surround", centreOnly);
    // Only the level is checked: it rises above 0.05 only if the centre channel reaches the
    // capture's mono mix.
    EXPECT_TRUE(main.runUntil([&] { return got.maxLevel() > 0.05f; }, 15s))
        << got.count() << " buffers, max level " << got.maxLevel() << ": the dialogue did not reach the mix";
    capture.stop();
}

// Needs no server at all: a missing one must fail fast with the captures' errors.
TEST(PulseNoServer, StartsFailWithTheCaptureErrors) {
    RealtimeMainQueue main;
    BackgroundExecutor background{1};
    // No socket at this path, so the connection is refused.
    auto connection = std::make_shared<pulse::PulseConnection>("unix:/nonexistent/ovara/native");
    pulse::PulseAudioEngineFactory engines(connection);
    pulse::PulseAudioHardware hardware(connection);
    MicrophoneCapture mic(main, background, engines);
    SystemAudioCapture system(hardware);

    Guarded<std::optional<std::optional<Error>>> outcome;
    mic.start([&](std::optional<Error> e) { outcome.set(e); });
    ASSERT_TRUE(main.runUntil([&] { return outcome.get().has_value(); }, 10s));
    const auto micError = *outcome.get();
    ASSERT_TRUE(micError) << "microphone started without a server";
    EXPECT_EQ(micError->localizedDescription, "Cannot reach the sound server (Connection refused).");

    try {
        system.start();
        ADD_FAILURE() << "system audio started without a server";
    } catch (const ErrorException& e) {
        const std::string text = e.error().localizedDescription;
        // rfind(prefix, 0) == 0 holds only when the text begins with the prefix.
        EXPECT_EQ(text.rfind("Failed to create audio tap (error ", 0), 0u) << text;
        // The PulseAudio error number for a refused connection must appear in the message.
        EXPECT_NE(text.find("(error " + std::to_string(PA_ERR_CONNECTIONREFUSED) + ")"), std::string::npos) << text;
    }
    EXPECT_FALSE(system.isCapturing());
}

// A server that takes the connection and never answers must not freeze the
// main thread: the start returns, the main queue runs, and the error comes.
TEST(PulseSilentServer, MainQueueRunsWhileTheStartWaitsAndTheStartFailsClearly) {
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    // With both sources failing, the router reports this error rather than either capture's own.
    const Error noSource{"AudioRouter", AudioRouter::kNoSourceErrorCode, AudioRouter::kNoSourceErrorText};
    struct Case {
        AudioSource source;
        std::string reportedPrefix;
    };
    // The silent server accepts but never answers, so the system tap fails with PulseAudio's
    // timeout code, not a refusal.
    const std::vector<Case> cases = {
        {AudioSource::mic, "Cannot reach the sound server"},
        {AudioSource::system, "Failed to create audio tap (error " + std::to_string(PA_ERR_TIMEOUT) + ")"},
        {AudioSource::both, noSource.localizedDescription},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(audio_source::rawValue(c.source)));
        // Each case builds a fresh queue and route, so no state carries over between sources.
        RealtimeMainQueue main;
        ovara::testing::LiveRoute route(silent.server(), main);
        Reported reported(route);
        route.router.start(c.source, "en-US", {}, true);

        std::atomic<bool> markerRan{false};
        // The marker is posted after start() returned; it must run within 1 s and before any
        // error, which shows the start did not block the main thread.
        main.post([&] { markerRan = true; });
        ASSERT_TRUE(main.runUntil([&] { return markerRan.load(); }, 1s));
        EXPECT_TRUE(reported.all().empty()) << "the marker ran while the start was still waiting on the server";

        ASSERT_TRUE(main.runUntil([&] { return !reported.all().empty(); }, 15s)) << "the start never failed";
        const auto errors = reported.all();
        // A failed start reports exactly one error.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].localizedDescription.rfind(c.reportedPrefix, 0), 0u) << errors[0].localizedDescription;
        route.router.stop();
    }
}
