/*
 * Runs real Apertium translations with the machine's installed modes, so each test first requires
 * live services. Sessions are made from ApertiumTranslationServices with default options for an
 * English source, and translateAndWait blocks until the outcome is either text or an Error. The
 * tests cover direct and pivoted routes, recovery after one of the session's processes is killed,
 * and input bytes that the stream format or the tools treat specially. They also cover
 * unknown-word marks, the spacing a dropped pronoun leaves, no request shifting the next one's
 * answer, and AppState showing a real translation from end to end.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "fakes/FakeAudioRouting.h"
#include "fakes/FakeSessionServices.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "support/LiveServices.h"

namespace ovara::apertium {
namespace {

using namespace std::string_literals;

// "beach" in this sentence gives the target words the tests below look for.
const std::string kSentence = "The weather is nice today and we are going to the beach.";

// Folds an error into a string prefixed with "error: ", so comparisons and failure messages show
// it instead of std::get throwing.
std::string textOf(const TranslationOutcome& outcome) {
    if (auto* error = std::get_if<Error>(&outcome)) return "error: " + error->localizedDescription;
    return std::get<std::string>(outcome);
}

// Translates the sentence from English and checks the text came back changed,
// holding `word` and no unknown-word marks.
void expectTranslation(const char* target, std::size_t modes, const char* word) {
    // Default options, so the route comes from the machine's mode folders. modes is how many modes
    // the route must chain: 1 for a direct pair, 2 for a pivot.
    ApertiumTranslationServices services;
    ASSERT_EQ(services.status("en", target), LanguageAvailabilityStatus::installed);
    auto route = services.installedRoute("en", target);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->size(), modes);
    auto session = services.makeApertiumSession({"en", target, std::nullopt});
    auto outcome = session->translateAndWait(kSentence);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << textOf(outcome);
    const std::string& translated = std::get<std::string>(outcome);
    EXPECT_FALSE(translated.empty());
    EXPECT_NE(translated, kSentence);
    EXPECT_NE(translated.find(word), std::string::npos) << translated;
    // '*', '#' and '@' are the marks Apertium puts on unknown or ungenerated words. kSentence
    // contains none of them, so any found here came from the translator.
    EXPECT_EQ(translated.find_first_of("*#@"), std::string::npos) << translated;
}

TEST(ApertiumSessionThreaded, TranslatesEnglishToSpanishDirectly) {
    OVARA_REQUIRE_LIVE_SERVICES();
    // "playa" is Spanish for beach.
    expectTranslation("es", 1, "playa");
}

TEST(ApertiumSessionThreaded, TranslatesEnglishToBrazilianPortugueseThroughSpanish) {
    OVARA_REQUIRE_LIVE_SERVICES();
    // Two modes, English to Spanish and then on to Portuguese; "praia" is Portuguese for beach.
    expectTranslation("pt-BR", 2, "praia");
}

TEST(ApertiumSessionThreaded, KilledPipelineFailsOneRequestAndTheNextSucceeds) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ApertiumTranslationServices services;
    auto session = services.makeApertiumSession({"en", "es", std::nullopt});
    // The first answer becomes the reference for later requests, and making it starts the pipeline
    // so processIds has ids to report.
    auto expected = textOf(session->translateAndWait("Good morning."));
    auto pids = session->processIds();
    // With more than three processes, size/2 is neither the first nor the last stage (for 4
    // processes it is index 2 of 0 to 3), so the SIGKILL below breaks the chain in its middle.
    ASSERT_GT(pids.size(), 3u);
    ::kill(pids[pids.size() / 2], SIGKILL);

    // The next request meets the broken chain and must fail with kTranslationFailed rather than
    // hang or return text.
    auto failed = session->translateAndWait("Good morning.");
    ASSERT_TRUE(std::holds_alternative<Error>(failed)) << textOf(failed);
    EXPECT_EQ(std::get<Error>(failed).code, kTranslationFailed);

    // The request after that must match the reference, and new process ids show the pipeline was
    // started again.
    EXPECT_EQ(textOf(session->translateAndWait("Good morning.")), expected);
    EXPECT_NE(session->processIds(), pids);
}

TEST(ApertiumSessionThreaded, NulAndControlBytesDoNotDesynchroniseLaterRequests) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ApertiumTranslationServices services;
    auto session = services.makeApertiumSession({"en", "es", std::nullopt});
    const std::string later = "The house is big.";
    auto expected = textOf(session->translateAndWait(later));

    // The s suffix keeps the embedded NUL; without it the literal would end after "The cat". The
    // text also holds control bytes, an escape sequence, brackets, ^, $, /, @, <, >, braces and a
    // backslash.
    auto noisy = session->translateAndWait("The cat\0 sleeps\x01\x02\x1B[0m in the [sun] ^$ /@<>{}\\\n"s);
    ASSERT_TRUE(std::holds_alternative<std::string>(noisy)) << textOf(noisy);
    EXPECT_NE(std::get<std::string>(noisy).find("gato"), std::string::npos) << textOf(noisy);
    EXPECT_NE(std::get<std::string>(noisy).find("[sol]"), std::string::npos) << textOf(noisy);

    // Repeated three times, so a request answered one slot late, behind a stray answer the noisy
    // text left queued, shows up as a mismatch.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(textOf(session->translateAndWait(later)), expected) << i;
}

// Characters Apertium's stream format, its analysers or its null-flush mode
// treat specially come back as the plain characters they were, with no
// unknown-word marks, and no request waits for its timeout.
TEST(ApertiumSessionThreaded, SpecialCharactersComeBackAsWritten) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ApertiumTranslationServices services;
    auto session = services.makeApertiumSession({"en", "es", std::nullopt});
    // Each case pairs an input with the exact Spanish expected back.
    struct Case {
        std::string text;
        std::string translated;
    };
    const std::vector<Case> cases = {
        {"a/b house", "Un/b casa"},
        {"a<b house", "Un<b casa"},
        {"a#b house", "Un#b casa"},
        {"the cat~ house", "La casa~ de gato"},
        {"the house ends ^", "Los fines de casa ^"},
        {"the house*", "La casa*"},
        {"@the [house] {is} $big\\", "@La [casa] {es} $grande\\"},
        {"the\0house"s, "La casa"},
        {"the\x01house\x1F", "La casa"},
        {"the\xEF\xBF\xBFhouse", "La casa"},
        {"the\xEF\xB7\x90house", "La casa"},
    };
    // A request that waited for its timeout would answer with an error and
    // leave programs started afresh behind it, however busy the machine.
    const auto pids = session->processIds();
    // Every case must match exactly, and processIds must then be unchanged: a request that timed
    // out would have restarted the programs under new ids.
    for (const auto& c : cases) EXPECT_EQ(textOf(session->translateAndWait(c.text)), c.translated) << c.text;
    EXPECT_EQ(session->processIds(), pids);
}

// Words Apertium does not know come back plain, wherever they stand: even
// glued to a number, through the pivot and on the direct pair, while the
// text's own '*', '@' and '#' stay.
TEST(ApertiumSessionThreaded, NoUnknownWordMarkReachesTheText) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ApertiumTranslationServices services;
    struct Case {
        const char* target;
        std::string text;
        std::string translated;
    };
    // Expected outputs are compared whole, byte escapes included, and the input's own '*', '@' and
    // '#' must still be there.
    const std::vector<Case> cases = {
        {"pt-BR", "the 31st house", "A 31.\xC2\xAA casa"},
        {"pt-BR", "the 1st and 2nd floors", "O 1.\xC2\xBA e 2.os andares"},
        {"pt-BR", "the blorfy cat", "O blorfy gato"},
        {"pt-BR", "3*4 houses, a@b and #1", "3*4 casas, um@b e #1"},
        {"es", "the blorfy cat", "El blorfy gato"},
        {"es", "the 31st house", "La 31.\xC2\xAA casa"},
    };
    // One session per target, made on first use and kept in the map, so later cases for the same
    // target run through the same pipeline.
    std::map<std::string, std::shared_ptr<ApertiumSession>> sessions;
    for (const auto& c : cases) {
        auto& session = sessions[c.target];
        if (!session) session = services.makeApertiumSession({"en", c.target, std::nullopt});
        EXPECT_EQ(textOf(session->translateAndWait(c.text)), c.translated) << c.target << ": " << c.text;
    }
}

// A pronoun Spanish leaves out leaves no double space, directly or through the pivot.
TEST(ApertiumSessionThreaded, ADroppedPronounLeavesOneSpace) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ApertiumTranslationServices services;
    // Both the direct route and the pivot through Spanish are checked with the same two sentences.
    for (const char* target : {"es", "pt-BR"}) {
        auto session = services.makeApertiumSession({"en", target, std::nullopt});
        for (const char* text : {"a kinder woman she could have been", "we know he said it"}) {
            const std::string translated = textOf(session->translateAndWait(text));
            // A double space anywhere in the answer fails the case, with the target, the input and
            // the output in the message.
            EXPECT_EQ(translated.find("  "), std::string::npos) << target << ": " << text << " -> " << translated;
        }
    }
}

// Whatever one segment holds, the next one gets its own answer.
TEST(ApertiumSessionThreaded, NoSegmentShiftsTheNextOnesAnswer) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ApertiumTranslationServices services;
    auto session = services.makeApertiumSession({"en", "es", std::nullopt});
    const std::string next = "The dog is small.";
    const std::string expected = textOf(session->translateAndWait(next));
    // Pins the reference to a known answer, so a wrong first translation fails here instead of
    // becoming the baseline.
    ASSERT_EQ(expected, "El perro es pequeño.");
    // Stream-format syntax, a backslash, newlines, a NUL, a run of 3000 '^' and raw byte
    // sequences. Each bad input's own answer is ignored; only the next request's answer is
    // checked.
    for (const std::string& bad : {"x\xEF\xBF\xBF y"s, "ends ^"s, "a\0b"s, "[t1]"s, "^a<n>$"s, "\\"s, "x\xEF\xBF\xBE"s,
                                  "one\ntwo\r\n"s, std::string(3000, '^'), "*#@~+|"s}) {
        (void)session->translateAndWait(bad);
        EXPECT_EQ(textOf(session->translateAndWait(next)), expected) << "after " << bad;
    }
}

// Drives AppState from end to end: the config is computed on the realtime queue, a real Apertium
// session is handed in, and a final transcript must appear as a final translation containing
// "playa".
TEST(ApertiumSessionThreaded, SessionStateShowsRealTranslations) {
    OVARA_REQUIRE_LIVE_SERVICES();
    RealtimeMainQueue queue;
    InMemoryPreferencesStore preferences;
    preferences.setString("languageTo", "es");
    EnglishLocalizer localizer;
    FixedSystemInfo systemInfo;
    ApertiumTranslationServices services;
    fakes::FakeSessionServices session;
    AppState state(session.environment(queue, preferences, localizer, services, systemInfo,
                                       std::make_unique<fakes::FakeAudioRouting>()));
    state.updateTranslationConfig();
    // runUntil runs the main queue until the predicate holds or five seconds pass; the config only
    // appears once that queue has run.
    ASSERT_TRUE(queue.runUntil([&] { return state.translationConfig.peek().has_value(); }, std::chrono::seconds(5)));
    auto config = *state.translationConfig.peek();
    state.onTranslationSessionReady(services.makeSession(config), config);

    // The transcript is padded with spaces and a newline, yet its translation must still contain
    // the expected word.
    state.handleFinalTranscript("  I like the beach. \n");
    ASSERT_TRUE(queue.runUntil([&] { return !state.currentTranslation.peek().empty(); }, std::chrono::seconds(10)));
    EXPECT_NE(state.currentTranslation.peek().find("playa"), std::string::npos) << state.currentTranslation.peek();
    EXPECT_TRUE(state.currentTranslationIsFinal.peek());
}

}  // namespace
}  // namespace ovara::apertium
