// Main thread.
#include "ui/overlay/CaptionLayout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace ovara::ui::caption {

namespace {

// Start of the last grapheme of a non-empty string.
qsizetype lastGraphemeStart(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    // The result is clamped to 0 so callers never index with a negative position.
    return start < 0 ? 0 : start;
}

// Returns the length in UTF-16 units of the first `graphemes` graphemes. It stops at the end of
// the string, so asking for 20 graphemes of a 5-grapheme word gives the whole word's length.
qsizetype graphemePrefixLength(const QString& s, int graphemes) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (int i = 0; i < graphemes; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
    }
    return end;
}

QString joined(const QStringList& words, qsizetype from, qsizetype count) {
    return words.mid(from, count).join(QLatin1Char(' '));
}

bool isHorizontalSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

}  // namespace

QFont captionFont(const CaptionStyle& style) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A non-finite size falls back to 17. Rounding then clamping keeps at least 1 pixel, so 0.3
    // becomes 0 and then 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::isfinite(style.fontSize) ? style.fontSize : 17.0))));
    font.setWeight(style.weight);
    return font;
}

// Only U+0020 separates words; tabs and newlines stay inside a word.
QStringList splitWords(const QString& text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

bool endsPhrase(const QString& word) {
    if (word.isEmpty()) return false;
    const QStringView last = QStringView(word).mid(lastGraphemeStart(word));
    if (last.size() != 1) return false;  // a mark on top makes it another character
    switch (last.front().unicode()) {
    case u',': case u'.': case u':': case u';': case u'!': case u'?': case u'\u2013': case u'\u2014':
        return true;
    default:
        return false;
    }
}

// The search covers the last 40 % of the line, from its end backwards. For g = 10, lower is 10 − 4
// = 6, so words 10 down to 6 (1-based) are checked and the last one ending a phrase wins. Lines of
// fewer than 3 words are kept as they are.
int findPhraseBreak(const QStringList& words, int g) {
    if (g < 3) return g;
    const int lower = std::max(1, g - static_cast<int>(g * 0.4));
    // Starting at the size of `words` when it is shorter than g keeps words[i − 1] in range.
    for (int i = std::min<int>(g, words.size()); i >= lower; --i) {
        if (endsPhrase(words[i - 1])) return i;
    }
    return g;
}

QStringList lineBreaks(const QString& text, double width, const QFont& font) {
    // Empty text, or a width that is zero, negative or NaN, comes back as the single line it is.
    if (text.isEmpty() || !(width > 0.0)) return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    // A word wider than the line is broken inside the word instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        qsizetype start = line.textStart(), end = start + line.textLength();
        while (start < end && isHorizontalSpace(text[start])) ++start;
        while (end > start && isHorizontalSpace(text[end - 1])) --end;
        // Lines made only of spaces or tabs are dropped; if every line was dropped, the text
        // itself is returned.
        if (end > start) lines.push_back(text.mid(start, end - start));
    }
    layout.endLayout();
    if (lines.isEmpty()) return {text};
    return lines;
}

QStringList phraseAwareLines(const QString& text, double width, const QFont& font) {
    const QStringList words = splitWords(text);
    QStringList result;
    // Greedy breaking makes the first line of the rest depend only on the words
    // up to just past it, so each pass lays out a prefix that holds at least two
    // lines instead of the whole rest: long texts stay linear, not quadratic.
    const double averageWord = std::max(1.0, QFontMetricsF(font).averageCharWidth() * 4.0);
    // This estimates the words per line from a four-character average word, plus 2. For example,
    // width 300 with averageCharWidth 8 gives 300 / 32 = 9, so 11 words per line.
    const qsizetype perLine = std::max<qsizetype>(2, static_cast<qsizetype>(width / averageWord) + 2);
    qsizetype start = 0;
    while (start < words.size()) {
        const qsizetype rest = words.size() - start;
        qsizetype take = std::min(rest, perLine);
        QStringList layout;
        for (;;) {
            layout = lineBreaks(joined(words, start, take), width, font);
            // The prefix doubles until it wraps into at least two lines or holds all the remaining
            // words.
            if (layout.size() >= 2 || take == rest) break;
            take = std::min(rest, take * 2);
        }
        // Fewer than two lines means everything left fits on one final line.
        if (layout.size() < 2) {
            result.push_back(joined(words, start, rest));
            break;
        }
        const int g = std::max<int>(1, splitWords(layout.front()).size());
        // At least one word is taken on each pass, so start always advances and the loop ends.
        const int k = std::max(1, findPhraseBreak(words.mid(start, g), g));
        result.push_back(joined(words, start, k));
        start += k;
    }
    return result;
}

// For example, lines "a b" and "c d e" give {0, 2}.
std::vector<int> lineStartIndices(const QStringList& lines) {
    std::vector<int> starts;
    starts.reserve(lines.size());
    int total = 0;
    for (const QString& line : lines) {
        starts.push_back(total);
        total += splitWords(line).size();
    }
    return starts;
}

int commonPrefixCount(const QString& oldText, const QString& newText) {
    const QStringList a = splitWords(oldText), b = splitWords(newText);
    const qsizetype n = std::min(a.size(), b.size());
    int shared = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Words are compared as they are first; normalization runs only on a mismatch, so a
        // precomposed é matches e followed by a combining accent.
        if (a[i] != b[i] && a[i].normalized(QString::NormalizationForm_C) != b[i].normalized(QString::NormalizationForm_C))
            break;
        ++shared;
    }
    return shared;
}

bool shouldCrossfade(const QString& oldText, const QString& newText) {
    if (oldText.isEmpty()) return true;
    const qsizetype nOld = splitWords(oldText).size(), nNew = splitWords(newText).size();
    // For example, with 5 old words, only 5 to 7 new words can grow the page; 4 or 8 words replace
    // it.
    if (nNew < nOld || nNew >= nOld + 3) return true;
    // Up to the first 20 graphemes of the old text, in NFC, must begin the new text.
    const QString head = oldText.left(graphemePrefixLength(oldText, 20)).normalized(QString::NormalizationForm_C);
    const QString fresh = newText.normalized(QString::NormalizationForm_C);
    // The shared start must end on a whole character of the new text too.
    if (!fresh.startsWith(head)) return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, fresh);
    // Because fresh starts with head, head's length is a position in fresh. If it is not a
    // grapheme boundary, the new text changed the character that ends head, for example by adding
    // a combining mark.
    finder.setPosition(head.size());
    if (!finder.isAtBoundary()) return true;
    // For example, 2 shared leading words out of 10 new words is 0.2, which crossfades.
    const double ratio = static_cast<double>(commonPrefixCount(oldText, newText)) / std::max<double>(nNew, 1.0);
    return ratio < 0.3;
}

double lineHeight(const QFont& font) {
    const QFontMetricsF m(font);
    // Rounded up to whole pixels so stacked lines never overlap.
    return std::ceil(m.ascent() + m.descent() + m.leading());
}

double pageHeight(const QFont& font, double fontSize, int linesPerPage) {
    // Each line reserves its height plus a gap of 0.4 per point of font size. A negative line
    // count reserves 0.
    return std::max(0, linesPerPage) * (fontSize * kLineGapPerPoint + lineHeight(font));
}

Page layoutPage(const CaptionStyle& style, const QFont& font, const QString& text, bool isFinal, double width) {
    Page page;
    const QStringList all = phraseAwareLines(text, width - kLayoutSlack, font);
    const qsizetype shown = std::clamp<qsizetype>(style.linesPerPage, 0, all.size());
    page.lines = all.mid(all.size() - shown);
    const std::vector<int> starts = lineStartIndices(page.lines);
    int total = 0;
    for (const QString& line : page.lines) total += splitWords(line).size();
    // tailStart is the index of the page's second-to-last word. With the tail style, only those
    // last two words dim while the text is not final, for example words 5 and 6 of 7.
    const int tailStart = std::max(total - 2, 0);
    page.words.reserve(total);
    for (qsizetype l = 0; l < page.lines.size(); ++l) {
        const bool lastLine = l + 1 == page.lines.size();
        const QStringList words = splitWords(page.lines[l]);
        for (qsizetype i = 0; i < words.size(); ++i) {
            // The index counts from the first line shown, so when an earlier line scrolls off, a
            // word gets a new index and with it a new identity.
            const int index = starts[l] + static_cast<int>(i);
            double opacity = 1.0;
            if (!isFinal) {
                switch (style.volatileStyle) {
                case VolatileStyle::whole: opacity = kDimmedOpacity; break;
                case VolatileStyle::none: break;
                case VolatileStyle::tail: opacity = lastLine && index >= tailStart ? kDimmedOpacity : 1.0; break;
                }
            }
            page.words.push_back({words[i], index, static_cast<int>(l), opacity});
        }
    }
    return page;
}

QString wordIdentity(int segmentId, int index) { return QStringLiteral("%1-%2").arg(segmentId).arg(index); }

}  // namespace ovara::ui::caption
