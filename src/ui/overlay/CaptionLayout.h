#pragma once

// Main thread (QTextLayout and QFont are GUI-thread objects). The caption's
// line breaking, paging, dimming and crossfade rules, without any drawing.

#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

namespace ovara::ui {

enum class VolatileStyle { tail, whole, none };

// The fixed look of one caption view.
struct CaptionStyle {
    double fontSize = 17.0;
    QFont::Weight weight = QFont::Normal;
    int linesPerPage = 2;
    VolatileStyle volatileStyle = VolatileStyle::tail;
};

namespace caption {

inline constexpr double kDimmedOpacity = 0.55;
inline constexpr double kLayoutSlack = 4.0;  // layout font versus drawn text
inline constexpr double kLineGapPerPoint = 0.4;

// The desktop's general font at the caption's size (in pixels) and weight.
QFont captionFont(const CaptionStyle& style);

// Words are separated by U+0020 only; runs of spaces count as one.
QStringList splitWords(const QString& text);
// True when the word's last grapheme is one of , . : ; ! ? – —
bool endsPhrase(const QString& word);
// How many of `words` the next line takes, given that the layout fit g of them.
int findPhraseBreak(const QStringList& words, int geometricBreak);
// The lines QTextLayout makes of the text at the width, trimmed of spaces and tabs.
QStringList lineBreaks(const QString& text, double width, const QFont& font);
// Lines whose breaks move back to a phrase end in the last 40 % of a line.
QStringList phraseAwareLines(const QString& text, double width, const QFont& font);
// Index of each line's first word in the whole list of lines.
std::vector<int> lineStartIndices(const QStringList& lines);
// Leading words the texts share; canonically equivalent words are equal.
int commonPrefixCount(const QString& oldText, const QString& newText);
// Whether a change from old to new replaces the page instead of growing it.
bool shouldCrossfade(const QString& oldText, const QString& newText);
// Height reserved for a full page: one line plus one gap per line.
double pageHeight(const QFont& font, double fontSize, int linesPerPage);
double lineHeight(const QFont& font);

struct PageWord {
    QString text;
    int index = 0;  // on the page; with the segment it is the word's identity
    int line = 0;
    double opacity = 1.0;
};

struct Page {
    QStringList lines;            // the last linesPerPage lines
    std::vector<PageWord> words;  // in reading order
};

// The page shown for the text at the view's width.
Page layoutPage(const CaptionStyle& style, const QFont& font, const QString& text, bool isFinal, double width);

// "7-0", "7-1": segment and index on the page.
QString wordIdentity(int segmentId, int index);

}  // namespace caption
}  // namespace ovara::ui
