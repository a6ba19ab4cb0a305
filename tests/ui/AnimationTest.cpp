// Main thread.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runtime/VirtualMainQueue.h"
#include "ui/common/Animation.h"
#include "ui/common/FrameDriver.h"

namespace ovara::ui {
namespace {

constexpr TimePoint kStart{std::chrono::seconds(100)};
// at(s) is the time point s seconds after the fixed start.
TimePoint at(double s) { return kStart + seconds(s); }

// For response 0.15 and fraction 0.5, stiffness is (2π / 0.15)² ≈ 1754.6 and damping is 4π · 0.5 /
// 0.15 ≈ 41.9.
TEST(Animation, SpringConstantsFollowResponseAndDampingFraction) {
    const Animation a = Animation::spring(0.15, 0.5);
    EXPECT_NEAR(a.stiffness(), std::pow(2 * std::numbers::pi / 0.15, 2), 1e-9);
    EXPECT_NEAR(a.damping(), 4 * std::numbers::pi * 0.5 / 0.15, 1e-9);
}

// The closed form must agree with stepping x'' = -k·x - c·x' by small steps,
// for underdamped, critical and overdamped springs, with a starting velocity.
TEST(Animation, SpringMatchesItsEquationOfMotion) {
    // Fractions below 1 give an underdamped spring, 1 a critically damped one, and 1.6 an
    // overdamped one.
    for (double fraction : {0.3, 0.5, 1.0, 1.6}) {
        SCOPED_TRACE(fraction);
        const Animation spring = Animation::spring(0.4, fraction);
        double x = 1.0, v = -3.0;
        const double dt = 1e-5;
        // 60000 steps of 1e-5 s cover 0.6 s. The velocity is updated before the position, which
        // then uses the new velocity.
        for (int step = 1; step <= 60000; ++step) {  // 0.6 s, semi-implicit Euler
            v += (-spring.stiffness() * x - spring.damping() * v) * dt;
            x += v * dt;
            // The closed form, started at displacement 1 and velocity -3, is compared every 10000
            // steps, i.e. every 0.1 s.
            if (step % 10000 == 0) {
                const SpringState s = springAt(spring, 1.0, -3.0, step * dt);
                EXPECT_NEAR(s.displacement, x, 2e-3);
                EXPECT_NEAR(s.velocity, v, 2e-2);
            }
        }
    }
}

TEST(Animation, CurvesRunFromStartToEndWithTheirShape) {
    using K = Animation::Kind;
    for (K kind : {K::linear, K::easeIn, K::easeOut, K::easeInOut}) {
        EXPECT_DOUBLE_EQ(curveProgress(kind, 0.0), 0.0);
        EXPECT_NEAR(curveProgress(kind, 1.0), 1.0, 1e-6);
        // Progress past 1 stays at the end.
        EXPECT_NEAR(curveProgress(kind, 2.0), 1.0, 1e-6) << "clamped past the end";
    }
    // easeIn lags the linear line early on and easeOut leads it.
    EXPECT_LT(curveProgress(K::easeIn, 0.3), 0.3);
    EXPECT_GT(curveProgress(K::easeOut, 0.3), 0.3);
    EXPECT_NEAR(curveProgress(K::easeInOut, 0.5), 0.5, 1e-6);
    // easeInOut is point-symmetric about the middle: p(0.2) + p(0.8) = 1.
    EXPECT_NEAR(curveProgress(K::easeInOut, 0.2) + curveProgress(K::easeInOut, 0.8), 1.0, 1e-6);
}

TEST(AnimatedValue, CurveWithDelayHoldsThenMovesThenRests) {
    AnimatedValue v(10.0);
    // Motion runs from 0.5 s to 1.5 s. At 1.0 s it is halfway, giving 15, at a speed of 10 units
    // per second. At 1.6 s it rests at 20.
    v.animate(at(0), 20.0, Animation::linear(1.0).delayed(0.5));
    EXPECT_DOUBLE_EQ(v.value(at(0.25)), 10.0);
    EXPECT_TRUE(v.isAnimating(at(0.25))) << "a pending motion counts as moving";
    EXPECT_NEAR(v.value(at(1.0)), 15.0, 1e-9);
    EXPECT_NEAR(v.velocity(at(1.0)), 10.0, 1e-3);
    EXPECT_DOUBLE_EQ(v.value(at(1.6)), 20.0);
    EXPECT_FALSE(v.isAnimating(at(1.6)));
}

TEST(AnimatedValue, RepeatForeverRestartsAndNeverRests) {
    AnimatedValue v(0.0);
    // The delay applies once: cycles run 0.5–3.5 s, 3.5–6.5 s and so on. At 2.0 s, (2.0 − 0.5) / 3
    // = 0.5. At 4.25 s the second cycle is 0.75 s in, giving 0.25.
    v.animate(at(0), 1.0, Animation::linear(3.0).delayed(0.5).repeatingForever());
    EXPECT_DOUBLE_EQ(v.value(at(0.5)), 0.0);
    EXPECT_NEAR(v.value(at(2.0)), 0.5, 1e-9);
    EXPECT_NEAR(v.value(at(3.5 + 0.75)), 0.25, 1e-9) << "jumps back to the start each cycle";
    EXPECT_TRUE(v.isAnimating(at(1000)));
}

// Redirecting a running spring keeps its position and velocity: no jump, no kink.
TEST(AnimatedValue, RetargetedSpringContinuesFromItsMotion) {
    AnimatedValue v(0.0);
    const Animation spring = Animation::spring(0.3, 0.7);
    v.animate(at(0), 1.0, spring);
    // The position and an upward velocity are sampled just before the retarget.
    const double p = v.value(at(0.1)), speed = v.velocity(at(0.1));
    ASSERT_GT(speed, 0.0);
    v.animate(at(0.1), -1.0, spring);
    EXPECT_NEAR(v.value(at(0.1)), p, 1e-12);
    EXPECT_NEAR(v.velocity(at(0.1)), speed, 1e-9);
    // The carried-over upward velocity keeps the value rising briefly even though the new target
    // is below.
    EXPECT_GT(v.value(at(0.11)), p) << "still heading up for a moment";
    EXPECT_NEAR(v.value(at(5)), -1.0, 1e-3);
    EXPECT_FALSE(v.isAnimating(at(5)));
}

// A delayed retarget lets the running motion go on until it starts, and the
// newest target wins over one queued to start later.
TEST(AnimatedValue, DelayedRetargetsQueueBehindTheRunningMotion) {
    AnimatedValue v(0.0);
    const Animation spring = Animation::spring(0.15, 0.5);
    v.animate(at(0), 1.0, spring);
    const double before = v.value(at(0.05));
    // This motion starts at 0.05 s, so up to then the first spring alone decides the value.
    v.animate(at(0.02), 0.0, spring.delayed(0.03));
    EXPECT_NEAR(v.value(at(0.05)), before, 1e-12) << "the first spring runs until the delay ends";
    // These two are queued to start at 0.13 s and 0.04 s. The later-made one, heading for 0.25, is
    // where the value ends.
    v.animate(at(0.03), 0.5, spring.delayed(0.1));
    v.animate(at(0.03), 0.25, spring.delayed(0.01));
    EXPECT_NEAR(v.value(at(3)), 0.25, 1e-3);
}

TEST(AnimatedValue, NonFiniteTargetsAreIgnored) {
    AnimatedValue v(0.5);
    // A NaN target and an infinite target both leave the value at rest at 0.5.
    v.animate(at(0), std::nan(""), Animation::spring(0.2, 1.0));
    v.animate(at(0), INFINITY, Animation::easeOut(0.2));
    EXPECT_DOUBLE_EQ(v.value(at(1)), 0.5);
    EXPECT_FALSE(v.isAnimating(at(0)));
}

// A client that moves for a set time and counts its frames.
struct TimedClient final : FrameDriver::Client {
    TimedClient(FrameDriver& d, TimePoint until, Duration pace = Duration::zero())
        : Client(d), until(until), pace(pace) {}
    bool frame(TimePoint now) override {
        ++frames;
        return now < until;
    }
    Duration frameInterval() const override { return pace; }
    TimePoint until;
    Duration pace;
    int frames = 0;
};

TEST(FrameDriver, TicksOnlyWhileSomethingMoves) {
    VirtualMainQueue queue;
    // The refresh period is 10 ms.
    FrameDriver driver(queue, std::chrono::milliseconds(10));
    queue.advanceSeconds(1);
    EXPECT_EQ(driver.frameCount(), 0u) << "idle: no ticks at all";

    TimedClient a(driver, queue.now() + std::chrono::milliseconds(50));
    TimedClient b(driver, queue.now() + std::chrono::milliseconds(100));
    a.requestFrames();
    b.requestFrames();
    b.requestFrames();  // asking twice is one client
    queue.advanceSeconds(1);
    // Frames come at 10, 20, … ms. a stops after its fifth, at 50 ms, and b after its tenth, at
    // 100 ms. frameCount counts driver ticks, so the ticks shared by both clients count once.
    EXPECT_EQ(a.frames, 5);
    EXPECT_EQ(b.frames, 10);
    EXPECT_EQ(driver.frameCount(), 10u);
    EXPECT_FALSE(driver.isRunning());
    // Once every client has stopped, the driver schedules nothing further on the queue.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

// A slow loop alone sets a slow pace; something that needs every refresh
// gets its first frame within one refresh and speeds the clock up until it rests.
TEST(FrameDriver, SlowLoopsAloneTickAtTheirPace) {
    using std::chrono::milliseconds;
    VirtualMainQueue queue;
    FrameDriver driver(queue, milliseconds(10));
    TimedClient slow(driver, TimePoint::max(), milliseconds(30));
    slow.requestFrames();
    // The first frame arrives one 10 ms refresh after the request, and 9 more come at 30 ms
    // intervals: 280 ms in all.
    queue.advance(milliseconds(10 + 30 * 9));
    EXPECT_EQ(slow.frames, 10) << "one refresh to start, then every 30 ms";

    // Now at 285 ms; the slow client's next tick would be at 310 ms.
    queue.advance(milliseconds(5));  // the next slow tick is 25 ms away
    TimedClient fast(driver, queue.now() + milliseconds(100));
    fast.requestFrames();
    queue.advance(milliseconds(10));
    EXPECT_EQ(fast.frames, 1) << "not held back by the slow pace";
    queue.advance(milliseconds(90));
    EXPECT_EQ(fast.frames, 10);
    // During the 100 ms while fast moves, slow also gets a frame on every 10 ms refresh, 10 more
    // in all.
    EXPECT_EQ(slow.frames, 20) << "every refresh while the fast one moves";
    const int before = slow.frames;
    queue.advance(milliseconds(300));
    // 300 ms at a 30 ms pace gives 10 frames.
    EXPECT_EQ(slow.frames - before, 10) << "back to its own pace";
}

TEST(FrameDriver, ClientThatGoesAwayStopsTheClock) {
    VirtualMainQueue queue;
    FrameDriver driver(queue, std::chrono::milliseconds(10));
    {
        TimedClient forever(driver, TimePoint::max());
        forever.requestFrames();
        queue.advance(std::chrono::milliseconds(30));
        // Three 10 ms refreshes give three frames.
        EXPECT_EQ(forever.frames, 3);
    }
    // Destroying the only client stops the driver, though that client never asked to stop.
    EXPECT_FALSE(driver.isRunning());
    queue.advanceSeconds(1);
    EXPECT_EQ(driver.frameCount(), 3u);
}

}  // namespace
}  // namespace ovara::ui
