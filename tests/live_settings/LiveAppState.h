#pragma once

// Main thread. The AppState of a live settings test: Qt's main queue, fake
// audio and sessions, preferences in memory. Include it first: the fakes use
// a name Qt defines as a macro.

#include "app/AppStateFixture.h"

#include <memory>

#include "linux/qt/QtMainQueue.h"
#include "platform/LanguageDownloadPanel.h"

namespace ovara::testing {

struct LiveAppState {
    // Translation through `services` (scripted ones when none), downloads through `panel`.
    AppState& make(TranslationServices* services = nullptr, LanguageDownloadPanel* panel = nullptr) {
        auto environment = session.environment(queue, preferences, localizer, services ? *services : translation,
                                               systemInfo, std::make_unique<fakes::FakeAudioRouting>());
        environment.downloadPanel = panel;
        state = std::make_unique<AppState>(std::move(environment));
        return *state;
    }

    InMemoryPreferencesStore preferences;
    EnglishLocalizer localizer;
    fakes::FakeTranslationServices translation;
    FixedSystemInfo systemInfo;
    fakes::FakeSessionServices session;
    qt::QtMainQueue queue;
    std::unique_ptr<AppState> state;
};

}  // namespace ovara::testing
