#pragma once

// Main thread. The pill's outline and the header's chevron as painter paths.

#include <QPainterPath>
#include <QSizeF>

#include "ui/common/Animation.h"

namespace ovara::ui {

// A notch hanging from the screen's top edge: concave flares of topRadius at
// the top corners, convex corners of bottomRadius at the bottom. The path
// uses the size only; callers translate it where they draw.
struct NotchShape {
    double topRadius = 0.0;
    double bottomRadius = 0.0;

    QPainterPath path(QSizeF size) const;
    // Both radii move together: the shape at fraction f of the way to `to`.
    NotchShape interpolated(const NotchShape& to, double f) const;
    bool operator==(const NotchShape&) const = default;
};

// A notch whose radii animate as one pair, keeping their velocity when retargeted.
class AnimatedNotchShape {
public:
    explicit AnimatedNotchShape(NotchShape shape);
    void set(NotchShape shape);
    void animate(TimePoint now, NotchShape target, const Animation& animation);
    NotchShape at(TimePoint t) const;
    bool isAnimating(TimePoint t) const;

private:
    // Same animation, same start: the two radii move in step.
    AnimatedValue top_;
    AnimatedValue bottom_;
};

// A right-pointing chevron with round-capped arms, filled as one outline,
// drawn on a 6 × 10 grid stretched to the size.
QPainterPath chevronPath(QSizeF size);

}  // namespace ovara::ui
