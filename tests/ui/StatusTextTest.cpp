// Main thread.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <cmath>

#include "UiTestSupport.h"
#include "ui/overlay/GlobeView.h"
#include "ui/overlay/RotatingStatusText.h"
#include "ui/overlay/ShimmerText.h"

namespace ovara::ui {
namespace {

// The expected rectangles show a band 60 wide, as tall as the text, whose left edge runs from -60
// at progress 0 to the text width at 1: x = -60 + p × (100 + 60), so at 0.5 it is -60 + 80 = 20.
// With no text the run is only the band's own 60.
TEST(Shimmer, BandLiesLeftAtRestAndRightAtTheEnd) {
    EXPECT_EQ(Shimmer::bandRect(100, 14, 0.0), QRectF(-60, 0, 60, 14));
    EXPECT_EQ(Shimmer::bandRect(100, 14, 1.0), QRectF(100, 0, 60, 14));
    EXPECT_EQ(Shimmer::bandRect(100, 14, 0.5), QRectF(20, 0, 60, 14)) << "centred halfway";
    EXPECT_EQ(Shimmer::bandRect(0, 0, 0.0), QRectF(-60, 0, 60, 0)) << "empty text: a zero-width run";
}

// The expected progress values fit a 3 s sweep that starts 0.5 s after showing: at 2.0 s (2.0 -
// 0.5) / 3 = 0.5. At 3.8 s the first sweep has ended at 3.5 and the next is 0.3 / 3 = 0.1 along.
TEST(Shimmer, SweepsEveryThreeSecondsAfterHalfASecond) {
    test::VirtualFrames clock;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    ShimmerText text(clock.frames, "Preparing Spanish\u2026", font);
    text.resize(text.sizeHint());
    text.show();
    const TimePoint shown = clock.frames.now();
    EXPECT_EQ(text.shimmer().progress(shown + seconds(0.4)), 0.0);
    EXPECT_NEAR(text.shimmer().progress(shown + seconds(2.0)), 0.5, 1e-9);
    EXPECT_NEAR(text.shimmer().progress(shown + seconds(3.5 + 0.3)), 0.1, 1e-9) << "jumps back and sweeps again";

    // The rest image is taken at the moment of showing, inside the first half second, so no band
    // is drawn yet.
    const QImage rest = test::render(text);
    clock.advance(2.0);
    const QImage mid = test::render(text);
    test::keepShot(mid, "shimmer-mid");
    // brightness() takes the brightest red value in a column range, so the centre window of ±6
    // columns catches the band wherever it sits vertically.
    const int w = rest.width(), centre = w / 2;
    EXPECT_NEAR(test::brightness(rest, 0, w), 0.6 * 255, 3) << "at rest only the dim text";
    EXPECT_GT(test::brightness(mid, centre - 6, centre + 6), 0.8 * 255) << "the band brightens the middle";
    // The wider tolerance of 12 lets the band's soft edge reach a little towards the left columns.
    EXPECT_NEAR(test::brightness(mid, 0, 4), 0.6 * 255, 12) << "but not the left edge";

    text.hide();
    // The count is taken after this short advance, so only the 5 s that follow are compared.
    clock.advance(0.1);
    const auto frames = clock.frames.frameCount();
    clock.advance(5);
    EXPECT_EQ(clock.frames.frameCount(), frames) << "no frames while hidden";
}

// Between phrase changes the band is drawn 24 times a second, on the same
// steps as the globe, whatever rate the frame clock ticks at.
TEST(Shimmer, BandIsDrawnTwentyFourTimesASecond) {
    // Each rate runs two seconds of ticks at frame × 1 s / hertz; at 24 Hz every tick is due and
    // at 144 Hz about one in six, so 48 ± 2 draws are expected at each rate.
    for (const int hertz : {24, 30, 60, 120, 144}) {
        Shimmer shimmer;
        int drawn = 0;
        for (int frame = 0; frame < 2 * hertz; ++frame) {
            drawn += shimmer.stepDue(TimePoint{} + std::chrono::microseconds(frame * 1'000'000LL / hertz));
        }
        EXPECT_NEAR(drawn, 48, 2) << hertz << " Hz";
    }
}

// The timings show each phrase lasting 5 s: still the first at 4.9 s and the second at 5.0 s. The
// advances add up to 45 s = 9 × 5, a full cycle.
TEST(RotatingStatus, NinePhrasesBackAtTheFirstAfterFortyFiveSeconds) {
    test::VirtualFrames clock;
    const QStringList phrases = RotatingStatusText::phrases();
    ASSERT_EQ(phrases.size(), 9);
    for (const QString& p : phrases) EXPECT_TRUE(p.endsWith(QChar(0x2026))) << p.toStdString();
    EXPECT_EQ(phrases.front(), QString::fromUtf8("Listening\u2026"));
    EXPECT_EQ(phrases.back(), QString::fromUtf8("Live\u2026"));

    RotatingStatusText status(clock.frames);
    status.resize(status.sizeHint());
    status.show();
    EXPECT_EQ(status.currentIndex(), 0);
    clock.advance(4.9);
    EXPECT_EQ(status.currentIndex(), 0);
    clock.advance(0.1);
    EXPECT_EQ(status.currentIndex(), 1);
    clock.advance(0.25);
    // Taken 0.25 s after a change, to show the change in progress.
    test::keepShot(test::render(status), "status-changing");
    clock.advance(40 - 0.25);
    EXPECT_EQ(status.currentIndex(), 0) << "nine ticks, back to the first";
    EXPECT_EQ(status.currentPhrase(), phrases.front());
}

// After 12 s two changes have passed (at 5 and 10 s), so the index is 2. Hiding keeps the index
// frozen while the clock runs; showing again restarts at the first phrase with a fresh timer.
TEST(RotatingStatus, HiddenLineHasNoTimerAndRestartsAtTheFirstPhrase) {
    test::VirtualFrames clock;
    auto status = std::make_unique<RotatingStatusText>(clock.frames);
    status->show();
    clock.advance(12);
    EXPECT_EQ(status->currentIndex(), 2);
    status->hide();
    EXPECT_FALSE(status->hasTimer());
    clock.advance(0.1);
    EXPECT_EQ(clock.queue.pendingCount(), 0u) << "no timer and no frames while hidden";
    clock.advance(30);
    EXPECT_EQ(status->currentIndex(), 2);
    status->show();
    EXPECT_EQ(status->currentIndex(), 0);
    EXPECT_TRUE(status->hasTimer());
    status.reset();
    EXPECT_EQ(clock.queue.pendingCount(), 0u) << "a destroyed line leaves nothing scheduled";
}

// The steps follow 24 frames a second over a 60-frame loop: 0.5 s gives 12 and 2.6 s gives 62.4,
// which wraps to about 2.
TEST(Globe, PlaysOurAnimationOnlyWhileOnScreen) {
    test::VirtualFrames clock;
    GlobeView globe(clock.frames, 32);
    ASSERT_TRUE(globe.isLoaded());
    EXPECT_EQ(globe.renderedFrames(), 0u) << "nothing renders before it is shown";
    globe.show();
    const QImage first = globe.image().copy();
    // 30 frames a second at 0.8 of the speed: 24 a second, a loop of 60 in 2.5 s.
    const struct {
        double at;
        std::size_t frame;
    } steps[] = {{0.5, 12}, {1.0, 24}, {2.0, 48}, {2.6, 2}};
    // Holds the time already advanced, so each step advances only the difference.
    double now = 0.0;
    for (const auto& step : steps) {
        clock.advance(step.at - now);
        now = step.at;
        // The frame of the last tick, which may lie a little before `at`.
        EXPECT_NEAR(static_cast<double>(globe.frameNumber()), static_cast<double>(step.frame), 1.0) << step.at << " s";
    }
    // One more step, so the image has certainly moved on from the first frame.
    clock.advance(1.0 / 24);
    test::keepShot(test::render(globe), "globe");
    EXPECT_NE(globe.image(), first) << "the meridians move";
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) lit += qAlpha(globe.image().pixel(x, y)) > 0;
    EXPECT_GT(lit, 60);
    // Between 61 and 511 of the 1024 pixels may be lit.
    EXPECT_LT(lit, 32 * 32 / 2) << "an outline, not a filled disc";

    // Drawn on every step for two loops, each frame is rendered once.
    for (int i = 0; i < 2 * 60; ++i) {
        clock.advance(1.0 / 24);
        test::render(globe);
    }
    EXPECT_LE(globe.renderedFrames(), 60u);
    EXPECT_GE(globe.renderedFrames(), 55u);

    const auto rendered = globe.renderedFrames();
    const auto ticks = clock.frames.frameCount();
    // kFrame is about 60 Hz, yet one second brings only about 24 ticks while the globe alone runs.
    clock.advance(1.0);
    EXPECT_NEAR(static_cast<double>(clock.frames.frameCount() - ticks), 24.0, 1.0) << "one 24-a-second clock";
    globe.hide();
    clock.advance(2);
    EXPECT_EQ(globe.renderedFrames(), rendered);
    // Once hidden, nothing renders and the frame driver stops altogether.
    EXPECT_FALSE(clock.frames.isRunning());
}

// On a screen of twice the density the globe is drawn with twice the pixels,
// not its small image blown up into 2 × 2 blocks.
TEST(Globe, DrawnAtTheScreensPixelDensity) {
    test::VirtualFrames clock;
    GlobeView globe(clock.frames, 12);
    globe.show();
    // The globe is 12 logical pixels, drawn into 24 × 24 device pixels at ratio 2.
    clock.advance(0.3);
    QImage image(QSize(24, 24), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::transparent);
    globe.render(&image);
    test::keepShot(image, "globe-scale-2");
    int blocks = 0, detailed = 0;
    // Walks 2 × 2 blocks, skipping those whose top-left and bottom-right pixels are both clear; a
    // lit block counts as detailed if its four pixels are not all equal, which a 2 × 2 blow-up
    // would never give.
    for (int y = 0; y < 24; y += 2) {
        for (int x = 0; x < 24; x += 2) {
            const QRgb a = image.pixel(x, y);
            if (qAlpha(a) == 0 && qAlpha(image.pixel(x + 1, y + 1)) == 0) continue;
            ++blocks;
            detailed += image.pixel(x + 1, y) != a || image.pixel(x, y + 1) != a || image.pixel(x + 1, y + 1) != a;
        }
    }
    ASSERT_GT(blocks, 10);
    EXPECT_GT(detailed, blocks / 2) << detailed << " of " << blocks << " lit 2 x 2 blocks differ inside";
}

// The line is as wide as its phrase, so the row it sits in can centre it;
// at a change the width glides from the old phrase's to the new one's.
TEST(RotatingStatus, LineTakesTheWidthOfItsPhrase) {
    test::VirtualFrames clock;
    RotatingStatusText status(clock.frames);
    status.show();
    const QStringList phrases = RotatingStatusText::phrases();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    const QFontMetricsF m(font);
    // Rounds up because sizeHint() is in whole pixels.
    auto widthOf = [&](int i) { return static_cast<int>(std::ceil(m.horizontalAdvance(phrases[i]))); };
    EXPECT_EQ(status.sizeHint().width(), widthOf(0));
    // "Ears open…" gives way to the much shorter "On air…".
    ASSERT_GT(widthOf(2) - widthOf(3), 5);
    // Changes fall at 5, 10 and 15 s, so at 15.15 s phrase 3 has just come in and the width is
    // still gliding.
    clock.advance(15.15);
    ASSERT_EQ(status.currentIndex(), 3);
    const double gliding = status.currentWidth();
    EXPECT_GT(gliding, m.horizontalAdvance(phrases[3]) + 1.0);
    EXPECT_LT(gliding, m.horizontalAdvance(phrases[2]) - 1.0);
    // By 1.5 s later the glide has ended; at 21.65 s phrase 4 (from 20 s) has settled too.
    clock.advance(1.5);
    EXPECT_EQ(status.sizeHint().width(), widthOf(3));
    clock.advance(5.0);
    EXPECT_EQ(status.sizeHint().width(), widthOf(4));
}

}  // namespace
}  // namespace ovara::ui
