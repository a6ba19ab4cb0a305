// Main thread, with the engine's decode queue and each load's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>

#include "SpeechAudio.h"
#include "linux/pocketsphinx/CepstralMeanFile.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "support/LiveServices.h"
#include "support/LogRecorder.h"
#include "support/ScratchFolder.h"

using namespace ovara;
using namespace ovara::pocketsphinx;

namespace {

constexpr auto kPatience = std::chrono::seconds(45);

// A loader that holds the load of one model until the test lets it go, then
// loads it for real. Once handed over, the load's thread keeps the last copy
// of it, so the copy's end tells the test that the thread is done.
class HeldLoad {
public:
    explicit HeldLoad(std::string heldModel) : state_(std::make_shared<State>()), watch_(state_) {
        state_->heldModel = std::move(heldModel);
        gone_ = state_->gone.get_future();
    }
    ~HeldLoad() { release(); }

    DecoderLoader loader() {
        return [state = std::exchange(state_, nullptr)](const PocketSphinxModel& model,
                                                         const std::vector<std::string>& tuning) {
            if (model.name == state->heldModel) {
                std::unique_lock lock(state->mutex);
                state->holding = true;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
            }
            return PocketSphinxDecoder::load(model, tuning);
        };
    }
    bool waitUntilHeld() {
        auto state = watch_.lock();
        if (!state) return false;
        std::unique_lock lock(state->mutex);
        return state->changed.wait_for(lock, kPatience, [&] { return state->holding; });
    }
    void release() {
        if (auto state = watch_.lock()) {
            std::lock_guard lock(state->mutex);
            state->released = true;
            state->changed.notify_all();
        }
    }
    bool waitUntilLoadThreadEnded() { return gone_.wait_for(kPatience) == std::future_status::ready; }

private:
    struct State {
        ~State() { gone.set_value(); }
        std::string heldModel;
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool released = false;
        std::promise<void> gone;
    };
    std::shared_ptr<State> state_;
    std::weak_ptr<State> watch_;
    std::future<void> gone_;
};

// The English model under another name and key: a second model to load.
PocketSphinxModel secondModel(PocketSphinxModel english) {
    english.name = "held";
    english.acousticModel += "/";
    return english;
}

// Destroys the engine on a thread of its own; false when that did not end
// in time (the held load is then let go, so that it can).
bool destroyedInTime(std::unique_ptr<PocketSphinxEngine>& engine, HeldLoad& load) {
    auto destroyed = std::async(std::launch::async, [&engine] { engine.reset(); });
    if (destroyed.wait_for(kPatience) == std::future_status::ready) return true;
    load.release();
    return false;
}

TEST(PocketSphinxEngineThreaded, ClosingGivesUpALoadUnderWayAndItsThreadEndsAlone) {
    OVARA_REQUIRE_LIVE_SERVICES();
    const auto english = PocketSphinxModels().modelFor("en-US");
    ASSERT_TRUE(english);
    const PocketSphinxModel held = secondModel(*english);
    ovara::testing::LogRecorder log;
    HeldLoad load(held.name);
    auto engine = std::make_unique<PocketSphinxEngine>(PocketSphinxModels(), PocketSphinxEngine::defaultTuning(),
                                                       std::nullopt, load.loader());
    engine->warmUp(held);
    ASSERT_TRUE(load.waitUntilHeld()) << "the warm-up never started loading";

    auto waiter = std::async(std::launch::async, [&]() -> std::optional<Error> {
        try {
            engine->load(held);
            return std::nullopt;
        } catch (const ErrorException& e) {
            return e.error();
        }
    });
    engine->close();
    const bool answered = waiter.wait_for(kPatience) == std::future_status::ready;
    if (!answered) load.release();
    ASSERT_TRUE(answered) << "load() still waited for the held load after close()";
    const auto error = waiter.get();
    ASSERT_TRUE(error) << "load() succeeded on a closed engine";
    EXPECT_TRUE(PocketSphinxEngine::isClosing(*error)) << error->localizedDescription;

    ASSERT_TRUE(destroyedInTime(engine, load)) << "the engine waited for the held load as it went";
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    // Under AddressSanitizer: the load ends after the engine has gone, touching none of it.
    load.release();
    EXPECT_TRUE(load.waitUntilLoadThreadEnded()) << "the given-up load's thread did not end";
}

// Quitting mid-sentence while another model loads: the sentence's mean is
// saved as ever, and the load is not waited for.
TEST(PocketSphinxEngineThreaded, AnUtteranceUnderWayIsSavedWhenALoadIsGivenUp) {
    OVARA_REQUIRE_LIVE_SERVICES();
    const auto folder = ovara::testing::freshScratchFolder("ovara-engine-load");
    const auto english = PocketSphinxModels().modelFor("en-US");
    ASSERT_TRUE(english);
    const auto speech = ovara::testing::readRaw16k(ovara::testing::kSpeechTestData + "/goforward.raw");
    std::vector<std::int16_t> pcm(speech.size());
    for (std::size_t i = 0; i < speech.size(); ++i) pcm[i] = static_cast<std::int16_t>(speech[i] * 32767.0f);

    const CepstralMeanFile stored(folder.string());
    HeldLoad load("held");
    auto engine = std::make_unique<PocketSphinxEngine>(PocketSphinxModels(), PocketSphinxEngine::defaultTuning(),
                                                       CepstralMeanFile(folder.string()), load.loader());
    PocketSphinxEngine* shared = engine.get();
    shared->decodeQueue().execute([shared, &english, &pcm] {
        PocketSphinxDecoder& decoder = shared->decoder(*english);
        decoder.startUtterance();
        decoder.process(pcm.data(), pcm.size());
    });
    shared->warmUp(secondModel(*english));
    ASSERT_TRUE(load.waitUntilHeld()) << "the second model never started loading";

    ASSERT_TRUE(destroyedInTime(engine, load)) << "the engine waited for the held load as it went";
    EXPECT_TRUE(stored.load(*english)) << "the mean of the sentence under way was not saved";
    load.release();
    EXPECT_TRUE(load.waitUntilLoadThreadEnded()) << "the given-up load's thread did not end";
    std::filesystem::remove_all(folder);
}

// A load that fails on its thread fails for the one waiting, and the next
// use tries again.
TEST(PocketSphinxEngineThreaded, AFailedLoadReachesItsWaiterAndIsTriedAgain) {
    const PocketSphinxModel broken{"xx", "xx", "/nonexistent/xx", "/nonexistent/xx.lm.bin", "/nonexistent/xx.dict"};
    std::atomic<int> loads{0};
    PocketSphinxEngine engine(PocketSphinxModels(), {}, std::nullopt,
                              [&loads](const PocketSphinxModel& model, const std::vector<std::string>& tuning) {
                                  ++loads;
                                  return PocketSphinxDecoder::load(model, tuning);
                              });
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            engine.load(broken);
            FAIL() << "a broken model loaded";
        } catch (const ErrorException& e) {
            EXPECT_NE(e.error().localizedDescription.find("could not be loaded"), std::string::npos)
                << e.error().localizedDescription;
        }
    }
    EXPECT_EQ(loads.load(), 2);
}

}  // namespace
