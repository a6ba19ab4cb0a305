#pragma once

// Main thread. Four thin bars that jump with the input level while listening.

#include <QWidget>
#include <array>
#include <atomic>
#include <random>

#include "ui/common/Animation.h"
#include "ui/common/FrameDriver.h"

namespace ovara::ui {

// The bars' motion without drawing: a level of 1/3 or more fills them.
class LevelBarsModel {
public:
    static constexpr int kBarCount = 4;
    static constexpr double kBarWidth = 2.0;
    static constexpr double kBarGap = 2.0;
    static constexpr double kMaxBarHeight = 18.0;
    static constexpr double kMinBarHeight = 2.0;
    static constexpr std::array<double, kBarCount> kPhaseOffsets{0.0, 0.04, 0.08, 0.12};

    explicit LevelBarsModel(std::uint32_t seed);

    // Retargets every bar; returns false (and starts nothing) for the value it
    // already has, or when every bar already rests where it would go (silence
    // that keeps changing slightly). NaN counts as silence.
    bool setAmplitude(TimePoint now, double amplitude);
    // The level the bars first appear with: they stand at their minimum until
    // it changes.
    void setInitialAmplitude(double amplitude);
    double amplitude() const { return amplitude_; }

    double target(int bar) const { return bars_[bar].target(); }
    double level(int bar, TimePoint t) const;
    double barHeight(int bar, TimePoint t) const;
    bool isAnimating(TimePoint t) const;

private:
    std::mt19937 random_;
    std::uniform_real_distribution<double> spread_{0.5, 1.0};
    double amplitude_ = 0.0;
    std::array<AnimatedValue, kBarCount> bars_{AnimatedValue(0.0), AnimatedValue(0.0), AnimatedValue(0.0), AnimatedValue(0.0)};
    std::atomic<bool> warnedNaN_{false};
};

class LevelBarsView final : public QWidget, private FrameDriver::Client {
    Q_OBJECT
public:
    LevelBarsView(FrameDriver& frames, std::uint32_t seed, QWidget* parent = nullptr);
    // The first value only sets the baseline: no animation until it changes.
    void setAmplitude(double amplitude);
    const LevelBarsModel& model() const { return model_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool frame(TimePoint now) override;
    LevelBarsModel model_;
    bool hasAmplitude_ = false;
};

}  // namespace ovara::ui
