// Main thread.
#include "ui/common/Animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovara::ui {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Cubic Bézier from (0,0) to (1,1) with controls (x1,y1), (x2,y2): the usual
// ease curves. Solves x(s) = x for s, then returns y(s).
double bezier(double x1, double y1, double x2, double y2, double x) {
    // One coordinate of the cubic in Bernstein form, with the end points fixed at 0 and 1.
    auto coord = [](double p1, double p2, double s) {
        const double u = 1.0 - s;
        return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
    };
    // The derivative of coord with respect to s, used as the denominator of the Newton step.
    auto slope = [](double p1, double p2, double s) {
        const double u = 1.0 - s;
        return 3.0 * u * u * p1 + 6.0 * u * s * (p2 - p1) + 3.0 * s * s * (1.0 - p2);
    };
    double s = x;
    for (int i = 0; i < 8; ++i) {  // Newton first, it converges in a few steps
        const double err = coord(x1, x2, s) - x;
        const double d = slope(x1, x2, s);
        if (std::abs(err) < 1e-7) return coord(y1, y2, s);
        // A near-flat slope would throw the step far off, so such points are left to bisection.
        if (std::abs(d) < 1e-6) break;
        // Clamping keeps s within the curve's parameter range [0, 1].
        s = std::clamp(s - err / d, 0.0, 1.0);
    }
    double lo = 0.0, hi = 1.0;  // flat spots: bisection always ends
    s = x;
    for (int i = 0; i < 40; ++i) {
        const double v = coord(x1, x2, s);
        if (std::abs(v - x) < 1e-7) break;
        (v < x ? lo : hi) = s;
        s = 0.5 * (lo + hi);
    }
    return coord(y1, y2, s);
}

double secondsBetween(TimePoint from, TimePoint to) { return toSeconds(to - from); }

}  // namespace

Animation Animation::spring(double response, double dampingFraction) {
    Animation a;
    a.kind = Kind::spring;
    a.response = response > 0.0 ? response : 1e-3;  // a zero response would divide by zero
    // A negative fraction is clamped to 0, which gives an undamped spring that never settles.
    a.dampingFraction = std::max(0.0, dampingFraction);
    return a;
}

Animation Animation::curve(Kind kind, double duration) {
    Animation a;
    a.kind = kind;
    a.duration = std::max(0.0, duration);
    return a;
}

Animation Animation::delayed(double seconds) const {
    Animation a = *this;
    a.delay = std::max(0.0, seconds);
    return a;
}

Animation Animation::repeatingForever() const {
    Animation a = *this;
    // A spring gets repeatForever cleared, so only curves repeat.
    a.repeatForever = kind != Kind::spring;
    return a;
}

double Animation::stiffness() const {
    // With the standard response 0.55, w is 2π/0.55 ≈ 11.42 and the stiffness is about 130.5.
    // damping() then gives 4π/0.55 ≈ 22.85, which is 2w, the critical value for unit mass.
    const double w = kTwoPi / response;
    return w * w;
}

double Animation::damping() const { return 4.0 * std::numbers::pi * dampingFraction / response; }

double curveProgress(Animation::Kind kind, double x) {
    x = std::clamp(x, 0.0, 1.0);
    switch (kind) {
    case Animation::Kind::easeIn: return bezier(0.42, 0.0, 1.0, 1.0, x);
    case Animation::Kind::easeOut: return bezier(0.0, 0.0, 0.58, 1.0, x);
    case Animation::Kind::easeInOut: return bezier(0.42, 0.0, 0.58, 1.0, x);
    case Animation::Kind::linear:
    // Linear and spring both map x straight through.
    case Animation::Kind::spring: break;
    }
    return x;
}

SpringState springAt(const Animation& spring, double d0, double v0, double t) {
    const double w0 = kTwoPi / spring.response;
    const double z = spring.dampingFraction;
    // Underdamped: the motion is a decaying oscillation at the damped frequency wd, and b is
    // chosen so the velocity at t = 0 equals v0.
    if (z < 1.0) {
        const double wd = w0 * std::sqrt(1.0 - z * z);
        const double a = d0, b = (v0 + z * w0 * d0) / wd;
        const double e = std::exp(-z * w0 * t), c = std::cos(wd * t), s = std::sin(wd * t);
        return {e * (a * c + b * s), e * ((b * wd - z * w0 * a) * c - (a * wd + z * w0 * b) * s)};
    }
    // Only an exact 1 takes the critically damped form; values just above 1 use the overdamped
    // branch.
    if (z == 1.0) {
        const double b = v0 + w0 * d0, e = std::exp(-w0 * t);
        return {e * (d0 + b * t), e * (b - w0 * (d0 + b * t))};
    }
    // Overdamped: there are two real decay rates, with r1 the slower. a and b split d0 so the
    // start matches both d0 and v0.
    const double root = std::sqrt(z * z - 1.0);
    const double r1 = -w0 * (z - root), r2 = -w0 * (z + root);
    const double a = (v0 - r2 * d0) / (r1 - r2), b = d0 - a;
    const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
    return {a * e1 + b * e2, a * r1 * e1 + b * r2 * e2};
}

double AnimatedValue::Segment::valueAt(TimePoint t) const {
    if (still) return to;
    // Times before the start read as the start.
    const double elapsed = std::max(0.0, secondsBetween(start, t));
    // The spring runs on displacement from the target, so from - to is the initial offset.
    if (animation.kind == Animation::Kind::spring) return to + springAt(animation, from - to, v0, elapsed).displacement;
    if (animation.duration <= 0.0) return to;
    double x = elapsed / animation.duration;
    // Repeating curves wrap x, so each cycle starts again at from; at 2.3 durations x is 0.3.
    if (animation.repeatForever) x = std::fmod(x, 1.0);
    return from + (to - from) * curveProgress(animation.kind, x);
}

double AnimatedValue::Segment::velocityAt(TimePoint t) const {
    if (still) return 0.0;
    const double elapsed = std::max(0.0, secondsBetween(start, t));
    if (animation.kind == Animation::Kind::spring) return springAt(animation, from - to, v0, elapsed).velocity;
    // A finished, non-repeating curve has stopped.
    if (animation.duration <= 0.0 || (!animation.repeatForever && elapsed >= animation.duration)) return 0.0;
    const double h = 1e-4 * animation.duration;  // the curves have no closed-form slope worth keeping
    return (valueAt(t + seconds(h)) - valueAt(t)) / h;
}

bool AnimatedValue::Segment::settledAt(TimePoint t, double tolerance) const {
    if (still) return true;
    if (animation.repeatForever) return false;
    const double elapsed = secondsBetween(start, t);
    // A curve counts as settled from the exact end of its duration, whatever the tolerance.
    if (animation.kind != Animation::Kind::spring) return elapsed >= animation.duration;
    if (elapsed < 0.0) return false;
    const SpringState s = springAt(animation, from - to, v0, elapsed);
    // A velocity bound keeps an underdamped spring from counting as settled
    // while it swings through its target.
    return std::abs(s.displacement) <= tolerance && std::abs(s.velocity) <= tolerance * 10.0;
}

AnimatedValue::AnimatedValue(double value, double tolerance) : tolerance_(tolerance) {
    // The first segment starts in the distant past, so segmentAt always has one to return.
    segments_.push_back(Segment{Animation{}, kDistantPast, value, value, 0.0, true});
}

void AnimatedValue::set(double value) {
    segments_.assign(1, Segment{Animation{}, kDistantPast, value, value, 0.0, true});
}

const AnimatedValue::Segment& AnimatedValue::segmentAt(TimePoint t) const {
    // Skipping the first segment makes it the fallback, and the result is the last segment
    // starting at or before t. With starts in the past, at 1 s and at 2 s, t = 1.5 s finds the 2 s
    // segment and returns the 1 s one.
    auto later = std::upper_bound(segments_.begin() + 1, segments_.end(), t,
                                  [](TimePoint time, const Segment& s) { return time < s.start; });
    return *(later - 1);
}

void AnimatedValue::animate(TimePoint now, double target, const Animation& animation) {
    if (!std::isfinite(target)) return;  // a NaN would poison every later frame
    const TimePoint start = now + seconds(animation.delay);
    // The newest target wins: motions queued to begin later are dropped.
    while (segments_.size() > 1 && segments_.back().start >= start) segments_.pop_back();
    // Motions wholly in the past no longer matter.
    while (segments_.size() > 1 && segments_[1].start <= now) segments_.erase(segments_.begin());
    const Segment& base = segmentAt(start);
    // The new motion starts from the value and velocity the older motion has at that moment, which
    // keeps retargeting continuous.
    Segment next{animation, start, base.valueAt(start), target, base.velocityAt(start), false};
    // A retarget to where the value already rests is stored as still, holding the target with no
    // motion.
    if (next.from == target && next.v0 == 0.0 && !animation.repeatForever) next.still = true;
    segments_.push_back(next);
}

double AnimatedValue::value(TimePoint t) const { return segmentAt(t).valueAt(t); }

double AnimatedValue::velocity(TimePoint t) const { return segmentAt(t).velocityAt(t); }

bool AnimatedValue::isAnimating(TimePoint t) const {
    // A motion queued to start after t keeps the value animating even when it is at rest now.
    if (segments_.back().start > t) return true;
    return !segmentAt(t).settledAt(t, tolerance_);
}

}  // namespace ovara::ui
