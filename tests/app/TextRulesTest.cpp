// Main thread (plain functions). Text rules on inputs where hand-made Unicode
// tables go wrong: scripts with spacing marks, joiners, flags, broken bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppStateText.h"
#include "values/Utf8.h"

namespace ovara {
namespace {

// One counting case: what labels a failure, and characters is the expected number of
// user-perceived characters in text.
struct CountCase {
    const char* what;
    const char* text;
    std::size_t characters;
};

// Regional indicators pair up from the start, so three make one flag and one lone indicator. A ZWJ
// joins only pictographic emoji, so it leaves letters and two flags apart. Each broken piece
// counts as one replacement character, so the encoded surrogate's three bytes count as three, plus
// one for a.
const std::vector<CountCase> kCountCases = {
    {"empty", "", 0},
    {"Thai ko kai + sara am (spacing mark)", "\xE0\xB8\x81\xE0\xB8\xB3", 1},
    {"Thai word", "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", 3},
    {"Devanagari ka + vowel sign i", "\xE0\xA4\x95\xE0\xA4\xBF", 1},
    {"Devanagari conjunct ksa", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7", 1},
    {"family joined by ZWJ", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
    {"rainbow flag (white flag, VS16, ZWJ, rainbow)", "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88", 1},
    {"two regional-indicator flags joined by ZWJ",
     "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xE2\x80\x8D\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2},
    {"letters joined by ZWJ", "a\xE2\x80\x8D" "b", 2},
    {"one flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},
    {"three regional indicators", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", 2},
    {"thumbs up with skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},
    {"Hangul jamo L V T", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1},
    {"Hangul syllables", "\xED\x95\x9C\xEA\xB8\x80", 2},
    {"CR LF", "\r\n", 1},
    {"LF CR", "\n\r", 2},
    {"e with two combining marks", "e\xCC\x81\xCC\x82", 1},
    {"Arabic number sign prepended to a digit", "\xD8\x80" "1", 1},
    {"invalid bytes, one replacement each", "\xFF\xFE", 2},
    {"truncated sequence is one replacement", "\xE2\x82", 1},
    {"letter then truncated sequence", "a\xC3", 2},
    {"surrogate encoded in UTF-8", "\xED\xA0\x80" "a", 4},
};

TEST(TextRules, CountsUserPerceivedCharacters) {
    for (const auto& c : kCountCases) {
        // Every case here avoids the listed punctuation, so usability reduces to a count of at
        // least two.
        EXPECT_EQ(transcript_text::graphemeCount(c.text), c.characters) << c.what;
        // A text of two or more characters with one outside ".!?,;: " is usable.
        EXPECT_EQ(transcript_text::isUsable(c.text), c.characters >= 2) << c.what;
    }
    EXPECT_EQ(transcript_text::graphemeCount("abcdef", 2), 2u) << "counting stops at the limit";
}

TEST(TextRules, TrimsUnicodeSpaceAndKeepsEverythingElse) {
    struct Case {
        const char* what;
        const char* text;
        const char* trimmed;
    };
    // Only characters with the Unicode White_Space property are trimmed; the Mongolian vowel
    // separator and the byte order mark lack it and stay. A combining mark after a leading space
    // stays even though it clusters with that space, and invalid bytes are kept as they are.
    const std::vector<Case> cases = {
        {"NBSP and ideographic space", "\xC2\xA0word\xE3\x80\x80", "word"},
        {"ogham space, em space, medium math space", "\xE1\x9A\x80\xE2\x80\x83word\xE2\x81\x9F", "word"},
        {"CR LF around", "\r\nword\r\n", "word"},
        {"Thai with NBSP", "\xC2\xA0\xE0\xB8\x81\xE0\xB8\xB3\xC2\xA0", "\xE0\xB8\x81\xE0\xB8\xB3"},
        {"leading combining mark stays", " \xCC\x81" "a ", "\xCC\x81" "a"},
        {"Mongolian vowel separator is not space", "\xE1\xA0\x8Eword", "\xE1\xA0\x8Eword"},
        {"byte order mark is not space", "\xEF\xBB\xBFword", "\xEF\xBB\xBFword"},
        {"invalid bytes are kept", " \xFF" "a\xC3 ", "\xFF" "a\xC3"},
        {"only invalid bytes", "\t\xFE\t", "\xFE"},
    };
    for (const auto& c : cases) EXPECT_EQ(transcript_text::trimmed(c.text), c.trimmed) << c.what;
}

// This is canonical, not compatibility, equivalence: a Hangul syllable decomposes algorithmically
// into its jamo and compares equal.
TEST(TextRules, CanonicalEquivalenceAcrossScripts) {
    // Hangul syllable against its jamo; Devanagari nukta letter against its decomposition.
    EXPECT_TRUE(transcript_text::canonicallyEqual("\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"));
    EXPECT_TRUE(transcript_text::canonicallyEqual("\xE0\xA4\xA9", "\xE0\xA4\xA8\xE0\xA4\xBC"));
    EXPECT_FALSE(transcript_text::canonicallyEqual("\xE0\xB8\x81\xE0\xB8\xB3", "\xE0\xB8\x81\xE0\xB9\x8D\xE0\xB8\xB2"))
        << "sara am only has a compatibility decomposition";
}

TEST(Utf8, DecodesWellFormedAndMarksEachMaximalBrokenPiece) {
    struct Case {
        const char* what;
        // Unlike CountCase, text is a std::string here, so it can hold an embedded NUL.
        std::string text;
        std::vector<char32_t> codePoints;
        std::vector<std::size_t> lengths;
    };
    constexpr char32_t kBad = utf8::kReplacement;
    // An overlong lead, a surrogate second byte and a code point past the top each end the piece
    // at its first byte, so every byte becomes its own replacement. A valid start cut short by a
    // is one two-byte piece. The NUL case builds its string with an explicit length of 2, so the
    // NUL is part of the text.
    const std::vector<Case> cases = {
        {"ASCII and four-byte", "a\xF0\x9F\x87\xA9", {U'a', 0x1F1E9}, {1, 4}},
        {"NUL is a character", std::string("\0b", 2), {0, U'b'}, {1, 1}},
        {"overlong slash", "\xC0\xAF", {kBad, kBad}, {1, 1}},
        {"surrogate", "\xED\xA0\x80", {kBad, kBad, kBad}, {1, 1, 1}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}, {1, 1, 1, 1}},
        {"truncated three-byte", "\xE2\x82" "a", {kBad, U'a'}, {2, 1}},
        {"lone continuation", "\x80", {kBad}, {1}},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> points;
        std::vector<std::size_t> lengths;
        // Decoding walks by each returned length, so every piece, broken or not, must report at
        // least one byte for the loop to advance.
        for (std::size_t i = 0; i < c.text.size();) {
            utf8::CodePoint p = utf8::decode(c.text, i);
            // valid must agree with whether the value is the replacement character, so none of
            // these well-formed inputs contains that character itself.
            EXPECT_EQ(p.valid, p.value != kBad) << c.what;
            points.push_back(p.value);
            lengths.push_back(p.length);
            i += p.length;
        }
        EXPECT_EQ(points, c.codePoints) << c.what;
        EXPECT_EQ(lengths, c.lengths) << c.what;
    }
}

}  // namespace
}  // namespace ovara
