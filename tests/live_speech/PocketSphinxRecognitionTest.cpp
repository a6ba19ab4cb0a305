#include <gtest/gtest.h>

#include <thread>

#include "SpeechAudio.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/pocketsphinx/PocketSphinxRecognition.h"
#include "speech/SpeechRecognizerWrapper.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace ovara::testing;

namespace {

TEST(PocketSphinxClassicLive, GoForwardBecomesInterimAndFinalTextOnTheMainQueue) {
    OVARA_REQUIRE_LIVE_SERVICES();
    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxEngine engine;
    pocketsphinx::PocketSphinxRecognitionServices services(engine);
    SpeechRecognizerWrapper wrapper(queue, services);
    std::vector<std::string> interims, finals;
    std::vector<Error> errors;
    wrapper.onTranscript.set([&](const std::string& t) {
        EXPECT_TRUE(queue.isMainThread());
        interims.push_back(t);
    });
    wrapper.onFinalTranscript.set([&](const std::string& t) {
        EXPECT_TRUE(queue.isMainThread());
        finals.push_back(t);
    });
    wrapper.onError.set([&](const Error& e) { errors.push_back(e); });

    auto buffers = captureBuffers(readRaw16k(kSpeechTestData + "/goforward.raw"), 48000);
    ASSERT_GT(buffers.size(), 20u);
    wrapper.start("en-US", {"forward"}, true);
    std::thread capture([&] {
        for (auto& b : buffers) wrapper.appendBuffer(b);
    });
    capture.join();
    EXPECT_TRUE(queue.runUntil([&] { return !finals.empty(); }, std::chrono::seconds(30)));
    wrapper.stop();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(lowercase(finals[0]), "go forward ten meters");
    EXPECT_FALSE(interims.empty());
    EXPECT_TRUE(errors.empty());
}

TEST(PocketSphinxClassicLive, LocaleWithoutModelHasNoRecognizer) {
    OVARA_REQUIRE_LIVE_SERVICES();
    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxEngine engine;
    pocketsphinx::PocketSphinxRecognitionServices services(engine);
    SpeechRecognizerWrapper wrapper(queue, services);
    try {
        wrapper.start("fr-FR", {}, true);
        FAIL() << "French has no model";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.error().localizedDescription, "Speech recognizer is not available for this locale.");
    }
    EXPECT_NE(services.recognizer("en-GB"), nullptr);
}

}  // namespace
