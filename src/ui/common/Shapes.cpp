// Main thread.
#include "ui/common/Shapes.h"

#include <algorithm>
#include <cmath>

namespace ovara::ui {

namespace {

// Turns NaN, infinite, zero and negative radii into 0, so a bad radius gives a sharp corner
// instead of a broken path.
double radius(double r) { return std::isfinite(r) && r > 0.0 ? r : 0.0; }

// An arc around (cx, cy) starting at `from` degrees and turning by `by`, with
// 0° pointing right and 90° down (Qt counts the other way round).
void arc(QPainterPath& p, double cx, double cy, double r, double from, double by) {
    if (r <= 0.0) return;  // the corner is a point; the next line reaches it
    // Negating both angles turns this file's clockwise degrees into Qt's counter-clockwise ones;
    // arcTo also draws a straight line from the current point to the arc's start.
    p.arcTo(QRectF(cx - r, cy - r, 2.0 * r, 2.0 * r), -from, -by);
}

}  // namespace

// Traced clockwise from the top-left: the flares take t from each side, so with w 100, h 30, t 6
// and b 10 the body's sides run at x 6 and 94 and its bottom edge from x 16 to 84.
QPainterPath NotchShape::path(QSizeF size) const {
    const double w = size.width(), h = size.height();
    const double t = radius(topRadius), b = radius(bottomRadius);
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(w, 0);
    arc(p, w, t, t, 270, -90);
    p.lineTo(w - t, h - b);
    arc(p, w - t - b, h - b, b, 0, 90);
    p.lineTo(t + b, h);
    arc(p, t + b, h - b, b, 90, 90);
    p.lineTo(t, t);
    arc(p, 0, t, t, 0, -90);
    p.closeSubpath();
    return p;
}

NotchShape NotchShape::interpolated(const NotchShape& to, double f) const {
    return {topRadius + (to.topRadius - topRadius) * f, bottomRadius + (to.bottomRadius - bottomRadius) * f};
}

AnimatedNotchShape::AnimatedNotchShape(NotchShape shape) : top_(shape.topRadius), bottom_(shape.bottomRadius) {}

void AnimatedNotchShape::set(NotchShape shape) {
    top_.set(shape.topRadius);
    bottom_.set(shape.bottomRadius);
}

// Both radii start at the same `now` with the same animation, which keeps them in step.
void AnimatedNotchShape::animate(TimePoint now, NotchShape target, const Animation& animation) {
    top_.animate(now, target.topRadius, animation);
    bottom_.animate(now, target.bottomRadius, animation);
}

NotchShape AnimatedNotchShape::at(TimePoint t) const { return {top_.value(t), bottom_.value(t)}; }

// True while either radius still moves.
bool AnimatedNotchShape::isAnimating(TimePoint t) const { return top_.isAnimating(t) || bottom_.isAnimating(t); }

QPainterPath chevronPath(QSizeF size) {
    // u and v are one grid unit, so pt maps grid coordinates to the size.
    const double u = size.width() / 6.0, v = size.height() / 10.0;
    auto pt = [u, v](double x, double y) { return QPointF(x * u, y * v); };
    QPainterPath p;
    p.moveTo(pt(0.75, 0));
    p.lineTo(pt(5.53, 4.47));
    p.cubicTo(pt(5.75, 4.75), pt(5.75, 5.25), pt(5.53, 5.53));
    p.lineTo(pt(1.28, 9.78));
    p.cubicTo(pt(0.95, 10.07), pt(0.55, 10.07), pt(0.22, 9.78));
    p.cubicTo(pt(-0.07, 9.5), pt(-0.07, 9.0), pt(0.22, 8.72));
    p.lineTo(pt(3.94, 5.0));
    p.lineTo(pt(0.22, 1.28));
    p.cubicTo(pt(-0.07, 1.0), pt(-0.07, 0.5), pt(0.22, 0.22));
    p.cubicTo(pt(0.36, 0.08), pt(0.55, 0), pt(0.75, 0));
    p.closeSubpath();
    return p;
}

}  // namespace ovara::ui
