/*
 * Drives TranslationProvider on a VirtualMainQueue against fake translation services. Each test
 * starts a coroutine that awaits translate and sorts the outcome into a text, a typed translation
 * error, a plain error or a cancellation. It then runs the queue until idle and completes the fake
 * session's request by hand. Further tests check the localized error texts, SystemVersion parsing,
 * and how FixedSystemInfo takes its version from preferences.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fakes/FakeTranslation.h"
#include "runtime/Task.h"
#include "platform/PreferencesStore.h"
#include "platform/SystemInfo.h"
#include "runtime/VirtualMainQueue.h"
#include "translation/TranslationProvider.h"
#include "translation/TranslationError.h"

namespace ovara {
namespace {

class TranslationProviderTest : public ::testing::Test {
protected:
    // Outcome of the latest run: a text, an error (with its TranslationError case when it has
    // one), or the cancelled flag.
    struct Result {
        std::optional<std::string> text;
        std::optional<Error> error;
        std::optional<TranslationError> translationError;
        bool cancelled = false;
    };

    // Clears the previous outcome, then starts the translation on the fixture's queue. The
    // coroutine lambda captures nothing and takes everything as parameters, because parameters are
    // copied into the coroutine frame. Captures would live in the temporary lambda object, which
    // is gone before the coroutine resumes. The returned handle lets a test cancel the run.
    TaskHandle run(std::string text, std::string from = "en", std::string to = "pt-BR") {
        result = Result{};
        return [](TranslationProvider& p, Result& r, std::string t, std::string f, std::string o) -> Task<void> {
            try {
                // Suspends until the fake session succeeds or fails, or until the handle is
                // cancelled.
                r.text = co_await p.translate(std::move(t), std::move(f), std::move(o));
            } catch (const TranslationErrorException& e) {
                // Keeps both the case and the Error it carries, so tests can check the localized
                // text and the domain.
                r.translationError = e.errorCase();
                r.error = e.error();
            } catch (const ErrorException& e) {
                r.error = e.error();
            } catch (const TaskCancelled&) {
                r.cancelled = true;
            }
        }(provider, result, std::move(text), std::move(from), std::move(to))
                   .start(queue);
    }

    // Declared before provider, which takes queue, services and localizer in its initializer.
    // Members are built in declaration order.
    VirtualMainQueue queue;
    EnglishLocalizer localizer;
    fakes::FakeTranslationServices services;
    TranslationProvider provider{queue, services, localizer};
    Result result;
};

// No session was ever set, so the request fails as sessionUnavailable with the English text and
// the translation error domain.
TEST_F(TranslationProviderTest, WithoutSessionEveryRequestFailsAsUnavailable) {
    run("hello");
    queue.runUntilIdle();
    ASSERT_EQ(result.translationError, TranslationError::sessionUnavailable);
    EXPECT_EQ(result.error->localizedDescription,
              "Translation session could not be created. Check that the language pair is downloaded.");
    EXPECT_EQ(result.error->domain, kTranslationErrorDomain);
}

TEST_F(TranslationProviderTest, TranslatesWithTheHeldSessionWhateverTheLanguagesAsked) {
    TranslationSessionConfiguration config{"en", "es", std::nullopt};
    auto session = services.makeFakeSession(config);
    provider.setSession(session, config);
    // The held session is en→es, yet an en→de request still goes to it rather than waiting or
    // failing.
    run("hello", "en", "de");  // the pair changed, the new session is not there yet
    queue.runUntilIdle();
    // Running the queue is what carries the request to the session.
    ASSERT_EQ(session->requestCount(), 1u);
    session->succeed("hola");
    queue.runUntilIdle();
    EXPECT_EQ(result.text, "hola");
}

TEST_F(TranslationProviderTest, PlatformFailuresPassUnchanged) {
    TranslationSessionConfiguration config{"en", "es", std::nullopt};
    auto session = services.makeFakeSession(config);
    provider.setSession(session, config);
    run("hello");
    queue.runUntilIdle();
    // An error from the platform reaches the caller with its domain, code and text intact, and
    // with no TranslationError case attached.
    const Error failure{"Apertium", 7, "pipeline died"};
    session->fail(failure);
    queue.runUntilIdle();
    EXPECT_EQ(result.error, failure);
    EXPECT_FALSE(result.translationError.has_value());
}

TEST_F(TranslationProviderTest, CancellingTheCallerEndsTheWaitAtOnce) {
    TranslationSessionConfiguration config{"en", "es", std::nullopt};
    auto session = services.makeFakeSession(config);
    provider.setSession(session, config);
    auto handle = run("hello");
    queue.runUntilIdle();
    // Cancelling a run still waiting on the session must record the cancellation without any
    // answer.
    handle.cancel();
    queue.runUntilIdle();
    EXPECT_TRUE(result.cancelled);
    session->succeed("late");  // an answer after the cancellation goes nowhere
    queue.runUntilIdle();
    EXPECT_FALSE(result.text.has_value());
}

TEST_F(TranslationProviderTest, SetSessionReplacesBothEvenForAnEqualConfiguration) {
    TranslationSessionConfiguration config{"en", "es", std::nullopt};
    auto first = services.makeFakeSession(config);
    auto second = services.makeFakeSession(config);
    provider.setSession(first, config);
    provider.setSession(second, config);
    // A second setSession with an equal configuration still swaps in the new session.
    EXPECT_EQ(provider.session(), second);
    EXPECT_EQ(provider.sessionConfig(), config);
}

TEST_F(TranslationProviderTest, WarmUpAsksForThePairsStatus) {
    // The status request is recorded at once, without running the queue.
    provider.prepareTranslation("en", "pt-BR");
    ASSERT_EQ(services.statusRequests.size(), 1u);
    EXPECT_EQ(services.statusRequests[0].source, "en");
    EXPECT_EQ(services.statusRequests[0].target, "pt-BR");
}

TEST(TranslationErrorText, BothCasesHaveTheirLocalizedDescription) {
    EnglishLocalizer localizer;
    EXPECT_EQ(translation_error::errorDescription(TranslationError::unsupportedOS, localizer),
              "On-device translation needs Apertium (the apertium package) with a language pair installed.");
    // The unsupportedOS case converts to an Error with code 1.
    EXPECT_EQ(translation_error::toError(TranslationError::unsupportedOS, localizer).code, 1);
}

TEST(SystemVersionParsing, AcceptsDottedNumbersOnly) {
    // Only major and minor are kept. A missing minor becomes 0, and a third component is dropped.
    EXPECT_EQ(SystemVersion::parse("26.4"), (SystemVersion{26, 4}));
    EXPECT_EQ(SystemVersion::parse("26"), (SystemVersion{26, 0}));
    EXPECT_EQ(SystemVersion::parse("26.4.1"), (SystemVersion{26, 4}));
    // Empty, non-numeric, a trailing or leading dot, four components, a sign and a comma separator
    // all fail to parse.
    for (const char* bad : {"", "x", "26.", ".4", "26.4.1.2", "-1", "26,4"}) {
        EXPECT_FALSE(SystemVersion::parse(bad).has_value()) << bad;
    }
    // Together these place kLowLatencySystemVersion above 26.3 and at or below 26.4.
    EXPECT_TRUE((SystemVersion{26, 4} >= kLowLatencySystemVersion));
    EXPECT_FALSE((SystemVersion{26, 3} >= kLowLatencySystemVersion));
}

TEST(SystemVersionParsing, LinuxTakesTheOlderPathsUnlessTheSettingSaysOtherwise) {
    InMemoryPreferencesStore preferences;
    // With no stored setting, the version is kBaselineSystemVersion.
    EXPECT_EQ(FixedSystemInfo::fromPreferences(preferences).systemVersion(), kBaselineSystemVersion);
    preferences.setString(kSystemVersionKey, "not a version");
    // An unparsable setting does not count as new enough for the analyzer path.
    EXPECT_FALSE(FixedSystemInfo::fromPreferences(preferences).isAtLeast(kAnalyzerSystemVersion));
    preferences.setString(kSystemVersionKey, "26.4");
    // A setting of "26.4" clears both the analyzer and the low-latency thresholds.
    auto newer = FixedSystemInfo::fromPreferences(preferences);
    EXPECT_TRUE(newer.isAtLeast(kAnalyzerSystemVersion));
    EXPECT_TRUE(newer.isAtLeast(kLowLatencySystemVersion));
}

}  // namespace
}  // namespace ovara
