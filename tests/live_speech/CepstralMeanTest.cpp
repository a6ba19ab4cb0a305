/*
 * Tests CepstralMeanFile, which keeps one model's cepstral mean as comma-separated text under a
 * folder, and how PocketSphinxEngine uses it. The offline tests write text at pathFor() and check
 * what load() accepts. They also check that save() replaces the earlier value, that each failure
 * is logged once and that anything but a small regular file is passed over without blocking. The
 * live test moves the mean with real speech, checks that a new engine starts from it, and checks
 * that damaged values leave the model's own mean.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SpeechAudio.h"
#include "linux/pocketsphinx/CepstralMeanFile.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "linux/pocketsphinx/PocketSphinxListener.h"
#include "support/LiveServices.h"
#include "support/LogRecorder.h"

using namespace ovara;
using namespace ovara::pocketsphinx;
namespace fs = std::filesystem;

namespace {

struct TemporaryFolder {
    // Named by process id and test name, so each test has its own folder; it is emptied on
    // creation and removed on destruction, but not created.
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
    // Spaces and a trailing newline are allowed (the second row); empty fields, trailing junk,
    // nan, inf and 1e40, which is beyond the float range, are not. The last rows pin the accepted
    // range: a first value of 99 passes while 130 and -41 fail, and a later 200 fails while -121.5
    // and 68 pass.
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
        // Finite, but no audio gets there: recognition would stay deaf for runs.
        {"1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30", std::nullopt},
        {"130,-5", std::nullopt},
        {"-41,-5", std::nullopt},
        {"41,-5,200", std::nullopt},
        {"99,-121.5,68", std::vector<float>{99.0f, -121.5f, 68.0f}},  // full-scale noise and tones do get here
        {"\x01\x02garbage", std::nullopt},
    };
    TemporaryFolder folder;
    fs::create_directories(folder.path);
    CepstralMeanFile file(folder.path.string());
    // Before anything is written, load gives nothing.
    EXPECT_FALSE(file.load(kModel)) << "absent";
    for (const auto& c : cases) {
        // Truncating makes each row replace the last one entirely, so no longer earlier content is
        // left behind.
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
    // The folder holds only the stored file, so nothing save() creates on the way remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1) << "no temporary left";
}

TEST(CepstralMeanFile, AnUnwritableFolderLosesNothingElse) {
    TemporaryFolder folder;
    fs::create_directories(folder.path.parent_path());
    // A regular file where the folder should be means save() cannot create it; the test checks
    // that nothing loads and nothing else is lost.
    std::ofstream(folder.path) << "a file where the folder should be";
    CepstralMeanFile file(folder.path.string());
    file.save(kModel, {1.0f, 2.0f});
    EXPECT_FALSE(file.load(kModel));
    fs::remove(folder.path);
}

// Whatever sits at the path, the start goes on at once from the model's own
// mean, and says so once.
TEST(CepstralMeanFile, AnythingButASmallRegularFileIsPassedOverWithoutWaiting) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    // Each case puts something at pathFor(): a FIFO, which blocks a reader until a writer appears;
    // a folder; a file over 1 MiB; and a small file with implausible values. said is a fragment
    // the single log line must contain.
    const std::vector<Case> cases = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); }, "is not a regular file"},
        {"huge", [](const fs::path& p) { std::ofstream(p) << "41," << std::string(1 << 20, '1'); }, "is too large"},
        {"values no audio gives", [](const fs::path& p) { std::ofstream(p) << "1e30,1e30"; }, "plausible"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        fs::create_directories(folder.path);
        CepstralMeanFile file(folder.path.string());
        c.make(file.pathFor(kModel));
        ovara::testing::LogRecorder log;
        // Loads on another thread, so a load that blocks on the FIFO shows up as a timeout instead
        // of hanging the test.
        auto loading = std::async(std::launch::async, [&] { return file.load(kModel); });
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "load blocked";
            // Let the blocked reader go: a writer that opens and leaves gives it an end of file.
            ::close(::open(file.pathFor(kModel).c_str(), O_WRONLY));
            // Waits so the thread no longer refers to this iteration's locals when they go.
            loading.wait();
            continue;
        }
        EXPECT_FALSE(loading.get());
        // A second load must add no log line: after two loads the log holds exactly one.
        EXPECT_FALSE(file.load(kModel));
        ASSERT_EQ(log.lines.size(), 1u) << "once: " << ::testing::PrintToString(log.lines);
        EXPECT_NE(log.lines[0].find(c.said), std::string::npos) << log.lines[0];
        // Bounds the line, so the huge file's content is not echoed into the log.
        EXPECT_LT(log.lines[0].size(), 400u);
    }
}

TEST(CepstralMeanFile, AFailedSaveSaysWhyAndKeepsWhatWasThere) {
    TemporaryFolder folder;
    CepstralMeanFile file(folder.path.string());
    // A non-empty directory at the file's path makes every save fail with "Is a directory".
    fs::create_directories(fs::path(file.pathFor(kModel)) / "in the way");
    ovara::testing::LogRecorder log;
    file.save(kModel, {41.0f, -5.0f});
    // The same failure twice still logs a single line.
    file.save(kModel, {41.0f, -5.0f});
    ASSERT_EQ(log.lines.size(), 1u) << ::testing::PrintToString(log.lines);
    EXPECT_NE(log.lines[0].find("Is a directory"), std::string::npos) << log.lines[0];
    // The line must give the real error, not the text of a zero errno.
    EXPECT_EQ(log.lines[0].find("Success"), std::string::npos) << log.lines[0];
    EXPECT_TRUE(fs::is_directory(fs::path(file.pathFor(kModel)) / "in the way"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1) << "no temporary left";
}

// A decoder carries the mean it ended with into the next process; a damaged
// or foreign stored value leaves it at the model's own.
TEST(CepstralMeanLive, SurvivesARestartAndIgnoresADamagedValue) {
    OVARA_REQUIRE_LIVE_SERVICES();
    TemporaryFolder folder;
    auto model = PocketSphinxModels().modelFor("en-US");
    ASSERT_TRUE(model);
    // Reads the mean on the decode queue and drains it, so mean is set before it is returned.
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
        // This model's mean has 13 values.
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
    // Destroying the engine at the end of the block above saved the adapted mean.
    ASSERT_TRUE(stored.load(*model));
    {
        PocketSphinxEngine restarted(PocketSphinxModels(), PocketSphinxEngine::defaultTuning(),
                                     CepstralMeanFile(folder.path.string()));
        const auto carried = meanOf(restarted);
        ASSERT_EQ(carried.size(), adapted.size());
        // The tolerance of 0.001 allows for the round trip through text.
        for (std::size_t i = 0; i < carried.size(); ++i) EXPECT_NEAR(carried[i], adapted[i], 0.001) << i;
    }
    // Each value is one load() rejects: a bad field, three values, an empty file, or finite values
    // outside the plausible range.
    for (const char* damaged : {"41,zz", "1,2,3", "", "1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30,1e30"}) {
        std::ofstream(stored.pathFor(*model), std::ios::trunc) << damaged;
        PocketSphinxEngine engine(PocketSphinxModels(), PocketSphinxEngine::defaultTuning(),
                                  CepstralMeanFile(folder.path.string()));
        EXPECT_EQ(meanOf(engine), modelMean) << damaged;
    }
}

}  // namespace
