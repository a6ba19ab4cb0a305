#pragma once

// Main thread. The animation layer shared by every view: springs and timing
// curves as pure functions of time, and values that move along them. Nothing
// here reads a clock; callers pass the time, so tests run on the virtual clock.

#include <vector>

#include "runtime/Time.h"

namespace ovara::ui {

// How a value moves to a new target.
struct Animation {
    enum class Kind { spring, linear, easeIn, easeOut, easeInOut };

    Kind kind = Kind::spring;
    double response = 0.55;         // springs: period of the undamped motion, seconds
    double dampingFraction = 1.0;   // springs: 1 is critical, below 1 overshoots
    double duration = 0.35;         // curves: seconds
    double delay = 0.0;             // seconds before the motion starts
    bool repeatForever = false;     // curves only: restart from the old value at each end

    static Animation spring(double response, double dampingFraction);
    static Animation linear(double duration) { return curve(Kind::linear, duration); }
    static Animation easeIn(double duration) { return curve(Kind::easeIn, duration); }
    static Animation easeOut(double duration) { return curve(Kind::easeOut, duration); }
    static Animation easeInOut(double duration) { return curve(Kind::easeInOut, duration); }
    // The animation used where none is named: a smooth spring that does not overshoot.
    static Animation standard() { return spring(0.55, 1.0); }

    Animation delayed(double seconds) const;
    Animation repeatingForever() const;

    double stiffness() const;  // (2π / response)², unit mass
    double damping() const;    // 4π · fraction / response

private:
    static Animation curve(Kind kind, double duration);
};

// Progress 0..1 of a timing curve at fraction x (0..1) of its duration.
double curveProgress(Animation::Kind kind, double x);

// Displacement from the target and velocity of a unit-mass spring that started
// `elapsed` seconds ago with displacement d0 and velocity v0.
struct SpringState {
    double displacement;
    double velocity;
};
SpringState springAt(const Animation& spring, double d0, double v0, double elapsed);

// A number that animates. Retargeting keeps the current position and velocity,
// so a spring that is redirected mid-flight bends instead of jumping.
class AnimatedValue {
public:
    explicit AnimatedValue(double value = 0.0) : AnimatedValue(value, 1e-3) {}
    AnimatedValue(double value, double tolerance);

    // Jumps to the value with no motion.
    void set(double value);
    // Moves from wherever the value is at `now` to the target.
    void animate(TimePoint now, double target, const Animation& animation);

    double value(TimePoint t) const;
    double velocity(TimePoint t) const;
    double target() const { return segments_.back().to; }
    // False once the motion is within the tolerance of its target and stays there.
    bool isAnimating(TimePoint t) const;

private:
    struct Segment {
        Animation animation;
        TimePoint start;
        double from = 0.0;
        double to = 0.0;
        double v0 = 0.0;
        bool still = true;  // holds `to` with no motion

        double valueAt(TimePoint t) const;
        double velocityAt(TimePoint t) const;
        bool settledAt(TimePoint t, double tolerance) const;
    };
    const Segment& segmentAt(TimePoint t) const;

    std::vector<Segment> segments_;  // ordered by start; the first covers all earlier times
    double tolerance_;
};

}  // namespace ovara::ui
