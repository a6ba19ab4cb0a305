/*
 * Tests the text rules in transcript_text, then how AppState takes in interim and final
 * transcripts. The table tests trim their input first, then check isUsable, wordCount or
 * canonicallyEqual against expected results. The TranscriptIntake fixture gives each test a
 * session and a pill showing listening. Each test then checks what the handlers change in the
 * transcript, the pill, the segment ID and the requests sent to that session.
 */
#include <string>
#include <vector>

#include "AppStateFixture.h"
#include "app/AppStateText.h"

namespace ovara::testing {
namespace {

// Usable means that, after trimming, the text has at least two characters as a reader sees them,
// and that not all of them come from the punctuation-and-space set used by the false rows. A
// hyphen, an ellipsis or an ideographic stop counts as content, so "--" passes.
TEST(TranscriptText, UsableTextRule) {
    struct Case {
        const char* text;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"a", false},
        {".", false},
        {"ab", true},
        {"a.", true},
        {"1!", true},
        {"..", false},
        {"?!", false},
        {", ;", false},
        {" :;, ", false},
        {"a\t.", true},                    // the tab is content
        {"\t.", false},                    // trims to the full stop
        {"e\xCC\x81", false},              // e + combining acute: one character
        {"\xC3\xA9\xC3\xA9", true},        // two accented letters
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", false},  // thumbs up with skin tone: one
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", false},  // one flag
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", true},  // two flags
        {"\xE2\x80\xA6\xE2\x80\xA6", true},           // ellipses are content
        {"\xE3\x80\x82\xE3\x80\x82", true},           // ideographic full stops are content
        {"--", true},
        {"\xED\x95\x9C", false},           // one Hangul syllable
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", false},  // the same syllable as jamo
    };
    for (const auto& c : cases) {
        // Trimmed first, as the intake does with "  hello \n", so edge white space never counts
        // toward the two characters.
        std::string cleaned = transcript_text::trimmed(c.text);
        EXPECT_EQ(transcript_text::isUsable(cleaned), c.usable) << '"' << c.text << '"';
    }
}

// Only leading and trailing white space and newlines are removed; inner runs, tabs included, stay
// as they are.
TEST(TranscriptText, TrimsTheWhitespaceAndNewlineSet) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const std::vector<Case> cases = {
        {"  word \n", "word"},
        {"\t\r\v\fword\x0B", "word"},
        {"\xC2\xA0word\xE3\x80\x80", "word"},               // no-break and ideographic spaces
        {"\xE2\x80\xA8word\xE2\x80\xA9\xC2\x85", "word"},   // line/paragraph separators, NEL
        {"\xE2\x80\x8Aword\xE2\x80\xAF", "word"},           // hair space, narrow no-break space
        {"two  words", "two  words"},
        {"a\tb", "a\tb"},
        {"\xE2\x80\x8Bword", "\xE2\x80\x8Bword"},           // zero-width space is not white space
        {" \n\t ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(transcript_text::trimmed(c.text), c.trimmed) << '"' << c.text << '"';
}

// Only U+0020 separates words, and empty pieces are skipped: "one two  three " counts 3, while a
// tab, a no-break space or a newline joins its neighbours into one word.
TEST(TranscriptText, WordsSplitOnU0020Only) {
    EXPECT_EQ(transcript_text::wordCount(""), 0u);
    EXPECT_EQ(transcript_text::wordCount("one two  three "), 3u);
    EXPECT_EQ(transcript_text::wordCount("one\ttwo"), 1u);
    EXPECT_EQ(transcript_text::wordCount("one\xC2\xA0two\nthree"), 1u);
}

// Equality here is canonical equivalence, not byte equality; text that differs in its letters or
// in a mark that only one side has is never equal.
TEST(TranscriptText, CanonicalEquivalence) {
    EXPECT_TRUE(transcript_text::canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81"));
    EXPECT_TRUE(transcript_text::canonicallyEqual("\xEC\x95\x88", "\xE1\x84\x8B\xE1\x85\xA1\xE1\x86\xAB"));
    // Marks of different classes in either order are equivalent; the same class is not.
    EXPECT_TRUE(transcript_text::canonicallyEqual("a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81"));
    EXPECT_FALSE(transcript_text::canonicallyEqual("a\xCC\x81\xCC\x80", "a\xCC\x80\xCC\x81"));
    EXPECT_FALSE(transcript_text::canonicallyEqual("cafe", "caf\xC3\xA9"));
    EXPECT_FALSE(transcript_text::canonicallyEqual("\xEF\xAC\x81", "fi"));  // compatibility only
    EXPECT_FALSE(transcript_text::canonicallyEqual("cafe", "cafe\xCC\x81"));
    // Equivalence also holds inside longer text, not only for whole strings.
    EXPECT_TRUE(transcript_text::canonicallyEqual("a cafe\xCC\x81 b", "a caf\xC3\xA9 b"));
    EXPECT_FALSE(transcript_text::canonicallyEqual("caf\xC3\xA9", "caf\xC3\xA8"));
}

class TranscriptIntake : public AppStateFixture {
protected:
    // Each test starts with a session and the pill showing listening, which is the state the
    // intake rules branch on.
    void SetUp() override {
        session = giveSession();
        app().pillState = PillState::listening;
    }
    std::shared_ptr<fakes::FakeTranslationSession> session;
};

TEST_F(TranscriptIntake, FirstUsableInterimTextOpensTheTranslatingPill) {
    AppState& s = app();
    std::vector<std::string> order;
    // These observers record the order in which one handler call notifies the transcript, the pill
    // and the shown translation.
    auto a = s.currentTranscript.observe([&] { order.push_back("transcript"); });
    auto b = s.pillState.observe([&] { order.push_back("pill"); });
    auto c = s.currentTranslation.observe([&] { order.push_back("queue"); });
    s.translationAvailable = false;  // the queue then shows the text at once: its turn is visible
    s.handleInterimTranscript("  hello \n");
    EXPECT_EQ(s.currentTranscript.peek(), "hello");
    EXPECT_FALSE(s.currentTranscriptIsFinal.peek());
    EXPECT_EQ(s.pillState.peek(), PillState::translating);
    EXPECT_EQ(order, (std::vector<std::string>{"transcript", "pill", "queue"}));
    s.translationAvailable = true;
    // Later interim text keeps the pill translating. With translation on again the text goes to
    // the session, which has had no earlier request, so it becomes request 0.
    s.handleInterimTranscript("hello again and more");
    EXPECT_EQ(s.pillState.peek(), PillState::translating);
    settle();
    EXPECT_EQ(session->requestText(0), "hello again and more");
}

// While the pill shows listening, unusable interim text clears the shown transcript; once the pill
// is translating, the transcript is left as it was. Neither case sends a request.
TEST_F(TranscriptIntake, RejectedInterimTextClearsOnlyWhileListening) {
    AppState& s = app();
    s.currentTranscript.set("earlier");
    s.handleInterimTranscript("   ");
    EXPECT_EQ(s.currentTranscript.peek(), "");
    s.pillState = PillState::translating;
    s.currentTranscript.set("shown");
    s.handleInterimTranscript(". ");
    EXPECT_EQ(s.currentTranscript.peek(), "shown");
    settle();
    EXPECT_EQ(session->requestCount(), 0u);
}

// A final is trimmed, flagged as final and given segment 1, but unlike interim text it does not
// open the translating pill.
TEST_F(TranscriptIntake, FinalTextIsTranslatedButLeavesThePill) {
    AppState& s = app();
    s.handleFinalTranscript("Good night.\n");
    EXPECT_EQ(s.currentTranscript.peek(), "Good night.");
    EXPECT_TRUE(s.currentTranscriptIsFinal.peek());
    EXPECT_EQ(s.pillState.peek(), PillState::listening);
    EXPECT_EQ(s.currentTranslationSegmentID(), 1);
    settle();
    EXPECT_EQ(session->requestText(0), "Good night.");
}

// An unusable final changes nothing: the transcript, the final flag and segment ID 0 all stay, and
// no request is sent.
TEST_F(TranscriptIntake, RejectedFinalTextChangesNothing) {
    AppState& s = app();
    s.currentTranscript.set("kept");
    s.currentTranscriptIsFinal = false;
    s.handleFinalTranscript("?");
    EXPECT_EQ(s.currentTranscript.peek(), "kept");
    EXPECT_FALSE(s.currentTranscriptIsFinal.peek());
    EXPECT_EQ(s.currentTranslationSegmentID(), 0);
    settle();
    EXPECT_EQ(session->requestCount(), 0u);
}

// The identical second text causes no transcript notification, and the queue drops it once the
// first is answered, so only one request ever runs.
TEST_F(TranscriptIntake, RepeatedInterimTextReachesTheQueueWhichDropsIt) {
    AppState& s = app();
    int transcriptChanges = 0;
    auto sub = s.currentTranscript.observe([&] { ++transcriptChanges; });
    s.handleInterimTranscript("same words");
    s.handleInterimTranscript("same words");
    EXPECT_EQ(transcriptChanges, 1);
    settle();
    session->succeed("mesmas palavras");
    settle();
    EXPECT_EQ(session->requestCount(), 1u) << "the repeat neither ran nor waited";
}

// The handler objects act on the state while it exists and do nothing once it is destroyed;
// reaching SUCCEED without a crash is the pass.
TEST_F(TranscriptIntake, WeakHandlersDoNothingOnceTheStateIsGone) {
    auto interim = app().interimTranscriptHandler();
    auto final = app().finalTranscriptHandler();
    interim("still here");
    EXPECT_EQ(app().currentTranscript.peek(), "still here");
    state.reset();
    interim("gone now");
    final("gone now");
    SUCCEED();
}

}  // namespace
}  // namespace ovara::testing
