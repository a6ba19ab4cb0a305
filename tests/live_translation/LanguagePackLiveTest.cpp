/*
 * Exercises the Apertium translation services on the real clock against the live package archive,
 * installing into a scratch data folder. Each test calls make() first. It builds the services,
 * then the download panel over them, then AppState from a fake session environment wired to that
 * panel. Installs are driven either through AppState (a pair change or a triggered download) or
 * directly through services->download. Tests skip when French is already installed system-wide,
 * because the install path they check would not run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <string>

#include "app/AppState.h"
#include "app/LanguageDownloadWindow.h"
#include "fakes/FakeAudioRouting.h"
#include "fakes/FakeLanguageDownloads.h"
#include "fakes/FakeSessionServices.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "runtime/Log.h"
#include "runtime/RealtimeMainQueue.h"
#include "support/LiveServices.h"
#include "support/ScratchFolder.h"

namespace ovara::apertium {
namespace {

namespace fs = std::filesystem;
using L = SupportedLanguage;
using Status = LanguageAvailabilityStatus;

// Keeps the translation category's warnings.
class WarningLog final : public log::Sink {
public:
    // Filters to the translation category at warning level and above, so a test can count exactly
    // the warnings a failed download produced.
    bool enabled(log::Category c, log::Level level) const override {
        return c == log::Category::translation && level >= log::Level::warning;
    }
    void write(log::Category, log::Level, std::string_view message) override {
        // The mutex guards lines_ against write and lines being called concurrently.
        std::lock_guard lock(mutex_);
        lines_.emplace_back(message);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        // Returns a copy taken under the lock, so the caller can inspect it without holding the
        // mutex.
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The core on the real clock, installing Debian's real packs into a scratch
// data folder through the real panel logic (its window is a fake).
class LivePacksThreaded : public ::testing::Test {
protected:
    void SetUp() override { root = testing::freshScratchFolder("ovara-live-packs"); }
    // Destroys in reverse of construction: state holds a pointer to panel, and panel takes
    // services by reference, so services must outlive both. It also clears any log sink a test
    // installed, before the folder is removed.
    void TearDown() override {
        state.reset();
        panel.reset();
        services.reset();
        log::installSink(nullptr);
        fs::remove_all(root);
    }
    // Defaults to the real apt-get downloader; tests pass a wrapper or one with extra apt options.
    // Order matters: panel needs services, and environment.downloadPanel needs panel, before
    // AppState is constructed.
    void make(ApertiumPackageInstaller::StoppableDownloader download = ApertiumPackageInstaller::aptGetDownload()) {
        ApertiumOptions options;
        options.installDirectory = (root / "data").string();
        services = std::make_unique<ApertiumTranslationServices>(options, std::move(download));
        panel = std::make_unique<LanguageDownloadWindow>(queue, *services, surface);
        auto environment = session.environment(queue, preferences, localizer, *services, systemInfo,
                                               std::make_unique<fakes::FakeAudioRouting>());
        environment.downloadPanel = panel.get();
        state = std::make_unique<AppState>(std::move(environment));
    }
    // Blocks this thread until the completion callback fills the promise and returns nullopt on
    // success. A second call of the callback would throw from set_value.
    std::optional<Error> download(const char* from, const char* to, std::stop_token stop = {}) {
        std::promise<std::optional<Error>> done;
        services->download({from, to, std::nullopt}, std::move(stop),
                           [&](std::optional<Error> error) { done.set_value(std::move(error)); });
        return done.get_future().get();
    }
    // Translates synchronously through a fresh session. An error becomes a string starting with
    // "error: ", so a failed text assertion shows the reason.
    std::string translate(const char* from, const char* to, const std::string& text) {
        auto outcome = services->makeApertiumSession({from, to, std::nullopt})->translateAndWait(text);
        if (auto* error = std::get_if<Error>(&outcome)) return "error: " + error->localizedDescription;
        return std::get<std::string>(outcome);
    }
    // rfind with start position 0 can only match at the beginning, so this is a prefix test for
    // ".download-" entries left in the data folder.
    bool hasLeftovers() const {
        for (const auto& e : fs::directory_iterator(root / "data")) {
            if (e.path().filename().string().rfind(".download-", 0) == 0) return true;
        }
        return false;
    }

    fs::path root;
    RealtimeMainQueue queue;
    InMemoryPreferencesStore preferences;
    EnglishLocalizer localizer;
    FixedSystemInfo systemInfo;
    fakes::FakeSessionServices session;
    fakes::FakeLanguageDownloadSurface surface;
    std::unique_ptr<ApertiumTranslationServices> services;
    std::unique_ptr<LanguageDownloadWindow> panel;
    std::unique_ptr<AppState> state;
};

// Goes through the user path: changing the pair to Spanish–French starts the install, and the
// queue runs for up to 120 s until French is counted installed.
TEST_F(LivePacksThreaded, APairChangeInstallsFrenchFromDebianAndTranslatesThroughIt) {
    OVARA_REQUIRE_LIVE_SERVICES();
    make();
    if (services->status("es", "fr") == Status::installed) GTEST_SKIP() << "French is installed system-wide";
    state->languagePair = LanguagePair{L::spanish, L::french};
    state->onLanguagePairChanged();
    // A finished install counts its languages installed at once.
    ASSERT_TRUE(queue.runUntil([&] { return state->installedLanguages.peek().contains(L::french); },
                               std::chrono::seconds(120)))
        << "the download did not finish";
    // The fake window must be marked done and no fresh-install flag may remain once the install is
    // confirmed.
    EXPECT_TRUE(surface.done);
    EXPECT_FALSE(state->freshTranslationInstallActive());

    // A refresh from disk must still find French, so the install is real and not only the
    // optimistic mark; the chosen pair is left unchanged.
    state->refreshInstalledLanguages();
    ASSERT_TRUE(queue.runUntil([&] { return state->installedLanguages.peek().contains(L::french); },
                               std::chrono::seconds(30)));
    EXPECT_EQ(state->languagePair.peek(), (LanguagePair{L::spanish, L::french}));
    // "chat" in the output is the French for the sentence's cat, so the translation ran through
    // the new pack.
    EXPECT_NE(translate("es", "fr", "El gato está en la mesa.").find("chat"), std::string::npos);
}

TEST_F(LivePacksThreaded, ADownloadKilledHalfWayLeavesNothingAndARetrySucceeds) {
    OVARA_REQUIRE_LIVE_SERVICES();
    std::promise<void> started;
    bool first = true;
    // std::exchange lets only the first call fulfil started, since a second set_value would throw.
    // The wrapper then hands the same stop token to apt-get.
    make([&, apt = ApertiumPackageInstaller::aptGetDownload()](const std::string& package, const std::string& folder,
                                                                std::stop_token stop) {
        if (std::exchange(first, false)) started.set_value();
        return apt(package, folder, std::move(stop));
    });
    if (services->status("en", "fr") == Status::installed) GTEST_SKIP() << "French is installed system-wide";
    std::stop_source stop;
    std::promise<std::optional<Error>> done;
    services->download({"en", "fr", std::nullopt}, stop.get_token(),
                       [&](std::optional<Error> error) { done.set_value(std::move(error)); });
    // Stopping only after the downloader has been entered makes the stop hit a running apt-get
    // rather than one not yet started. Afterwards the pair must fall back to supported with no
    // ".download-" leftovers.
    started.get_future().wait();
    stop.request_stop();  // apt-get is killed mid-download
    auto error = done.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_EQ(services->status("en", "fr"), Status::supported);
    EXPECT_FALSE(hasLeftovers());

    // A second, unstopped download into the same folder must succeed. The wrapper runs again but
    // does not touch started a second time.
    ASSERT_EQ(download("en", "fr"), std::nullopt);
    EXPECT_EQ(services->status("en", "fr"), Status::installed);
    EXPECT_NE(translate("en", "fr", "The cat is on the table.").find("chat"), std::string::npos);
}

TEST_F(LivePacksThreaded, AnUnreachableArchiveEndsThroughTheDismissalWithALogLine) {
    OVARA_REQUIRE_LIVE_SERVICES();
    WarningLog warnings;
    log::installSink(&warnings);
    // A closed local port stands in for the network.
    make(ApertiumPackageInstaller::aptGetDownload(
        std::chrono::seconds(30), {"-o", "Acquire::http::Proxy=http://127.0.0.1:9", "-o",
                                   "Acquire::https::Proxy=http://127.0.0.1:9", "-o", "Acquire::Retries=0"}));
    if (services->status("en", "fr") == Status::installed) GTEST_SKIP() << "French is installed system-wide";
    state->triggerLanguageDownload(L::french);
    // The downloading mark is set synchronously by the trigger, before the queue runs anything.
    ASSERT_EQ(state->downloadingLanguage.peek(), L::french);
    // A guard against a hang, not a speed bound: apt-get's own start-up is what
    // this waits for, and it is slow on a loaded machine.
    ASSERT_TRUE(queue.runUntil([&] { return !state->downloadingLanguage.peek(); }, std::chrono::seconds(60)))
        << "no dismissal within 60 s";
    // After the dismissal there is no preparing flag, no French in the installed set, and the fake
    // window is hidden.
    EXPECT_FALSE(state->preparingTranslationLanguage.peek());
    EXPECT_FALSE(state->installedLanguages.peek().contains(L::french)) << "nothing was confirmed";
    EXPECT_FALSE(surface.visible);
    auto lines = warnings.lines();
    // Exactly one warning is expected, naming the package apertium-fr-es, even though the request
    // was English to French.
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("could not download apertium-fr-es"), std::string::npos) << lines[0];
    EXPECT_EQ(services->status("en", "fr"), Status::supported);
}

}  // namespace
}  // namespace ovara::apertium
