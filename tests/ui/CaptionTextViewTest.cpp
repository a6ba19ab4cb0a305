// Main thread.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "UiTestSupport.h"
#include "ui/overlay/CaptionTextView.h"

namespace ovara::ui {
namespace {

// Views run on the virtual frame clock. Tests change style before calling makeView, so each view
// is built with that test's style.
class CaptionView : public ::testing::Test {
protected:
    test::VirtualFrames clock;
    CaptionStyle style;

    std::unique_ptr<CaptionTextView> makeView(const QString& text, bool shown = true, int width = 0) {
        auto view = std::make_unique<CaptionTextView>(clock.frames, style, 7);
        // The height is the page height rounded up, so the full page fits in the widget.
        view->resize(width > 0 ? width : lineWidth(), static_cast<int>(std::ceil(view->pageHeight())));
        view->setText(text);
        if (shown) view->show();
        return view;
    }
    // Three numbers of three digits to a line.
    int lineWidth() const {
        const QFontMetricsF m(caption::captionFont(style));
        // Uses the same half-"m" margin as the layout tests, plus kLayoutSlack, which the layout
        // takes off the width again.
        return static_cast<int>(m.horizontalAdvance("000 000 000") + m.horizontalAdvance('m') * 0.5 + caption::kLayoutSlack);
    }
    static QString numbers(int from, int count) {
        QStringList n;
        for (int i = from; i < from + count; ++i) n << QString::number(i);
        return n.join(' ');
    }
};

// Fifteen numbers make five lines. The paged view must match, pixel for pixel, a view given only
// the words of the last two lines, 109 to 114.
TEST_F(CaptionView, TwoLinePageShowsExactlyTheLastTwoLinesAtTheBottom) {
    auto five = makeView(numbers(100, 15));
    auto two = makeView("109 110 111 112 113 114");
    const QImage paged = test::render(*five), direct = test::render(*two);
    test::keepShot(paged, "caption-two-lines");
    ASSERT_EQ(paged.size(), direct.size());
    for (int y = 0; y < paged.height(); ++y) {
        for (int x = 0; x < paged.width(); ++x) ASSERT_EQ(paged.pixel(x, y), direct.pixel(x, y)) << x << "," << y;
    }
    auto first = makeView(numbers(100, 6));
    EXPECT_NE(test::render(*first), paged) << "the first lines are not what is shown";

    // Row by row: dark slack above, ink in each line band, a dark gap between.
    const double lineH = caption::lineHeight(five->font());
    const double gap = style.fontSize * caption::kLineGapPerPoint;
    // The page is aligned to the bottom of the widget, so its two lines and one gap start this far
    // down.
    const double top = five->pageHeight() - (2 * lineH + gap);
    auto inkIn = [&](double from, double to) {
        int best = 0;
        for (int y = static_cast<int>(std::ceil(from)); y < static_cast<int>(to); ++y)
            best = std::max(best, test::rowBrightness(paged, y));
        return best;
    };
    EXPECT_EQ(inkIn(0, top - 1), 0) << "the page hugs the bottom";
    EXPECT_GT(inkIn(top, top + lineH), 200);
    EXPECT_EQ(inkIn(top + lineH + 1, top + lineH + gap - 1), 0) << "the gap between lines";
    EXPECT_GT(inkIn(top + lineH + gap, top + 2 * lineH + gap), 200);
}

// The default style dims the tail. The first word is full white, and the second and third are
// drawn at 55% of 255, within 3.
TEST_F(CaptionView, VolatileTailIsDrawnAtFiftyFivePercent) {
    auto view = makeView("000 000 000");
    const QImage image = test::render(*view);
    test::keepShot(image, "caption-tail-dimmed");
    const QFontMetricsF m(view->font());
    const int word = static_cast<int>(m.horizontalAdvance("000 ")), gap = static_cast<int>(m.horizontalAdvance(' '));
    // Each range stops one space short of the next word, so blank space does not lower the
    // measured value.
    EXPECT_EQ(test::brightness(image, 0, word - gap), 255);
    EXPECT_NEAR(test::brightness(image, word, 2 * word - gap), 0.55 * 255, 3);
    EXPECT_NEAR(test::brightness(image, 2 * word, 3 * word), 0.55 * 255, 3);

    // Turning the text final eases the dimmed words up to full opacity. At 0.09 s they are between
    // their two levels; 0.2 s later they are at full, and the frame driver has stopped.
    view->setFinal(true);
    clock.advance(0.09);
    const int midway = test::brightness(test::render(*view), 2 * word, 3 * word);
    EXPECT_GT(midway, 0.55 * 255 + 5) << "opacity eases towards 1";
    EXPECT_LT(midway, 250);
    clock.advance(0.2);
    EXPECT_EQ(test::brightness(test::render(*view), 2 * word, 3 * word), 255);
    EXPECT_FALSE(clock.frames.isRunning());
}

TEST_F(CaptionView, ShortContinuationGrowsWordByWord) {
    // Dimming is off so that only the arrival animation changes brightness.
    style.volatileStyle = VolatileStyle::none;
    auto view = makeView("100 101");
    const int before = view->displayId();
    view->setText("100 101 102");
    // One added word is a short continuation, so no crossfade happens and displayId is unchanged.
    EXPECT_EQ(view->displayId(), before);
    const QFontMetricsF m(view->font());
    const int x2 = static_cast<int>(m.horizontalAdvance("100 101 "));
    // The new word is invisible at first. Partway through it shows some ink but is not yet fully
    // drawn, while the earlier words stay at full brightness.
    EXPECT_EQ(test::brightness(test::render(*view), x2, view->width()), 0) << "the new word starts blurred away";
    clock.advance(0.08);
    const QImage mid = test::render(*view);
    test::keepShot(mid, "caption-word-arriving");
    EXPECT_GT(test::brightness(mid, x2 - 4, view->width()), 0);
    EXPECT_LT(test::brightness(mid, x2, view->width()), 255);
    EXPECT_EQ(test::brightness(mid, 0, x2 - 8), 255) << "words already there stay sharp";
    clock.advance(0.2);
    EXPECT_EQ(test::brightness(test::render(*view), x2, view->width()), 255);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_FALSE(clock.frames.isRunning());
}

TEST_F(CaptionView, CrossfadeReplacesThePageAndSameTextChangesNothing) {
    style.volatileStyle = VolatileStyle::none;
    auto view = makeView("100 101 102 103 104 105");
    // displayId counts crossfades, and the first text does not start one.
    EXPECT_EQ(view->displayId(), 0) << "first appearance does not crossfade";
    const QImage old = test::render(*view);

    view->setText(view->text());
    EXPECT_EQ(view->displayId(), 0);
    EXPECT_FALSE(clock.frames.isRunning()) << "same text: nothing to animate";

    // Nine numbers make three lines, a different start from the old page, so this crossfades.
    view->setText("200 201 202 203 204 205 206 207 208");
    EXPECT_EQ(view->displayId(), 1);
    clock.advance(0.1);
    const QImage mid = test::render(*view);
    test::keepShot(mid, "caption-crossfade-mid");
    // A row near the bottom is neither dark nor full white, because both pages are drawn partly
    // faded.
    EXPECT_GT(test::rowBrightness(mid, mid.height() - 8), 40);
    EXPECT_LT(test::rowBrightness(mid, mid.height() - 8), 220) << "both pages part-way";
    clock.advance(0.2);
    auto fresh = makeView("203 204 205 206 207 208");
    // After the fade, the view matches a fresh view of the last two lines, 203 to 208.
    EXPECT_EQ(test::render(*view), test::render(*fresh)) << "only the new page is left";
    EXPECT_FALSE(view->isAnimating());
    const auto framesAtRest = clock.frames.frameCount();
    clock.advance(5);
    // Five more seconds add no frames, so nothing keeps ticking once the view is at rest.
    EXPECT_EQ(clock.frames.frameCount(), framesAtRest) << "no ticks once settled";
}

// A final transcript raises the segment before its translation arrives: the
// words on screen are the same and must stay sharp through the change.
TEST_F(CaptionView, NewSegmentWithTheSameWordsKeepsThemDrawn) {
    style.volatileStyle = VolatileStyle::none;
    auto view = makeView("100 101 102");
    const QImage settled = test::render(*view);
    // A new segment id with the same words must not redraw them. Every frame for a third of a
    // second matches the settled image.
    view->setSegmentId(8);
    for (int frame = 0; frame < 20; ++frame) {
        clock.advance(1.0 / 60);
        ASSERT_EQ(test::render(*view), settled) << "frame " << frame;
    }
    EXPECT_FALSE(clock.frames.isRunning());

    // The renamed words are the ones a continuation in the new segment keeps.
    view->setText("100 101 102 103");
    // The continuation treats the renamed words as already shown, so they stay sharp and no
    // crossfade happens.
    clock.advance(0.05);
    const QFontMetricsF m(view->font());
    EXPECT_EQ(test::brightness(test::render(*view), 0, static_cast<int>(m.horizontalAdvance("100 101 102")) - 8), 255);
    EXPECT_EQ(view->displayId(), 0);
}

TEST_F(CaptionView, TextBeforeFirstShowAppearsWithoutAnimation) {
    // Text changed while hidden is shown as it is on first show, with no animation and no
    // crossfade.
    auto view = makeView("100 101", false);
    view->setText("300 301 302 303 304 305 306");
    view->show();
    EXPECT_EQ(view->displayId(), 0);
    EXPECT_FALSE(view->isAnimating());
    // Adding one word to the shown text is a short continuation, so displayId stays 0.
    view->setText("300 301 302 303 304 305 306 307");
    EXPECT_EQ(view->displayId(), 0) << "the shown text is the baseline for the next change";
}

TEST_F(CaptionView, BadInputRendersWithoutFailing) {
    QStringList many;
    for (int i = 0; i < 10000; ++i) many << QStringLiteral("w%1").arg(i);
    const QString texts[] = {QString(), QStringLiteral("     "), QString(300, QLatin1Char('x')), many.join(' '),
                             QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"),
                             QString::fromUtf8("e\u0301\u0302 a\u0308")};
    auto view = makeView("start");
    // Each bad text is given a twentieth of a second to animate, and the render must keep the
    // widget size.
    for (const QString& text : texts) {
        view->setText(text);
        clock.advance(0.05);
        EXPECT_EQ(test::render(*view).size(), view->size());
    }
    view->setText(QString());
    clock.advance(1);
    // After a second at rest, empty text leaves the bottom rows dark.
    EXPECT_EQ(test::rowBrightness(test::render(*view), view->height() - 5), 0) << "empty text, empty page";

    // With zero lines per page, the view has zero height and its page has no words.
    style.linesPerPage = 0;
    auto none = makeView("some words here", true, 200);
    EXPECT_EQ(none->pageHeight(), 0.0);
    EXPECT_TRUE(none->page().words.empty());
}

}  // namespace
}  // namespace ovara::ui
