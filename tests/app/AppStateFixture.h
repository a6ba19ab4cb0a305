#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/AppState.h"
#include "app/LanguageDownloadWindow.h"
#include "fakes/FakeAudioRouting.h"
#include "fakes/FakeLanguageDownloads.h"
#include "fakes/FakeSessionServices.h"
#include "fakes/FakeTranslation.h"
#include "platform/Localizer.h"
#include "platform/PreferencesStore.h"
#include "platform/SystemInfo.h"
#include "runtime/VirtualMainQueue.h"

namespace ovara::testing {

// An AppState on the virtual clock with scripted translation and routing.
class AppStateFixture : public ::testing::Test {
protected:
    VirtualMainQueue queue;
    InMemoryPreferencesStore preferences;
    EnglishLocalizer localizer;
    fakes::FakeTranslationServices services;
    FixedSystemInfo systemInfo;
    fakes::FakeSessionServices session;
    fakes::FakeAudioRouting* router = nullptr;
    // Set before makeState(): downloads then go through the real panel logic,
    // with the platform download and the window played by fakes.
    bool withDownloadPanel = false;
    fakes::FakeLanguagePackDownloads packDownloads;
    fakes::FakeLanguageDownloadSurface downloadSurface;
    LanguageDownloadWindow downloadPanel{queue, packDownloads, downloadSurface};
    std::unique_ptr<AppState> state;

    AppState& makeState() {
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        router = routing.get();
        auto environment = session.environment(queue, preferences, localizer, services, systemInfo, std::move(routing));
        if (withDownloadPanel) environment.downloadPanel = &downloadPanel;
        state = std::make_unique<AppState>(std::move(environment));
        return *state;
    }
    AppState& app() { return state ? *state : makeState(); }

    // Hands a session for the current pair to the provider, as the view layer does.
    std::shared_ptr<fakes::FakeTranslationSession> giveSession() {
        auto pair = app().languagePair.peek();
        TranslationSessionConfiguration config{std::string(language::rawValue(pair.from)),
                                               std::string(language::rawValue(pair.to)), std::nullopt};
        return giveSession(config);
    }
    std::shared_ptr<fakes::FakeTranslationSession> giveSession(const TranslationSessionConfiguration& config) {
        auto session = services.makeFakeSession(config);
        app().onTranslationSessionReady(session, config);
        return session;
    }
    void settle() { queue.runUntilIdle(); }

    // Confirmations as the download panel leaves them (needs withDownloadPanel).
    // A single-language download: the language and its pairs with English.
    void downloadLanguage(SupportedLanguage language) {
        app().triggerLanguageDownload(language);
        packDownloads.succeed();
        settle();
    }
    // A pair install: both languages, both directions. The pair becomes the current one.
    void installPair(SupportedLanguage from, SupportedLanguage to) {
        const auto status = services.defaultStatus;
        services.defaultStatus = LanguageAvailabilityStatus::supported;
        app().languagePair = LanguagePair{from, to};
        app().onLanguagePairChanged();
        queue.advanceSeconds(0.6);
        packDownloads.succeed();
        settle();
        services.defaultStatus = status;
    }
    // Whether translation may use the pair, with the platform's status as it is.
    bool usable(SupportedLanguage from, SupportedLanguage to) {
        app().languagePair = LanguagePair{from, to};
        app().updateTranslationConfig();
        settle();
        return app().translationAvailable.peek();
    }

    // Installed-language refreshes that have asked the platform so far: each
    // asks about every language with English, Korean among them.
    std::int64_t installedRefreshes() {
        settle();
        return static_cast<std::int64_t>(std::count_if(
            services.statusRequests.begin(), services.statusRequests.end(),
            [](const auto& r) { return r.source == "ko" && r.target == "en" && !r.strategy; }));
    }
    // Translation configurations computed so far: each asks about one pair
    // without a strategy, as a refresh does 36 times (and a pair install,
    // 0.6 s after a pair change, once).
    std::int64_t configurationUpdates() {
        const std::int64_t refreshes = installedRefreshes();
        const auto asked = static_cast<std::int64_t>(std::count_if(
            services.statusRequests.begin(), services.statusRequests.end(), [](const auto& r) { return !r.strategy; }));
        return asked - 36 * refreshes;
    }
};

}  // namespace ovara::testing
