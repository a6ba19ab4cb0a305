// Main thread.
#include "ui/onboarding/StepTransition.h"

#include <QPainter>

namespace ovara::ui {

StepTransition::StepTransition(FrameDriver& frames, QWidget* parent) : QWidget(parent), FrameDriver::Client(frames) {
    // Mouse events pass through this overlay to the live new step beneath it, which is why clicks
    // reach the new step mid-transition.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void StepTransition::run(QImage from, QImage to, bool forward) {
    from_ = std::move(from);
    to_ = std::move(to);
    direction_ = forward ? 1.0 : -1.0;
    // Setting 0 before animating makes every run start from the beginning, even if an earlier run
    // was cut short midway.
    progress_.set(0.0);
    progress_.animate(frameDriver().now(), 1.0, Animation::easeInOut(kSeconds));
    // Raised above its siblings so it covers the step content while it draws.
    raise();
    show();
    requestFrames();
}

bool StepTransition::isRunning() const { return isVisible(); }

double StepTransition::progress() const { return progress_.value(frameDriver().now()); }

// For example, going forward at progress 0.5 the leaving image sits at −15 and the arriving one at
// +15; going back the signs swap.
double StepTransition::leavingOffset() const { return -kSlide * direction_ * progress(); }

double StepTransition::arrivingOffset() const { return kSlide * direction_ * (1.0 - progress()); }

// Once progress stops moving, the overlay hides and drops both images. Returning false ends the
// frame requests.
bool StepTransition::frame(TimePoint now) {
    if (progress_.isAnimating(now)) {
        update();
        return true;
    }
    hide();
    from_ = {};
    to_ = {};
    return false;
}

void StepTransition::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Covers the live step beneath until the new one is in place.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const double p = progress();
    // The leaving image is drawn with p and the arriving one with 1 − p, so the two effects trade
    // places as progress runs from 0 to 1.
    blur_.draw(painter, from_, QPointF(leavingOffset(), 0), p);
    blur_.draw(painter, to_, QPointF(arrivingOffset(), 0), 1.0 - p);
}

}  // namespace ovara::ui
