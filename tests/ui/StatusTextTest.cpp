// Main thread.
#include <gtest/gtest.h>

#include <QFontDatabase>

#include "UiTestSupport.h"
#include "ui/overlay/GlobeView.h"
#include "ui/overlay/RotatingStatusText.h"
#include "ui/overlay/ShimmerText.h"

namespace ovara::ui {
namespace {

TEST(Shimmer, BandLiesLeftAtRestAndRightAtTheEnd) {
    EXPECT_EQ(Shimmer::bandRect(100, 14, 0.0), QRectF(-60, 0, 60, 14));
    EXPECT_EQ(Shimmer::bandRect(100, 14, 1.0), QRectF(100, 0, 60, 14));
    EXPECT_EQ(Shimmer::bandRect(100, 14, 0.5), QRectF(20, 0, 60, 14)) << "centred halfway";
    EXPECT_EQ(Shimmer::bandRect(0, 0, 0.0), QRectF(-60, 0, 60, 0)) << "empty text: a zero-width run";
}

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

    const QImage rest = test::render(text);
    clock.advance(2.0);
    const QImage mid = test::render(text);
    test::keepShot(mid, "shimmer-mid");
    const int w = rest.width(), centre = w / 2;
    EXPECT_NEAR(test::brightness(rest, 0, w), 0.6 * 255, 3) << "at rest only the dim text";
    EXPECT_GT(test::brightness(mid, centre - 6, centre + 6), 0.8 * 255) << "the band brightens the middle";
    EXPECT_NEAR(test::brightness(mid, 0, 4), 0.6 * 255, 12) << "but not the left edge";

    text.hide();
    clock.advance(0.1);
    const auto frames = clock.frames.frameCount();
    clock.advance(5);
    EXPECT_EQ(clock.frames.frameCount(), frames) << "no frames while hidden";
}

// Between phrase changes the band is drawn 30 times a second, whatever
// rate the frame clock ticks at.
TEST(Shimmer, BandIsDrawnThirtyTimesASecond) {
    for (const int hertz : {30, 60, 120, 144}) {
        Shimmer shimmer;
        int drawn = 0;
        for (int frame = 0; frame < hertz; ++frame) {
            drawn += shimmer.stepDue(TimePoint{} + std::chrono::microseconds(frame * 1'000'000 / hertz));
        }
        EXPECT_NEAR(drawn, 30, 2) << hertz << " Hz";
    }
}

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
    test::keepShot(test::render(status), "status-changing");
    clock.advance(40 - 0.25);
    EXPECT_EQ(status.currentIndex(), 0) << "nine ticks, back to the first";
    EXPECT_EQ(status.currentPhrase(), phrases.front());
}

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

TEST(Globe, PlaysOurAnimationOnlyWhileOnScreen) {
    test::VirtualFrames clock;
    GlobeView globe(clock.frames, 32);
    ASSERT_TRUE(globe.isLoaded());
    EXPECT_EQ(globe.renderedFrames(), 0u) << "nothing renders before it is shown";
    globe.show();
    const QImage first = globe.image().copy();
    clock.advance(0.5);
    const auto rendered = globe.renderedFrames();
    EXPECT_GE(rendered, 10u);
    test::keepShot(test::render(globe), "globe");
    EXPECT_NE(globe.image(), first) << "the meridians move";
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) lit += qAlpha(globe.image().pixel(x, y)) > 0;
    EXPECT_GT(lit, 60);
    EXPECT_LT(lit, 32 * 32 / 2) << "an outline, not a filled disc";
    globe.hide();
    clock.advance(2);
    EXPECT_EQ(globe.renderedFrames(), rendered);
    EXPECT_FALSE(clock.frames.isRunning());
}

}  // namespace
}  // namespace ovara::ui
