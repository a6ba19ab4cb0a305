#pragma once

// Main thread. One 6-point dot per onboarding step: the current one solid,
// the others faint; a change of step fades them over 0.3 seconds.

#include <QWidget>
#include <array>

#include "ui/common/Animation.h"
#include "ui/common/FrameDriver.h"
#include "ui/onboarding/OnboardingStep.h"

namespace ovara::ui {

class PageDots final : public QWidget, private FrameDriver::Client {
public:
    explicit PageDots(FrameDriver& frames, QWidget* parent = nullptr);

    void setCurrent(OnboardingStep step);
    // The opacity dot `index` is drawn with now.
    double opacity(std::size_t index) const;

    static constexpr int kDot = 6;
    static constexpr int kSpacing = 6;
    static constexpr double kFaint = 0.15;
    static constexpr double kSeconds = 0.3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool frame(TimePoint now) override;

    std::array<AnimatedValue, kOnboardingSteps.size()> dots_;
};

}  // namespace ovara::ui
