// Main thread.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "UiTestSupport.h"
#include "ui/overlay/CaptionLayout.h"

namespace ovara::ui::caption {
namespace {

QStringList words(const char* text) { return splitWords(QString::fromUtf8(text)); }

// Only the plain space separates words: runs of spaces collapse, leading and trailing spaces are
// dropped, and a tab or newline stays inside its word. wordIdentity joins its two numbers with a
// hyphen, so 7 and 12 give "7-12".
TEST(CaptionLayout, WordsSplitAtSpacesOnly) {
    EXPECT_EQ(words("  one  two   three "), (QStringList{"one", "two", "three"}));
    EXPECT_TRUE(words("     ").isEmpty());
    EXPECT_TRUE(words("").isEmpty());
    EXPECT_EQ(words("tab\there line\nfeed"), (QStringList{"tab\there", "line\nfeed"}));
    EXPECT_EQ(wordIdentity(7, 0), "7-0");
    EXPECT_EQ(wordIdentity(7, 12), "7-12");
}

// geometric is how many words of the line fit by width, and expected is the count findPhraseBreak
// should return; when no phrase end qualifies the two are equal.
struct BreakCase {
    const char* name;
    const char* words;
    int geometric;
    int expected;
};

// A break moves back to just after the rightmost word that ends in a comma, semicolon, colon,
// question or exclamation mark, full stop, en dash or em dash, but only if that word is in the
// window. Example "a b c, d e f" with 5 fitting: the window for 5 starts at word 3, so "c," wins
// and 3 is returned. In "a b, c d e f", "b," is word 2 and the line keeps 5. A closing
// parenthesis, quote, hyphen-minus, or a full stop followed by a combining mark does not end a
// phrase.
TEST(CaptionLayout, PhraseBreaksMoveBackOnlyWithinTheLastFortyPercent) {
    const BreakCase cases[] = {
        {"comma on the third of five", "a b c, d e f", 5, 3},
        {"comma on the second of five is outside the window", "a b, c d e f", 5, 5},
        {"line already ends a phrase", "a b, c d e. f", 5, 5},
        {"rightmost phrase end wins", "a b c, d; e f", 5, 4},
        {"two-word line never moves", "a, b c", 2, 2},
        {"one-word line never moves", "a, b", 1, 1},
        {"en dash", "a b c d\u2013 e f", 5, 4},
        {"em dash", "a b c d\u2014 e f", 5, 4},
        {"closing parenthesis", "a b c d) e f", 5, 5},
        {"quotation mark", "a b c d\" e f", 5, 5},
        {"hyphen-minus", "a b c d- e f", 5, 5},
        {"every break character", "a b c d? e", 5, 4},
        {"colon", "a b c d: e", 5, 4},
        {"exclamation", "a b c d! e", 5, 4},
        {"full stop with a combining mark is another character", "a b c d.\u0301 e f", 5, 5},
        {"right-to-left words with a comma", "\u05d0 \u05d1 \u05d2, \u05d3 \u05d4", 5, 3},
    };
    // Each row fails separately and prints its name, so one broken case does not hide the others.
    for (const BreakCase& c : cases) {
        EXPECT_EQ(findPhraseBreak(words(c.words), c.geometric), c.expected) << c.name;
    }
}

// For each geometric count g from 3 to 12, this is the lowest word count the break may move back
// to. The table equals g minus the whole part of 0.4·g; for example, g = 8 gives 8 − 3 = 5.
TEST(CaptionLayout, LowerBoundOfTheWindowByLineLength) {
    const int bounds[] = {2, 3, 3, 4, 5, 5, 6, 6, 7, 8};  // g = 3 … 12
    for (int g = 3; g <= 12; ++g) {
        const int bound = bounds[g - 3];
        QStringList line;
        // One word more than fits, so the line continues past the geometric break as it would in
        // real text.
        for (int i = 0; i < g + 1; ++i) line << QStringLiteral("w");
        // A comma on word number bound, the first word in the window, must pull the break back to
        // exactly that word.
        line[bound - 1] += QLatin1Char(',');
        EXPECT_EQ(findPhraseBreak(line, g), bound) << "g " << g;
        if (bound >= 2) {
            // Shifting the comma one word earlier puts it just outside the window, so the break
            // has to stay at g.
            line[bound - 1].chop(1);
            line[bound - 2] += QLatin1Char(',');
            EXPECT_EQ(findPhraseBreak(line, g), g) << "g " << g << " just outside";
        }
    }
}

// Each test gets the default caption font to measure widths with and to pass to the layout calls.
class CaptionLines : public ::testing::Test {
protected:
    CaptionLines() { test::application(); }
    QFont font = captionFont(CaptionStyle{});
    // A width that holds exactly the given words.
    double widthFor(const char* text) const {
        const QFontMetricsF m(font);
        // Half the advance of an "m" is added as margin, so the given words fit on one line while
        // the next word in these texts does not.
        return m.horizontalAdvance(QString::fromUtf8(text)) + m.horizontalAdvance(QLatin1Char('m')) * 0.5;
    }
};

// lineBreaks breaks only by width, with five words on the first line. phraseAwareLines then moves
// the break to "gamma," (word 3 of 5, inside the window), and the words after it flow onto the
// second line.
TEST_F(CaptionLines, LayoutMovesTheBreakToThePhraseEnd) {
    const double width = widthFor("alpha beta gamma, delta epsilon");
    EXPECT_EQ(lineBreaks("alpha beta gamma, delta epsilon zeta eta", width, font).front(),
              "alpha beta gamma, delta epsilon");
    EXPECT_EQ(phraseAwareLines("alpha beta gamma, delta epsilon zeta eta", width, font),
              (QStringList{"alpha beta gamma,", "delta epsilon zeta eta"}));
    EXPECT_EQ(phraseAwareLines("alpha beta, gamma delta epsilon zeta eta", width, font).front(),
              "alpha beta, gamma delta epsilon")
        << "a phrase end before the window is not used";
    // Two words fit, and a two-word line never moves, so "alpha," does not end the line.
    EXPECT_EQ(phraseAwareLines("alpha, beta gamma", widthFor("alpha, beta"), font),
              (QStringList{"alpha, beta", "gamma"}));
}

TEST_F(CaptionLines, TextThatFitsIsOneLine) {
    // Extra spaces are reduced to single spaces between words.
    EXPECT_EQ(phraseAwareLines("  short   text ", 400, font), (QStringList{"short text"}));
    // Empty text still yields one empty line from lineBreaks. Blank text yields no lines at all
    // from phraseAwareLines.
    EXPECT_EQ(lineBreaks("", 400, font), (QStringList{""}));
    // A zero width does not split the text; it stays on one line.
    EXPECT_EQ(lineBreaks("some text", 0, font), (QStringList{"some text"}));
    EXPECT_TRUE(phraseAwareLines("    ", 400, font).isEmpty());
    // Each entry is the number of words on the lines before it: 0, then 3 after "a b c", then 4
    // after "d".
    EXPECT_EQ(lineStartIndices({"a b c", "d", "e f"}), (std::vector<int>{0, 3, 4}));
}

TEST_F(CaptionLines, PagingShowsTheLastLinesOnly) {
    // Digits share one width, so three numbers fill each line.
    const double width = widthFor("000 000 000") + kLayoutSlack;
    QStringList numbers;
    for (int i = 100; i < 115; ++i) numbers << QString::number(i);
    const QString text = numbers.join(' ');
    // layoutPage is given the slack-widened width. Splitting at the width minus kLayoutSlack
    // reproduces its line count: 15 numbers at three per line make 5 lines.
    const QStringList all = phraseAwareLines(text, width - kLayoutSlack, font);
    ASSERT_EQ(all.size(), 5);
    CaptionStyle style;
    const Page page = layoutPage(style, font, text, true, width);
    // Only the last two lines of the five are on the page, so the page starts at 109.
    EXPECT_EQ(page.lines, (QStringList{"109 110 111", "112 113 114"}));
    ASSERT_EQ(page.words.size(), 6u);
    EXPECT_EQ(page.words.front().text, "109");
    // index and line are counted from the start of the page, not from the whole text.
    EXPECT_EQ(page.words.front().index, 0) << "indices count from the page's first word";
    EXPECT_EQ(page.words.back().index, 5);
    EXPECT_EQ(page.words.back().line, 1);

    style.linesPerPage = 0;
    // With no lines per page there is nothing to lay out, even though the text is not empty.
    EXPECT_TRUE(layoutPage(style, font, text, true, width).lines.isEmpty());
    EXPECT_DOUBLE_EQ(pageHeight(font, 17, 0), 0.0);
    EXPECT_DOUBLE_EQ(pageHeight(font, 17, -3), 0.0);
    const QFontMetricsF m(font);
    // Each line adds its rounded-up height plus a gap of 0.4 per unit of the second argument. A
    // count of zero or less gives a height of 0.
    EXPECT_DOUBLE_EQ(pageHeight(font, 17, 2), 2 * (17 * 0.4 + std::ceil(m.ascent() + m.descent() + m.leading())));
}

// firstLineFit only sets the width. opacities lists the expected opacity of each page word in
// order.
struct DimCase {
    const char* name;
    VolatileStyle style;
    bool isFinal;
    const char* text;
    const char* firstLineFit;  // what the width holds
    std::vector<double> opacities;
};

// tail dims the last two words of a non-final page, but only those on the last line. With "alpha
// beta" fitting, "gamma" is alone on line two, so it is the only word dimmed. whole dims every
// word and none dims none. A final page is never dimmed, whatever the style.
TEST_F(CaptionLines, DimmingByStyle) {
    const double d = kDimmedOpacity;
    const std::vector<DimCase> cases = {
        {"tail on one line dims the last two", VolatileStyle::tail, false, "a b c d", "a b c d", {1, 1, d, d}},
        {"tail with one word on the last line", VolatileStyle::tail, false, "alpha beta gamma", "alpha beta",
         {1, 1, d}},
        {"whole", VolatileStyle::whole, false, "a b c", "a b c", {d, d, d}},
        {"none", VolatileStyle::none, false, "a b c", "a b c", {1, 1, 1}},
        {"final is never dimmed", VolatileStyle::whole, true, "a b c", "a b c", {1, 1, 1}},
        {"final tail", VolatileStyle::tail, true, "a b c", "a b c", {1, 1, 1}},
    };
    for (const DimCase& c : cases) {
        CaptionStyle style;
        style.volatileStyle = c.style;
        const Page page = layoutPage(style, font, c.text, c.isFinal, widthFor(c.firstLineFit) + kLayoutSlack);
        std::vector<double> got;
        for (const PageWord& w : page.words) got.push_back(w.opacity);
        EXPECT_EQ(got, c.opacities) << c.name;
    }
}

struct FadeCase {
    const char* name;
    const char* oldText;
    const char* newText;
    bool crossfade;
};

// A continuation that adds one or two words, or keeps the same words, grows in place. An empty
// start, fewer words, a changed first word, three or more added words, or too few shared leading
// words (2 of 10 here, against 3 of 10 that grow in place) crossfade instead. Words are compared
// after canonical normalisation, so a composed and a decomposed é are equal, but "q" and "q" plus
// a combining tilde are not.
TEST(CaptionCrossfade, OnlyShortContinuationsGrowWordByWord) {
    const FadeCase cases[] = {
        {"old empty", "", "a b", true},
        {"one word more", "a b c", "a b c d", false},
        {"two words more", "a b c", "a b c d e", false},
        {"three words more", "a b c", "a b c d e f", true},
        {"fewer words", "a b c", "a b", true},
        {"same count, new start", "hello there world", "jello there world", true},
        {"first 20 characters kept, last word corrected", "one two three four five", "one two three four fife", false},
        {"shares 2 of 10 leading words", "aaaaaaaaaaaaaaaaaaaaaa b c d e f g h i j",
         "aaaaaaaaaaaaaaaaaaaaaa b x d e f g h i j", true},
        {"shares 3 of 10 leading words", "aaaaaaaaaaaaaaaaaaaaaa b c d e f g h i j",
         "aaaaaaaaaaaaaaaaaaaaaa b c x e f g h i j", false},
        {"canonically equal start", "caf\u00e9 au lait", "cafe\u0301 au lait s", false},
        {"start ends inside a new character", "a b q", "a b q\u0303 r", true},
        {"same text", "a b c", "a b c", false},
    };
    for (const FadeCase& c : cases) {
        EXPECT_EQ(shouldCrossfade(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)), c.crossfade) << c.name;
    }
    // commonPrefixCount counts only whole leading words that match.
    EXPECT_EQ(commonPrefixCount("a b c", "a b x y"), 2);
    EXPECT_EQ(commonPrefixCount("a b", "a b c"), 2);
    EXPECT_EQ(commonPrefixCount("caf\u00e9", "cafe\u0301"), 1);
}

// A word wider than the line is kept whole on one line. The last page of 10000 words ends with the
// final word. Right-to-left text and stacked combining marks lose no words across lines. Blank
// text gives no words, and a zero or negative width gives a single line.
TEST_F(CaptionLines, BadInputGivesSensiblePages) {
    CaptionStyle style;
    const QString longWord(300, QLatin1Char('w'));
    const Page one = layoutPage(style, font, longWord, false, 200);
    ASSERT_EQ(one.lines.size(), 1) << "a word wider than the line stays whole";
    EXPECT_EQ(one.lines.front(), longWord);

    QStringList many;
    for (int i = 0; i < 10000; ++i) many << QStringLiteral("word%1").arg(i);
    const Page last = layoutPage(style, font, many.join(' '), false, 440);
    ASSERT_EQ(last.lines.size(), 2);
    EXPECT_TRUE(last.lines.back().endsWith("word9999"));

    for (const char* text : {"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d6\u05d4 \u05de\u05d1\u05d7\u05df",
                             "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                             "e\u0301\u0302\u0303 a\u0308\u0308 n\u0303"}) {
        const Page page = layoutPage(style, font, QString::fromUtf8(text), false, 120);
        EXPECT_EQ(page.lines.join(' '), splitWords(QString::fromUtf8(text)).join(' ')) << text;
    }
    EXPECT_TRUE(layoutPage(style, font, "", false, 440).words.empty());
    EXPECT_TRUE(layoutPage(style, font, "   ", false, 440).words.empty());
    EXPECT_EQ(layoutPage(style, font, "a b", false, 0).lines, (QStringList{"a b"}));
    EXPECT_EQ(layoutPage(style, font, "a b", false, -50).lines, (QStringList{"a b"}));
}

}  // namespace
}  // namespace ovara::ui::caption
