// Sessions reach the session state's provider through the hand-over: only
// after start(), for the configuration current when they arrive.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/AppStateFixture.h"
#include "translation/TranslationSessionHandOver.h"

namespace ovara::testing {
namespace {

using Config = TranslationSessionConfiguration;
using S = SupportedLanguage;

const Config kEnglishPortuguese{"en", "pt-BR", std::nullopt};
const Config kEnglishSpanish{"en", "es", std::nullopt};
const Config kFrenchGerman{"fr", "de", std::nullopt};

// Builds the hand-over on first use, after each test has set up the app state, and wires its
// delivery into AppState::onTranslationSessionReady.
class TranslationSessionHandOverTest : public AppStateFixture {
protected:
    TranslationSessionHandOver& handOver() {
        if (!handOver_) {
            AppState& s = app();
            handOver_ = std::make_unique<TranslationSessionHandOver>(
                queue, services,
                TranslationSessionHandOver::Source{
                    s.translationTrigger, s.translationConfig,
                    [&s](TranslationSessionPtr session, Config config) {
                        // The lambda holds a reference to the AppState. The hand-over must
                        // therefore be destroyed before the state is, which is why the table test
                        // resets handOver_ first.
                        s.onTranslationSessionReady(std::move(session), std::move(config));
                    }});
        }
        return *handOver_;
    }
    // Stores a configuration and bumps the trigger, as a reconfiguration does.
    void reconfigure(std::optional<Config> config) {
        app().translationConfig = std::move(config);
        app().translationTrigger.modify([](std::int64_t& t) { ++t; });
    }
    // held and heldConfig read what the provider currently holds, which is what the hand-over
    // delivered last.
    TranslationSessionPtr held() { return app().translationProvider.session(); }
    std::optional<Config> heldConfig() { return app().translationProvider.sessionConfig(); }

    std::unique_ptr<TranslationSessionHandOver> handOver_;
};

TEST_F(TranslationSessionHandOverTest, NothingIsObtainedBeforeStart) {
    handOver();
    // A configuration is stored, but the hand-over has not been started. No session is asked for,
    // and it reports no configuration.
    app().updateTranslationConfig();
    settle();
    ASSERT_EQ(app().translationConfig.peek(), kEnglishPortuguese);
    EXPECT_EQ(handOver().configuration(), std::nullopt);
    EXPECT_TRUE(services.sessions.empty());
    EXPECT_EQ(held(), nullptr);
}

TEST_F(TranslationSessionHandOverTest, ReconfigurationsReachTheProviderWithoutFurtherAction) {
    app().updateTranslationConfig();
    settle();
    // start asks for a session for the current configuration. The session only reaches the
    // provider once the queue runs.
    handOver().start();
    EXPECT_EQ(held(), nullptr) << "the platform delivers later, not inside start()";
    settle();
    ASSERT_EQ(services.sessions.size(), 1u);
    EXPECT_EQ(held(), services.sessions[0]);
    EXPECT_EQ(heldConfig(), kEnglishPortuguese);

    // Changing the language pair alone is enough. The hand-over follows the new configuration,
    // asks for a second session and delivers it.
    app().languagePair = LanguagePair{S::english, S::spanish};
    app().updateTranslationConfig();
    settle();
    ASSERT_EQ(services.sessions.size(), 2u);
    EXPECT_EQ(held(), services.sessions[1]);
    EXPECT_EQ(heldConfig(), kEnglishSpanish);
}

TEST_F(TranslationSessionHandOverTest, TranslationsUseTheHandedOverSession) {
    handOver().start();
    app().translationAvailable = true;
    app().updateTranslationConfig();
    // The request is made before any session exists. runUntil allows the full bounded wait,
    // kSessionWaitPauseSeconds × kSessionWaitMaxPauses, for the session and its first request to
    // appear.
    app().translateSegment("hello", true);
    // The request finds no session at first and waits a little for one.
    ASSERT_TRUE(queue.runUntil(
        [&] { return services.sessions.size() == 1 && services.sessions[0]->requestCount() == 1; },
        seconds(AppState::kSessionWaitPauseSeconds * AppState::kSessionWaitMaxPauses)));
    services.sessions[0]->succeed("olá");
    settle();
    EXPECT_EQ(app().currentTranslation.peek(), "olá");
}

TEST_F(TranslationSessionHandOverTest, AbsentConfigurationEndsTheRequestButKeepsTheSession) {
    reconfigure(kEnglishPortuguese);
    handOver().start();
    settle();
    ASSERT_EQ(held(), services.sessions.at(0));

    // Clearing the configuration asks for nothing, but the provider keeps the last session and its
    // configuration.
    reconfigure(std::nullopt);
    settle();
    EXPECT_EQ(handOver().configuration(), std::nullopt);
    EXPECT_EQ(held(), services.sessions[0]);
    EXPECT_EQ(heldConfig(), kEnglishPortuguese);

    // Coming back to the same configuration asks again.
    reconfigure(kEnglishPortuguese);
    settle();
    // The configuration matches the one still held, yet a fresh session is asked for and
    // delivered.
    ASSERT_EQ(services.sessions.size(), 2u);
    EXPECT_EQ(held(), services.sessions[1]);
}

TEST_F(TranslationSessionHandOverTest, SessionsForAConfigurationNoLongerHeldAreDropped) {
    struct Case {
        const char* name;
        std::optional<Config> before;  // what follows the first request before it is delivered
        std::size_t sessionsAsked;
        std::optional<Config> delivered;
    };
    // Each case changes the configuration after start but before delivery. Moving to French–German
    // asks twice and delivers only the newer session. Clearing asks once and delivers nothing.
    // Setting English–Portuguese again asks once and delivers it.
    const Case cases[] = {
        {"changed to another configuration", kFrenchGerman, 2, kFrenchGerman},
        {"emptied", std::nullopt, 1, std::nullopt},
        {"the same again", kEnglishPortuguese, 1, kEnglishPortuguese},
    };
    for (const auto& c : cases) {
        // The hand-over is destroyed before the state it refers to; each case then starts over
        // with no sessions.
        handOver_.reset();
        state.reset();
        services.sessions.clear();
        reconfigure(kEnglishPortuguese);
        handOver().start();
        reconfigure(c.before);
        settle();
        EXPECT_EQ(services.sessions.size(), c.sessionsAsked) << c.name;
        EXPECT_EQ(heldConfig(), c.delivered) << c.name;
        if (c.delivered) {
            EXPECT_EQ(held(), services.sessions.back()) << c.name;
        }
        EXPECT_EQ(handOver().configuration(), c.before) << c.name;
    }
}

TEST_F(TranslationSessionHandOverTest, AnEqualConfigurationDeliveredReplacesTheHeldPair) {
    // A session is already held for English–Portuguese before start. Two sessions exist
    // afterwards, and the hand-over's delivery replaces the held one.
    auto first = giveSession(kEnglishPortuguese);
    reconfigure(kEnglishPortuguese);
    handOver().start();
    settle();
    ASSERT_EQ(services.sessions.size(), 2u);
    EXPECT_NE(held(), first);
    EXPECT_EQ(held(), services.sessions[1]);
}

TEST_F(TranslationSessionHandOverTest, AHandOverGoneBeforeDeliveryDeliversNothingAndStopsFollowing) {
    reconfigure(kEnglishPortuguese);
    handOver().start();
    // The hand-over is destroyed after asking but before the queue delivers. Its pending session
    // never reaches the provider, and the later reconfiguration asks for nothing.
    handOver_.reset();
    settle();
    EXPECT_EQ(held(), nullptr);
    reconfigure(kFrenchGerman);
    settle();
    EXPECT_EQ(services.sessions.size(), 1u);
    EXPECT_EQ(held(), nullptr);
}

}  // namespace
}  // namespace ovara::testing
