/*
 * Drives SpeechAnalyzerWrapper end to end over the PocketSphinx analysis services. AnalyzerRig
 * wires a realtime main queue, the engine, the services, an in-memory preferences store, the asset
 * inventory and a Soxr converter factory into one wrapper. It records every interim, final and
 * error the wrapper reports. The tests preload a locale, pump the main queue with runUntil until a
 * condition holds, feed capture buffers from another thread and then check the recorded callbacks.
 * The last test shows that inventory reservations outlive the inventory object through the
 * preferences store.
 */
#include <gtest/gtest.h>

#include <thread>

#include "SpeechAudio.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/pocketsphinx/PocketSphinxAnalysis.h"
#include "speech/SpeechAnalyzerWrapper.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace ovara::testing;

namespace {

// Members are built in declaration order, so engine comes before services and preferences before
// assets. The wrapper comes last because it takes references to the members above it; reordering
// them would hand it objects not yet constructed.
struct AnalyzerRig {
    RealtimeMainQueue queue;
    pocketsphinx::PocketSphinxEngine engine;
    pocketsphinx::PocketSphinxAnalysisServices services{engine};
    InMemoryPreferencesStore preferences;
    pocketsphinx::PocketSphinxAssetInventory assets{engine.models(), preferences};
    resampling::SoxrAudioConverterFactory converters;
    SpeechAnalyzerWrapper wrapper{queue, services, assets, converters};
    std::vector<std::string> interims, finals;
    std::vector<Error> errors;

    AnalyzerRig() {
        wrapper.onTranscript.set([this](const std::string& t) { interims.push_back(t); });
        wrapper.onFinalTranscript.set([this](const std::string& t) { finals.push_back(t); });
        wrapper.onError.set([this](const Error& e) { errors.push_back(e); });
    }
};

TEST(PocketSphinxAnalyzerLive, GoForwardBecomesInterimAndFinalTextOnTheMainQueue) {
    OVARA_REQUIRE_LIVE_SERVICES();
    AnalyzerRig rig;
    bool announced = false;
    rig.wrapper.preload("en-US", [&] { announced = true; }, nullptr);
    // Preloading counts as done once targetFormat has a value, which is expected to be mono float
    // at 16 kHz. The wait allows up to 20 s.
    ASSERT_TRUE(rig.queue.runUntil([&] { return rig.wrapper.targetFormat().has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(rig.wrapper.targetFormat(), AudioFormat::monoFloat(16000));
    EXPECT_FALSE(announced);  // the English model is installed

    rig.wrapper.start("en-US", {}, true);
    // The 16 kHz recording is repackaged as 48 kHz capture buffers, so the wrapper must convert
    // the rate back down before decoding.
    auto buffers = captureBuffers(readRaw16k(kSpeechTestData + "/goforward.raw"), 48000);
    std::thread capture([&] {
        for (auto& b : buffers) rig.wrapper.appendBuffer(b);
    });
    // All audio is appended before the main queue is pumped. Results reach the vectors only while
    // runUntil runs the queue.
    capture.join();
    EXPECT_TRUE(rig.queue.runUntil([&] { return !rig.finals.empty(); }, std::chrono::seconds(30)));
    rig.wrapper.stop();
    ASSERT_EQ(rig.finals.size(), 1u);
    EXPECT_EQ(lowercase(rig.finals[0]), "go forward ten meters");
    EXPECT_FALSE(rig.interims.empty());
    EXPECT_TRUE(rig.errors.empty());
}

TEST(PocketSphinxAnalyzerLive, LanguageWithoutModelFailsToInstallAndToPrepare) {
    OVARA_REQUIRE_LIVE_SERVICES();
    AnalyzerRig rig;
    std::vector<std::string> events;
    rig.wrapper.onInstallFailure.set([&](const std::string& l) { events.push_back("failure " + l); });
    rig.wrapper.preload("fr-FR", [&] { events.push_back("start"); }, [&] { events.push_back("end"); });
    // The start callback, the install failure and the end callback must arrive in exactly this
    // order.
    ASSERT_TRUE(rig.queue.runUntil([&] { return events.size() == 3; }, std::chrono::seconds(20)));
    EXPECT_EQ(events, (std::vector<std::string>{"start", "failure fr-FR", "end"}));

    rig.wrapper.start("fr-FR", {}, true);
    ASSERT_TRUE(rig.queue.runUntil([&] { return !rig.errors.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(rig.errors[0].localizedDescription, "No speech model is installed for fr-FR.");
    rig.wrapper.stop();
}

TEST(PocketSphinxAssetInventory, ReservationsPersistInThePreferences) {
    InMemoryPreferencesStore preferences;
    pocketsphinx::PocketSphinxModels models;
    pocketsphinx::PocketSphinxEngine engine(models);
    pocketsphinx::PocketSphinxAnalysisServices services(engine);
    {
        pocketsphinx::PocketSphinxAssetInventory inventory(models, preferences);
        // en-GB gets no installation request, yet is reserved. de-DE gets a request, and its
        // downloadAndInstall throws ErrorException.
        EXPECT_EQ(inventory.installationRequest(*services.makeTranscriber("en-GB")), nullptr);
        auto request = inventory.installationRequest(*services.makeTranscriber("de-DE"));
        ASSERT_NE(request, nullptr);
        EXPECT_THROW(request->downloadAndInstall(), ErrorException);
    }
    // A fresh inventory over the same preferences still sees the en-GB reservation. release
    // returns true the first time and false once the reservation is gone.
    pocketsphinx::PocketSphinxAssetInventory reopened(models, preferences);
    EXPECT_EQ(reopened.reservedLocales(), (std::vector<std::string>{"en-GB"}));
    EXPECT_TRUE(reopened.release("en-GB"));
    EXPECT_FALSE(reopened.release("en-GB"));
    EXPECT_TRUE(reopened.reservedLocales().empty());
}

}  // namespace
