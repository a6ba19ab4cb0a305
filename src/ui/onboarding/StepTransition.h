#pragma once

// Main thread. The change of onboarding step: laid over the step area, it
// draws the old step leaving 30 points to one side and the new one arriving
// from 30 points on the other, both blurring and fading, for 0.4 seconds.
// The new step is live beneath it from the start and takes every click.

#include <QImage>
#include <QWidget>

#include "ui/common/Animation.h"
#include "ui/common/BlurFade.h"
#include "ui/common/FrameDriver.h"

namespace ovara::ui {

class StepTransition final : public QWidget, private FrameDriver::Client {
public:
    StepTransition(FrameDriver& frames, QWidget* parent);

    // Forward: the new step comes from the right and the old one leaves to
    // the left; back, the other way round.
    void run(QImage from, QImage to, bool forward);
    bool isRunning() const;
    // 0 when it starts, 1 when the new step is in place.
    double progress() const;
    // Where each image is drawn now, relative to the step area.
    double leavingOffset() const;
    double arrivingOffset() const;

    static constexpr double kSlide = 30.0;
    static constexpr double kSeconds = 0.4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool frame(TimePoint now) override;

    BlurFade blur_;
    QImage from_;
    QImage to_;
    double direction_ = 1.0;
    AnimatedValue progress_{1.0};
};

}  // namespace ovara::ui
