// Main thread.
#include "ui/onboarding/PageDots.h"

#include <QPainter>

#include "ui/settings/GroupedCard.h"

namespace ovara::ui {

// The width fits one dot per step with a gap between each pair. With three steps, for example,
// that is 3 × 6 + 2 × 6 = 30 points wide and 6 high.
PageDots::PageDots(FrameDriver& frames, QWidget* parent) : QWidget(parent), FrameDriver::Client(frames) {
    constexpr int count = static_cast<int>(kOnboardingSteps.size());
    setFixedSize(count * kDot + (count - 1) * kSpacing, kDot);
    // The dots are set directly rather than animated, so the first paint shows the first dot solid
    // and the rest faint.
    for (auto& dot : dots_) dot.set(kFaint);
    dots_[0].set(1.0);
}

void PageDots::setCurrent(OnboardingStep step) {
    const TimePoint now = frameDriver().now();
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        const double target = i == static_cast<std::size_t>(rawValue(step)) ? 1.0 : kFaint;
        // Only dots whose target changes start a fade, so calling again with the same step leaves
        // running fades alone.
        if (dots_[i].target() != target) dots_[i].animate(now, target, Animation::easeInOut(kSeconds));
    }
    requestFrames();
}

double PageDots::opacity(std::size_t index) const { return dots_.at(index).value(frameDriver().now()); }

// Each frame repaints. Once no dot is animating it returns false, which stops the frames, and that
// last update draws the settled opacities.
bool PageDots::frame(TimePoint now) {
    update();
    bool moving = false;
    for (const auto& dot : dots_) moving = moving || dot.isAnimating(now);
    return moving;
}

void PageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        // Each dot is the palette's text colour at that dot's current opacity.
        painter.setBrush(textColor(palette(), opacity(i)));
        painter.drawEllipse(QRectF(static_cast<double>(i) * (kDot + kSpacing), 0, kDot, kDot));
    }
}

}  // namespace ovara::ui
