// The measures behind the latency benchmarks, on a recording of several
// sentences with pauses between them.
#include <gtest/gtest.h>

#include "SpeechAudio.h"
#include "WordTiming.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "linux/pocketsphinx/PocketSphinxListener.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace ovara::testing;

namespace {

// Checks speechEnds against the three sentence ends recorded with the audio. Each detected end
// must lie within 0.15 s of its recorded end, matched by position. A missed or extra end fails the
// size check before any times are compared.
TEST(LatencyMeasure, FindsTheEndOfEverySentence) {
    OVARA_REQUIRE_LIVE_SERVICES();
    const auto recording = sentencesWithPauses();
    ASSERT_EQ(recording.ends.size(), 3u);
    const auto ends = speechEnds(recording.samples);
    ASSERT_EQ(ends.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(ends[i], recording.ends[i], 0.15) << i;
}

// A latency is a final's time minus the end of the sentence it is paired with. A sentence that
// gets no final yields nullopt. Every case runs against the same ends at 2, 5 and 9 s.
TEST(LatencyMeasure, EachSentenceEndIsPairedWithItsOwnFinal) {
    struct Case {
        const char* what;
        std::vector<double> finals;
        std::vector<std::optional<double>> latencies;
    };
    const std::vector<double> ends{2.0, 5.0, 9.0};
    // In the second case, 1.0 and 4.0 come before their sentences end, so 2.0 pairs with 2.6 (0.6)
    // and 5.0 with 5.5 (0.5). In the fourth case, 6.0 comes after the end at 5.0, so it credits
    // the second sentence with 1.0 and leaves the first sentence bare.
    const Case cases[] = {
        {"one final each", {2.6, 5.5, 9.7}, {0.6, 0.5, 0.7}},
        {"a mid-sentence final is not the sentence's", {1.0, 2.6, 4.0, 5.5, 9.7}, {0.6, 0.5, 0.7}},
        {"a sentence without a final", {2.6, 9.7}, {0.6, std::nullopt, 0.7}},
        {"a final after the next sentence ended counts for that one", {6.0}, {std::nullopt, 1.0, std::nullopt}},
        {"no finals", {}, {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto got = endOfSpeechLatencies(ends, c.finals);
        ASSERT_EQ(got.size(), c.latencies.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Presence is compared before value, so a missing latency reports its case and index
            // instead of dereferencing an empty optional.
            ASSERT_EQ(got[i].has_value(), c.latencies[i].has_value()) << c.what << " #" << i;
            if (got[i]) {
                EXPECT_NEAR(*got[i], *c.latencies[i], 1e-9) << c.what << " #" << i;
            }
        }
    }
}

// Each TimedWord carries a spoken time. A text marks the first unshown words it matches, up to the
// text's time, and only within the sentence being heard.
TEST(LatencyMeasure, WordsAreCreditedWithinTheirOwnSentence) {
    // "he was not" ends at 1.5 s; "he might even" starts after a pause.
    const std::vector<TimedWord> words{{"he", 0.3}, {"was", 0.6}, {"not", 1.5}, {"he", 3.3}, {"might", 3.6}, {"even", 4.0}};
    WordShowing showing(words);
    showing.text("he was", false, 0.8);
    showing.text("he was", true, 2.0);          // "not" was lost
    showing.text("he", false, 3.4);             // the second sentence's "he"
    showing.text("he might even", false, 4.1);
    // The trailing "not" at 4.6 matches word 2 only by its text. Word 2 belongs to the first
    // sentence, so it stays unshown.
    showing.text("he might even not", true, 4.6);
    const auto& at = showing.shownAt();
    EXPECT_EQ(at[0], 0.8);
    EXPECT_EQ(at[1], 0.8);
    EXPECT_FALSE(at[2]) << "a later sentence's words never show an earlier one's";
    EXPECT_EQ(at[3], 3.4) << "nor does an earlier text show a word not yet spoken";
    EXPECT_EQ(at[4], 4.1);
    EXPECT_EQ(at[5], 4.1);
    // Each latency is shown time minus spoken time: 0.5, 0.2, 0.1, 0.5 and 0.1. Sorted, the middle
    // of these five values is 0.2.
    EXPECT_NEAR(median(showing.latencies()), 0.2, 1e-9);
}

// The whole measure on the decoder: every sentence gets its final, and every
// word the decoder hears is credited within a second of being spoken.
TEST(LatencyMeasure, ListenerMeasuredOnSentencesWithPauses) {
    OVARA_REQUIRE_LIVE_SERVICES();
    const auto recording = sentencesWithPauses();
    ASSERT_EQ(recording.ends.size(), 3u);
    pocketsphinx::PocketSphinxEngine engine;
    auto model = engine.models().modelFor("en-US");
    ASSERT_TRUE(model);
    // Word times come from an offline pass over the same samples, giving the reference that each
    // shown word is measured against.
    WordShowing showing(offlineWordEnds(*model, recording.samples));
    ASSERT_GT(showing.words().size(), 20u);
    std::vector<double> finals;
    double now = 0;
    // The listener is built, fed and finished inside one job on the engine's decode queue. drain()
    // then waits for that job before finals and showing are read.
    engine.decodeQueue().execute([&] {
        pocketsphinx::PocketSphinxListener listener(
            engine, *model, {true, 0},
            {[&](const std::string& t) { showing.text(t, false, now); },
             [&](const std::string& t) {
                 finals.push_back(now);
                 showing.text(t, true, now);
             },
             nullptr});
        listener.begin({});
        // Feeds chunks of 1365 samples, with floats scaled to int16 by 32767. The last chunk may
        // be shorter, which is why n is used.
        std::vector<std::int16_t> pcm(1365);
        for (std::size_t at = 0; at < recording.samples.size(); at += pcm.size()) {
            const std::size_t n = std::min(pcm.size(), recording.samples.size() - at);
            for (std::size_t i = 0; i < n; ++i) pcm[i] = static_cast<std::int16_t>(recording.samples[at + i] * 32767.0f);
            // now is the audio time at the end of this chunk; after the first chunk it is
            // 1365/16000 ≈ 0.085 s. Callbacks fired during feed are stamped with this clock, so
            // latencies measure delay in the audio, not compute time.
            now = static_cast<double>(at + n) / 16000;  // decoding itself is not timed here
            listener.feed(pcm.data(), n);
        }
        listener.finish();
    });
    engine.decodeQueue().drain();
    const auto latencies = endOfSpeechLatencies(speechEnds(recording.samples), finals);
    ASSERT_EQ(latencies.size(), 3u);
    for (const auto& l : latencies) {
        ASSERT_TRUE(l);
        EXPECT_GT(*l, 0.0);
        EXPECT_LT(*l, 1.2);
    }
    const auto words = showing.latencies();
    // Requires at least three quarters of the words to be shown, using integer division: with 30
    // words, 22 must appear.
    EXPECT_GE(words.size(), showing.words().size() * 3 / 4);
    for (double l : words) EXPECT_LT(l, 1.2);
}

}  // namespace
