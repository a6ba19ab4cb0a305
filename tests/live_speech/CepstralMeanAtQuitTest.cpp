/*
 * Checks that an engine destroyed while its decoder is still inside an utterance writes the
 * cepstral mean all the same. Speech is fed on the decode queue and the queue is drained; the file
 * is checked to be absent while the engine lives, then read again after it goes out of scope.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "SpeechAudio.h"
#include "linux/pocketsphinx/CepstralMeanFile.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace ovara::pocketsphinx;
namespace fs = std::filesystem;

namespace {

// Quitting in the middle of a sentence: the decoder is still in its
// utterance when the engine goes, and what it learned is saved all the same.
TEST(CepstralMeanLive, AnUtteranceUnderWayWhenTheEngineGoesIsSaved) {
    OVARA_REQUIRE_LIVE_SERVICES();
    // The process id keeps parallel runs apart; removing first clears whatever an earlier run
    // left.
    const fs::path folder = fs::temp_directory_path() / ("ovara-cmn-quit-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    auto model = PocketSphinxModels().modelFor("en-US");
    ASSERT_TRUE(model);
    const auto speech = ovara::testing::readRaw16k(ovara::testing::kSpeechTestData + "/goforward.raw");
    std::vector<std::int16_t> pcm(speech.size());
    // Float samples in [-1, 1] become 16-bit PCM, e.g. 0.5 → 16383.
    for (std::size_t i = 0; i < speech.size(); ++i) pcm[i] = static_cast<std::int16_t>(speech[i] * 32767.0f);

    const CepstralMeanFile stored(folder.string());
    {
        PocketSphinxEngine engine(PocketSphinxModels(), PocketSphinxEngine::defaultTuning(),
                                  CepstralMeanFile(folder.string()));
        engine.decodeQueue().execute([&] {
            PocketSphinxDecoder& decoder = engine.decoder(*model);
            decoder.startUtterance();
            decoder.process(pcm.data(), pcm.size());
        });
        // Waits for the queued work, so the check below sees the state after process() has run.
        engine.decodeQueue().drain();
        ASSERT_FALSE(stored.load(*model)) << "nothing is saved while the utterance runs";
    }
    EXPECT_TRUE(stored.load(*model)) << "the mean is saved as the engine goes";
    fs::remove_all(folder);
}

}  // namespace
