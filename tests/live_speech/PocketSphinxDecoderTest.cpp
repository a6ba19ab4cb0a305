/*
 * Covers locating PocketSphinx models, loading a decoder and the classic recognition path. The
 * PocketSphinxModels tests check which locales map to a model and how a search folder is scanned.
 * The decoder tests check hint words and the error a broken model raises. The live tests run
 * recognition through a RealtimeMainQueue: a raw recognitionTask, then a SpeechRecognizerWrapper
 * fed silence or unusable buffers followed by real speech.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "SpeechAudio.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/pocketsphinx/PocketSphinxListener.h"
#include "linux/pocketsphinx/PocketSphinxRecognition.h"
#include "speech/SpeechRecognizerWrapper.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace ovara::testing;

namespace {

TEST(PocketSphinxModels, EnglishModelServesEveryEnglishLocale) {
    OVARA_REQUIRE_LIVE_SERVICES();
    pocketsphinx::PocketSphinxModels models;
    // Region, underscore and bare-language forms of English all resolve to the model. An empty
    // locale and "e" resolve to nothing.
    for (const char* locale : {"en-US", "en-GB", "en_AU", "en"}) EXPECT_TRUE(models.modelFor(locale)) << locale;
    for (const char* locale : {"fr-FR", "pt-BR", "", "e"}) EXPECT_FALSE(models.modelFor(locale)) << locale;
    auto installed = models.installedLocales();
    EXPECT_NE(std::find(installed.begin(), installed.end(), "en-US"), installed.end());
}

TEST(PocketSphinxModels, FindsModelsInTheSearchPathAndSkipsIncompleteOnes) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs from sharing a folder.
    const fs::path root = fs::temp_directory_path() / ("ovara-models-" + std::to_string(::getpid()));
    fs::create_directories(root / "de-de" / "de-de");
    std::ofstream(root / "de-de" / "de-de.lm.bin") << "x";
    std::ofstream(root / "de-de" / "words.dict") << "x";
    // fr-fr gets only its directory, with no .lm.bin or dictionary, so it must not count as a
    // model.
    fs::create_directories(root / "fr-fr" / "fr-fr");  // no language model
    pocketsphinx::PocketSphinxModels models({root.string()});
    // de-AT is served by the de-de model. installedLocales then reports that model as "de-DE".
    auto german = models.modelFor("de-AT");
    ASSERT_TRUE(german);
    EXPECT_EQ(german->dictionary, (root / "de-de" / "words.dict").string());
    EXPECT_FALSE(models.modelFor("fr-FR"));
    EXPECT_EQ(models.installedLocales(), (std::vector<std::string>{"de-DE"}));
    fs::remove_all(root);
}

TEST(PocketSphinxDecoder, AddsOnlyHintWordsTheDictionaryCanPronounce) {
    OVARA_REQUIRE_LIVE_SERVICES();
    auto model = pocketsphinx::PocketSphinxModels().modelFor("en-US");
    ASSERT_TRUE(model);
    auto decoder = pocketsphinx::PocketSphinxDecoder::load(*model);
    EXPECT_TRUE(decoder->canPronounce("Forward"));
    EXPECT_FALSE(decoder->canPronounce("ovara"));
    // "forward" already exists, since "Forward" can be pronounced. Of the other words, only
    // "go-forward" is added, and the second call adds nothing.
    auto added = decoder->addHintWords({"go-forward", "Ovara", "forward", "ten meters", "check-in-xyzzy"});
    EXPECT_EQ(added, (std::vector<std::string>{"go-forward"}));
    EXPECT_TRUE(decoder->canPronounce("go-forward"));
    EXPECT_TRUE(decoder->addHintWords({"go-forward"}).empty());  // already there
}

TEST(PocketSphinxDecoder, BrokenModelFailsWithAClearError) {
    // All paths point where nothing exists, so load must throw an ErrorException whose message
    // says the model could not be loaded.
    pocketsphinx::PocketSphinxModel broken{"xx", "xx", "/nonexistent/xx", "/nonexistent/xx.lm.bin", "/nonexistent/xx.dict"};
    try {
        pocketsphinx::PocketSphinxDecoder::load(broken);
        FAIL();
    } catch (const ErrorException& e) {
        EXPECT_NE(e.error().localizedDescription.find("could not be loaded"), std::string::npos);
    }
}

TEST(PocketSphinxClassicLive, SilenceEndsATaskWithNoSpeechAndTheBackEndRestartsQuietly) {
    OVARA_REQUIRE_LIVE_SERVICES();
    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxEngine engine;
    pocketsphinx::PocketSphinxRecognitionServices services(engine, {1.0});
    auto recognizer = services.recognizer("en-US");
    ASSERT_NE(recognizer, nullptr);
    auto request = recognizer->makeRequest({});
    std::vector<int> codes;
    auto task = recognizer->recognitionTask(
        request, [&](const std::optional<SpeechRecognitionResult>&, const std::optional<Error>& error) {
            // The error code is captured by value, so the posted job holds no reference to the
            // callback's arguments.
            queue.post([&, code = error ? error->code : 0] { codes.push_back(code); });
        });
    // 8000 zero samples are half a second of silence at 16 kHz, repackaged as 48 kHz buffers of
    // 4096 frames.
    for (auto& b : captureBuffers(std::vector<float>(8000, 0.0f), 48000, 4096, 1.5)) request->append(b);
    ASSERT_TRUE(queue.runUntil([&] { return !codes.empty(); }, std::chrono::seconds(20)));
    // Exactly one callback must arrive, carrying noSpeech.
    EXPECT_EQ(codes, (std::vector<int>{speech_error_code::noSpeech}));

    SpeechRecognizerWrapper wrapper(queue, services);
    std::vector<std::string> texts;
    wrapper.onFinalTranscript.set([&](const std::string& t) { texts.push_back(t); });
    wrapper.onError.set([&](const Error& e) { texts.push_back(e.localizedDescription); });
    wrapper.start("en-US", {}, true);
    // One second of silence is appended three times, with 300 ms of main-queue pumping after each
    // round. Neither a final nor an error may reach the callbacks.
    auto silence = captureBuffers(std::vector<float>(16000, 0.0f), 48000, 4096, 0);
    for (int round = 0; round < 3; ++round) {
        for (auto& b : silence) wrapper.appendBuffer(b);
        queue.runFor(std::chrono::milliseconds(300));
    }
    wrapper.stop();
    EXPECT_TRUE(texts.empty());
}

TEST(PocketSphinxClassicLive, UnusableBuffersAreDroppedWithoutHarm) {
    OVARA_REQUIRE_LIVE_SERVICES();
    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxEngine engine;
    pocketsphinx::PocketSphinxRecognitionServices services(engine);
    SpeechRecognizerWrapper wrapper(queue, services);
    std::vector<std::string> finals;
    wrapper.onFinalTranscript.set([&](const std::string& t) { finals.push_back(t); });
    wrapper.start("en-US", {}, true);
    // empty never gets a frame length. The others use int16 samples, a rate of 5e9, seven channels
    // and a null pointer. Real speech at 44.1 kHz must still decode afterwards.
    auto empty = std::make_shared<PcmBuffer>(AudioFormat::monoFloat(48000), 4096);
    auto noFloat = std::make_shared<PcmBuffer>(AudioFormat{48000, 1, false, AudioFormat::SampleType::int16}, 4096);
    auto absurd = std::make_shared<PcmBuffer>(AudioFormat::monoFloat(5e9), 16);
    absurd->setFrameLength(16);
    auto manyChannels = std::make_shared<PcmBuffer>(AudioFormat{48000, 7, true, AudioFormat::SampleType::float32}, 64);
    manyChannels->setFrameLength(64);
    for (const auto& b : std::vector<PcmBufferPtr>{empty, noFloat, absurd, manyChannels, nullptr}) wrapper.appendBuffer(b);
    for (auto& b : captureBuffers(readRaw16k(kSpeechTestData + "/goforward.raw"), 44100)) wrapper.appendBuffer(b);
    EXPECT_TRUE(queue.runUntil([&] { return !finals.empty(); }, std::chrono::seconds(30)));
    wrapper.stop();
    ASSERT_FALSE(finals.empty());
    EXPECT_EQ(finals[0], "Go forward ten meters.");
}

}  // namespace
