#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AppState.h"
#include "fakes/FakeAudioRouting.h"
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
    std::unique_ptr<AppState> state;

    AppState& makeState() {
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        router = routing.get();
        state = std::make_unique<AppState>(
            session.environment(queue, preferences, localizer, services, systemInfo, std::move(routing)));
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
};

}  // namespace ovara::testing
