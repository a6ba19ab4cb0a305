/*
 * Runs the classic SpeechRecognizerWrapper live over PocketSphinx recognition services. Each test
 * builds a realtime main queue, an engine, the services and a wrapper, then records transcripts.
 * Audio is appended from a capture thread, and results are collected only while runUntil pumps the
 * main queue. The tests cover a single sentence with hint words, two sentences arriving faster
 * than decoding, and a locale that has no model.
 */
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
        // Interim and final callbacks must both run on the main thread, even though the audio
        // comes from the capture thread.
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
    EXPECT_EQ(finals[0], "Go forward ten meters.");
    EXPECT_FALSE(interims.empty());
    EXPECT_TRUE(errors.empty());
}

// Two sentences 0.3 s apart, captured faster than the decoder keeps up, so
// the second arrives while the first's final result is worked out and while
// the next task starts.
TEST(PocketSphinxClassicLive, TheSentenceAfterAFinalResultIsHeardFromItsFirstWord) {
    OVARA_REQUIRE_LIVE_SERVICES();
    const auto first = readWav16k(kSpeechTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
    const auto second = readWav16k(kSpeechTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0930.wav");
    ASSERT_FALSE(first.empty() || second.empty());
    std::vector<float> both = first;
    // Inserts 16000 × 3 / 10 = 4800 zero samples, a 0.3 s gap between the sentences.
    both.resize(both.size() + 16000 * 3 / 10, 0.0f);
    both.insert(both.end(), second.begin(), second.end());

    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxEngine engine;
    pocketsphinx::PocketSphinxRecognitionServices services(engine);
    SpeechRecognizerWrapper wrapper(queue, services);
    std::vector<std::string> finals;
    wrapper.onFinalTranscript.set([&](const std::string& t) { finals.push_back(lowercase(t)); });
    // The English model is loaded before the task starts.
    engine.load(*engine.models().modelFor("en-US"));
    wrapper.start("en-US", {}, true);
    // 4800-frame buffers at 48 kHz hold 0.1 s each, all appended at once from the capture thread.
    auto buffers = captureBuffers(both, 48000, 4800);
    std::thread capture([&] {
        for (auto& b : buffers) wrapper.appendBuffer(b);
    });
    capture.join();
    auto heard = [&] {
        std::string all;
        for (const auto& f : finals) all += f + " | ";
        return all;
    };
    // The wait ends once the finals contain "himself" or "itself", or after 30 s.
    EXPECT_TRUE(queue.runUntil([&] { return heard().find("himself") != std::string::npos ||
                                            heard().find("itself") != std::string::npos; },
                               std::chrono::seconds(30)))
        << heard();
    wrapper.stop();
    // Both phrases must appear somewhere in the joined finals.
    EXPECT_NE(heard().find("he might"), std::string::npos) << heard();
    EXPECT_NE(heard().find("young man"), std::string::npos) << heard();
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
        // Starting with French throws, and the exact message is checked. en-GB still gets a
        // recognizer.
        EXPECT_EQ(e.error().localizedDescription, "Speech recognizer is not available for this locale.");
    }
    EXPECT_NE(services.recognizer("en-GB"), nullptr);
}

}  // namespace
