// Main thread.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/overlay/LevelBars.h"

namespace ovara::ui {
namespace {

constexpr TimePoint kT0{std::chrono::seconds(10)};
constexpr int kBars = LevelBarsModel::kBarCount;

// Each case pairs one amplitude with the height range that every bar must settle into, for every
// seed tried.
struct LevelCase {
    double amplitude;
    double minHeight;
    double maxHeight;
};

TEST(LevelBars, SettledHeightsByLevel) {
    // From the numbers, a settled bar is 2 plus 16 times a random share of its level. At level 1
    // that gives 2 + 16 * 0.5 = 10 up to 18, and at level 0.06 it gives 2.48 up to 2.96.
    const LevelCase cases[] = {
        {0.01, 2.0, 2.0},                            // level 0.03: silence
        {0.02, 2 + 16 * 0.03, 2 + 16 * 0.06},        // level 0.06: half to all of it
        {0.5, 10.0, 18.0},                           // level 1
        {3.0, 10.0, 18.0},                           // louder than full
        {-0.4, 2.0, 2.0},                            // nonsense below zero
    };
    for (const LevelCase& c : cases) {
        for (std::uint32_t seed : {1u, 2u, 3u, 42u}) {
            LevelBarsModel bars(seed);
            // Two updates 50 ms apart mean the settled height is reached from bars already in
            // motion.
            bars.setAmplitude(kT0, 0.2);  // start from motion, not rest
            bars.setAmplitude(kT0 + seconds(0.05), c.amplitude);
            for (int i = 0; i < kBars; ++i) {
                // Three seconds later every bar must be within 0.01 of its range, and the model
                // must report no animation.
                const double h = bars.barHeight(i, kT0 + seconds(3));
                EXPECT_GE(h, c.minHeight - 1e-2) << c.amplitude << " bar " << i;
                EXPECT_LE(h, c.maxHeight + 1e-2) << c.amplitude << " bar " << i;
            }
            EXPECT_FALSE(bars.isAnimating(kT0 + seconds(3)));
        }
    }
}

TEST(LevelBars, EveryBarDrawsItsRandomValueEvenInSilence) {
    // All three models use seed 7. Equal targets for the silent-first and loud-first models show
    // that a silent update draws as many random values as a loud one; the direct model differing
    // shows the first update did draw.
    LevelBarsModel silentFirst(7), loudFirst(7), direct(7);
    silentFirst.setAmplitude(kT0, 0.01);
    loudFirst.setAmplitude(kT0, 0.02);
    silentFirst.setAmplitude(kT0 + seconds(1), 0.5);
    loudFirst.setAmplitude(kT0 + seconds(1), 0.5);
    direct.setAmplitude(kT0, 0.5);
    bool differs = false;
    for (int i = 0; i < kBars; ++i) {
        EXPECT_DOUBLE_EQ(silentFirst.target(i), loudFirst.target(i)) << i;
        differs |= silentFirst.target(i) != direct.target(i);
    }
    EXPECT_TRUE(differs) << "the silent update used up four draws";
}

TEST(LevelBars, BarsStartFortyMillisecondsApart) {
    LevelBarsModel bars(5);
    // A first change from rest to 0.5 must report true.
    ASSERT_TRUE(bars.setAmplitude(kT0, 0.5));
    for (int i = 0; i < kBars; ++i) {
        // Bar i starts 0.04 * i s after the update. For bar 2 that is 80 ms: its level is 0 at 79
        // ms and positive at 90 ms.
        const double offset = 0.04 * i;
        EXPECT_EQ(bars.level(i, kT0 + seconds(offset - 0.001)), 0.0) << "bar " << i << " waits";
        EXPECT_GT(bars.level(i, kT0 + seconds(offset + 0.01)), 0.0) << "bar " << i << " moves";
    }
}

TEST(LevelBars, SameValueStartsNoAnimation) {
    test::VirtualFrames clock;
    LevelBarsView view(clock.frames, 3);
    view.setAmplitude(0.0);
    EXPECT_FALSE(clock.frames.isRunning()) << "0 is where the bars start";
    view.setAmplitude(0.3);
    clock.advance(2);
    // This frame count is recorded once the bars have settled at 0.3. Setting 0.3 again must add
    // no frames.
    const auto frames = clock.frames.frameCount();
    EXPECT_GT(frames, 0u);
    EXPECT_FALSE(clock.frames.isRunning()) << "settled bars stop the clock";
    view.setAmplitude(0.3);
    clock.advance(2);
    EXPECT_EQ(clock.frames.frameCount(), frames);
}

// A quiet room keeps the level moving a little below the threshold: bars at
// their floor stay put and the frame clock stays asleep, but bars that are up
// still come down.
TEST(LevelBars, QuietInputAtRestTicksNothing) {
    test::VirtualFrames clock;
    LevelBarsView view(clock.frames, 4);
    view.setAmplitude(0.0);
    // Each quiet value is checked after 50 ms, so a wake caused by any single value would show.
    for (const double quiet : {0.001, 0.004, 0.002, 0.015}) {
        view.setAmplitude(quiet);
        clock.advance(0.05);
        EXPECT_FALSE(clock.frames.isRunning()) << quiet;
    }
    // The model still stores the latest quiet amplitude even though no frame ran.
    EXPECT_DOUBLE_EQ(view.model().amplitude(), 0.015);
    view.setAmplitude(0.4);
    clock.advance(2);
    // After 2 s at 0.4, bar 0 stands above 2.5, so it is raised when the quiet value arrives.
    ASSERT_GT(view.model().barHeight(0, clock.frames.now()), 2.5);
    view.setAmplitude(0.003);
    // This is checked at once, with no time advanced, so the update itself must wake the clock.
    EXPECT_TRUE(clock.frames.isRunning()) << "raised bars fall back";
    clock.advance(2);
    for (int i = 0; i < kBars; ++i) EXPECT_NEAR(view.model().barHeight(i, clock.frames.now()), 2.0, 1e-2);
}

TEST(LevelBars, NotANumberIsSilenceAndBarsStayInTheirBox) {
    test::VirtualFrames clock;
    LevelBarsView view(clock.frames, 9);
    view.setAmplitude(0.0);  // the level it appears with
    view.setAmplitude(1.0);
    clock.advance(0.07);  // mid-flight, springs overshoot
    const QImage loud = test::render(view);
    test::keepShot(loud, "level-bars");
    // The 18-pixel height equals the tallest settled bar, so overshooting springs are what the
    // height limits below catch.
    EXPECT_EQ(loud.size(), QSize(14, 18));
    for (int i = 0; i < kBars; ++i) {
        const double h = view.model().barHeight(i, clock.frames.now());
        EXPECT_GE(h, 2.0);
        EXPECT_LE(h, 18.0);
    }
    view.setAmplitude(std::nan(""));
    clock.advance(2);
    // After NaN, every bar must settle to the 2-point floor, exactly as with silence.
    for (int i = 0; i < kBars; ++i) EXPECT_NEAR(view.model().barHeight(i, clock.frames.now()), 2.0, 1e-2);
    const QImage quiet = test::render(view);
    // The stubs sit around the middle of the 18-high image, so row 9 is lit while row 3, well
    // above them, stays dark.
    EXPECT_EQ(test::rowBrightness(quiet, 3), 0) << "only the 2-point stubs in the middle";
    EXPECT_GT(test::rowBrightness(quiet, 9), 0);
}

}  // namespace
}  // namespace ovara::ui
