/*
 * Tests preload(), which readies a locale's speech model between optional start and end callbacks.
 * Depending on what is installed, it may do nothing, release one reserved locale to make room,
 * request and download the model, and report a failed install through onInstallFailure. The fake
 * inventory logs its steps into assets.events, and the test callbacks append to the same log, so
 * each test reads the exact order of steps. The work runs only when the virtual main queue is
 * drained.
 */
#include <gtest/gtest.h>

#include "fakes/FakeSpeechAnalysis.h"
#include "fakes/FakeSpeechConverter.h"
#include "runtime/VirtualMainQueue.h"
#include "speech/SpeechAnalyzerWrapper.h"

using namespace ovara;
using namespace ovara::fakes;

namespace {

using Strings = std::vector<std::string>;

class SpeechModelPreloadTest : public ::testing::Test {
protected:
    // Held through unique_ptr so one test can destroy the wrapper while its preload work is still
    // queued.
    SpeechModelPreloadTest() : wrapper(std::make_unique<SpeechAnalyzerWrapper>(queue, services, assets, converters, &background)) {
        wrapper->onInstallFailure.set([this](const std::string& locale) { assets.events.push_back("failure " + locale); });
    }

    void preload(const std::string& locale) {
        wrapper->preload(
            locale, [this] { assets.events.push_back("start"); }, [this] { assets.events.push_back("end"); });
        queue.runUntilIdle();
    }

    VirtualMainQueue queue;
    FakeSpeechAnalysisServices services;
    FakeSpeechAssetInventory assets;
    FakeSpeechConverterFactory converters;
    InlineExecutor background;
    std::unique_ptr<SpeechAnalyzerWrapper> wrapper;
};

// With en-US installed, preloading en-GB needs no step at all, not even the start and end
// callbacks.
TEST_F(SpeechModelPreloadTest, InstalledLanguageNeedsNothing) {
    services.installed = {"en-US"};
    preload("en-GB");
    EXPECT_TRUE(assets.events.empty());
}

TEST_F(SpeechModelPreloadTest, MissingModelIsDownloadedBetweenStartAndEnd) {
    preload("fr-FR");
    EXPECT_EQ(assets.events, (Strings{"start", "request fr-FR", "download fr-FR", "end"}));
    // A successful install leaves the new locale reserved.
    EXPECT_EQ(assets.reserved, (Strings{"fr-FR"}));
}

TEST_F(SpeechModelPreloadTest, InstallationOutcomes) {
    struct Case {
        FakeSpeechAssetInventory::Install install;
        Strings events;
    };
    // Start and end bracket every outcome: a failed request or download reports onInstallFailure
    // before end, and a request with nothing to install skips the download.
    const Case cases[] = {
        {FakeSpeechAssetInventory::Install::nothingToInstall, {"start", "request de-DE", "end"}},
        {FakeSpeechAssetInventory::Install::downloadFails,
         {"start", "request de-DE", "download de-DE", "failure de-DE", "end"}},
        {FakeSpeechAssetInventory::Install::requestFails, {"start", "request de-DE", "failure de-DE", "end"}},
    };
    for (const auto& c : cases) {
        assets.events.clear();
        assets.install = c.install;
        preload("de-DE");
        EXPECT_EQ(assets.events, c.events) << static_cast<int>(c.install);
    }
}

TEST_F(SpeechModelPreloadTest, MakesRoomAmongFiveReservedLocales) {
    struct Case {
        const char* name;
        Strings reserved;
        std::string locale;
        Strings released;
    };
    // With five reserved locales, one is released: the first that is neither English nor in the
    // requested language, and the first overall when all are English. A reserved locale in the
    // requested language means nothing is released, even with six reserved, and an identifier with
    // no language code is a candidate.
    const Case cases[] = {
        {"four reserved", {"en-US", "fr-FR", "de-DE", "es-ES"}, "pt-BR", {}},
        {"first that is neither English nor the language",
         {"en-US", "fr-FR", "de-DE", "es-ES", "it-IT"}, "pt-BR", {"fr-FR"}},
        {"only English: the first", {"en-US", "en-GB", "en-AU", "en-CA", "en-IN"}, "pt-BR", {"en-US"}},
        {"same language reserved", {"en-US", "fr-FR", "pt-PT", "es-ES", "it-IT"}, "pt-BR", {}},
        {"the language itself is skipped", {"pt-PT", "en-US", "fr-FR", "es-ES", "it-IT", "de-DE"}, "pt", {}},
        {"identifier without language code", {"en-US", "x", "fr-FR", "es-ES", "it-IT"}, "pt-BR", {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        assets.reserved = c.reserved;
        assets.released.clear();
        assets.events.clear();
        preload(c.locale);
        EXPECT_EQ(assets.released, c.released);
        ASSERT_GE(assets.events.size(), 2u);
        EXPECT_EQ(assets.events.front(), "start");
    }
}

TEST_F(SpeechModelPreloadTest, ReleaseComesBeforeTheInstallationRequest) {
    assets.reserved = {"en-US", "fr-FR", "de-DE", "es-ES", "it-IT"};
    preload("pt-BR");
    EXPECT_EQ(assets.events, (Strings{"start", "release fr-FR", "request pt-BR", "download pt-BR", "end"}));
}

TEST_F(SpeechModelPreloadTest, FindsTheAnalyzerFormatOnlyWhileNoneIsKnown) {
    services.bestFormat = AudioFormat::monoFloat(22050);
    preload("en-US");
    EXPECT_EQ(wrapper->targetFormat(), AudioFormat::monoFloat(22050));
    services.bestFormat = AudioFormat::monoFloat(16000);
    preload("fr-FR");
    // The second preload does not query the format again, so the 16 kHz format is never seen and
    // 22050 Hz stays.
    EXPECT_EQ(services.bestFormatRequests(), 1);
    EXPECT_EQ(wrapper->targetFormat(), AudioFormat::monoFloat(22050));
}

TEST_F(SpeechModelPreloadTest, InstallFailureCallbackIsReadWhenTheFailureHappens) {
    assets.install = FakeSpeechAssetInventory::Install::downloadFails;
    wrapper->onInstallFailure.clear();
    // The failure callback is empty when preload() is called and set only before the queue runs;
    // the late one fires, so it is read when the failure happens. A null start callback simply
    // logs nothing.
    wrapper->preload("de-DE", nullptr, [this] { assets.events.push_back("end"); });
    wrapper->onInstallFailure.set([this](const std::string& l) { assets.events.push_back("late failure " + l); });
    queue.runUntilIdle();
    EXPECT_EQ(assets.events, (Strings{"request de-DE", "download de-DE", "late failure de-DE", "end"}));
}

TEST_F(SpeechModelPreloadTest, BackEndGoneBeforeTheWorkStartsEndsQuietly) {
    wrapper->preload("de-DE", [this] { assets.events.push_back("start"); },
                     [this] { assets.events.push_back("end"); });
    wrapper.reset();
    queue.runUntilIdle();
    // Destroying the wrapper before the queue runs may skip the work or let it finish whole; both
    // outcomes are accepted, but not a partial sequence.
    EXPECT_TRUE(assets.events.empty() || assets.events == (Strings{"start", "request de-DE", "download de-DE", "end"}))
        << ::testing::PrintToString(assets.events);
}

}  // namespace
