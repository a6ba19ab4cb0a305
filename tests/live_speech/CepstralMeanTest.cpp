#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "SpeechAudio.h"
#include "linux/pocketsphinx/CepstralMeanFile.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "linux/pocketsphinx/PocketSphinxListener.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace ovara::pocketsphinx;
namespace fs = std::filesystem;

namespace {

struct TemporaryFolder {
    fs::path path = fs::temp_directory_path() / ("ovara-cmn-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TemporaryFolder() { fs::remove_all(path); }
    ~TemporaryFolder() { fs::remove_all(path); }
};

const PocketSphinxModel kModel{"en-us", "en", "", "", ""};

TEST(CepstralMeanFile, ReadsOnlyWhatItCanTrust) {
    struct Case {
        const char* stored;
        std::optional<std::vector<float>> read;
    };
    const Case cases[] = {
        {"41.00,-5.29,-0.12", std::vector<float>{41.0f, -5.29f, -0.12f}},
        {" 40.5 , 3 ,-1\n", std::vector<float>{40.5f, 3.0f, -1.0f}},
        {"", std::nullopt},
        {"41,,3", std::nullopt},
        {"41,abc,3", std::nullopt},
        {"41,3x", std::nullopt},
        {"nan,1", std::nullopt},
        {"inf,1", std::nullopt},
        {"1e40", std::nullopt},  // not a float
        {"\x01\x02garbage", std::nullopt},
    };
    TemporaryFolder folder;
    fs::create_directories(folder.path);
    CepstralMeanFile file(folder.path.string());
    EXPECT_FALSE(file.load(kModel)) << "absent";
    for (const auto& c : cases) {
        std::ofstream(file.pathFor(kModel), std::ios::trunc) << c.stored;
        EXPECT_EQ(file.load(kModel), c.read) << c.stored;
    }
}

TEST(CepstralMeanFile, SavesAcrossInstancesAndReplacesWhatWasThere) {
    TemporaryFolder folder;
    const std::vector<float> first{41.0f, -5.25f}, second{38.5f, 2.125f, -1.0f};
    CepstralMeanFile(folder.path.string()).save(kModel, first);  // creates the folder
    EXPECT_EQ(CepstralMeanFile(folder.path.string()).load(kModel), first);
    CepstralMeanFile(folder.path.string()).save(kModel, second);
    EXPECT_EQ(CepstralMeanFile(folder.path.string()).load(kModel), second);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1) << "no temporary left";
}

TEST(CepstralMeanFile, AnUnwritableFolderLosesNothingElse) {
    TemporaryFolder folder;
    fs::create_directories(folder.path.parent_path());
    std::ofstream(folder.path) << "a file where the folder should be";
    CepstralMeanFile file(folder.path.string());
    file.save(kModel, {1.0f, 2.0f});
    EXPECT_FALSE(file.load(kModel));
    fs::remove(folder.path);
}

// A decoder carries the mean it ended with into the next process; a damaged
// or foreign stored value leaves it at the model's own.
TEST(CepstralMeanLive, SurvivesARestartAndIgnoresADamagedValue) {
    OVARA_REQUIRE_LIVE_SERVICES();
    TemporaryFolder folder;
    auto model = PocketSphinxModels().modelFor("en-US");
    ASSERT_TRUE(model);
    auto meanOf = [&](PocketSphinxEngine& engine) {
        std::vector<float> mean;
        engine.decodeQueue().execute([&] { mean = engine.decoder(*model).cepstralMean(); });
        engine.decodeQueue().drain();
        return mean;
    };
    const auto speech = ovara::testing::readRaw16k(ovara::testing::kSpeechTestData + "/goforward.raw");
    std::vector<std::int16_t> pcm(speech.size());
    for (std::size_t i = 0; i < speech.size(); ++i) pcm[i] = static_cast<std::int16_t>(speech[i] * 32767.0f);

    std::vector<float> modelMean, adapted;
    {
        PocketSphinxEngine engine(PocketSphinxModels(), PocketSphinxEngine::defaultTuning(),
                                  CepstralMeanFile(folder.path.string()));
        modelMean = meanOf(engine);
        ASSERT_EQ(modelMean.size(), 13u);
        engine.decodeQueue().execute([&] {
            PocketSphinxListener listener(engine, *model, {false, 0}, {});
            listener.begin({});
            listener.feed(pcm.data(), pcm.size());
            listener.finish();
        });
        engine.decodeQueue().drain();
        adapted = meanOf(engine);
        ASSERT_NE(adapted, modelMean) << "hearing speech moves the mean";
    }
    CepstralMeanFile stored(folder.path.string());
    ASSERT_TRUE(stored.load(*model));
    {
        PocketSphinxEngine restarted(PocketSphinxModels(), PocketSphinxEngine::defaultTuning(),
                                     CepstralMeanFile(folder.path.string()));
        const auto carried = meanOf(restarted);
        ASSERT_EQ(carried.size(), adapted.size());
        for (std::size_t i = 0; i < carried.size(); ++i) EXPECT_NEAR(carried[i], adapted[i], 0.001) << i;
    }
    for (const char* damaged : {"41,zz", "1,2,3", ""}) {
        std::ofstream(stored.pathFor(*model), std::ios::trunc) << damaged;
        PocketSphinxEngine engine(PocketSphinxModels(), PocketSphinxEngine::defaultTuning(),
                                  CepstralMeanFile(folder.path.string()));
        EXPECT_EQ(meanOf(engine), modelMean) << damaged;
    }
}

}  // namespace
