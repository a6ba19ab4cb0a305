// Main thread.
#include "ui/overlay/LevelBars.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "runtime/Log.h"

namespace ovara::ui {

namespace {
// A spring toward each new target, delayed per bar by its phase offset so the bars move in a
// stagger.
const Animation kBarSpring = Animation::spring(0.15, 0.5);
}

LevelBarsModel::LevelBarsModel(std::uint32_t seed) : random_(seed) {}

namespace {
// NaN becomes 0, and the warning is logged at most once per model through the warned flag.
double checked(double amplitude, std::atomic<bool>& warned) {
    if (!std::isnan(amplitude)) return amplitude;
    log::warnOnce(warned, log::Category::ui, "level bars: input level is not a number; shown as silence");
    return 0.0;
}
}  // namespace

// Only records the amplitude; the bars keep their zero targets, so they stand at the minimum
// height.
void LevelBarsModel::setInitialAmplitude(double amplitude) { amplitude_ = checked(amplitude, warnedNaN_); }

bool LevelBarsModel::setAmplitude(TimePoint now, double amplitude) {
    amplitude = checked(amplitude, warnedNaN_);
    // An exactly equal value starts nothing.
    if (amplitude == amplitude_) return false;
    amplitude_ = amplitude;
    // The amplitude is scaled by three and capped at 1: 0.2 gives 0.6, and 0.5 or more gives 1.
    const double level = std::min(1.0, amplitude * 3.0);
    std::array<double, kBarCount> targets{};
    for (int i = 0; i < kBarCount; ++i) {
        // Drawing for every bar keeps the random sequence for a seed the same whether or not
        // levels were quiet.
        const double r = spread_(random_);  // drawn for every bar, used or not
        // Below 0.05 (an amplitude under about 0.0167) every target is 0; otherwise r in [0.5, 1)
        // scales the level, so a level of 0.6 gives targets from 0.3 up to 0.6.
        targets[i] = level < 0.05 ? 0.0 : r * level;
    }
    // Quiet input hovers below the threshold: bars resting at their floor
    // stay put rather than tick the frame clock for nothing.
    const bool resting = !isAnimating(now) && std::all_of(targets.begin(), targets.end(), [](double t) { return t == 0.0; }) &&
                         std::all_of(bars_.begin(), bars_.end(), [](const AnimatedValue& v) { return v.target() == 0.0; });
    if (resting) return false;
    // Bar i waits kPhaseOffsets[i] seconds, so the bars start 0, 0.04, 0.08 and 0.12 apart.
    for (int i = 0; i < kBarCount; ++i) bars_[i].animate(now, targets[i], kBarSpring.delayed(kPhaseOffsets[i]));
    return true;
}

// The raw spring value, which may overshoot past 0 or 1.
double LevelBarsModel::level(int bar, TimePoint t) const { return bars_[bar].value(t); }

double LevelBarsModel::barHeight(int bar, TimePoint t) const {
    // The spring overshoots; the bar never leaves its box.
    const double level = std::clamp(bars_[bar].value(t), 0.0, 1.0);
    // Example: level 0.5 gives 2 + 16 * 0.5 = 10.
    return kMinBarHeight + (kMaxBarHeight - kMinBarHeight) * level;
}

bool LevelBarsModel::isAnimating(TimePoint t) const {
    return std::any_of(bars_.begin(), bars_.end(), [t](const AnimatedValue& v) { return v.isAnimating(t); });
}

LevelBarsView::LevelBarsView(FrameDriver& frames, std::uint32_t seed, QWidget* parent)
    : QWidget(parent), FrameDriver::Client(frames), model_(seed) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed at 4*2 + 3*2 = 14 wide and 18 high.
    setFixedSize(sizeHint());
}

QSize LevelBarsView::sizeHint() const {
    const double width = LevelBarsModel::kBarCount * LevelBarsModel::kBarWidth +
                         (LevelBarsModel::kBarCount - 1) * LevelBarsModel::kBarGap;
    return QSize(static_cast<int>(width), static_cast<int>(LevelBarsModel::kMaxBarHeight));
}

void LevelBarsView::setAmplitude(double amplitude) {
    // The first value becomes the baseline, so no animation starts for it.
    if (!hasAmplitude_) {
        hasAmplitude_ = true;
        model_.setInitialAmplitude(amplitude);
        return;
    }
    // Frames are asked for only when the model has actually started springs.
    if (model_.setAmplitude(frameDriver().now(), amplitude)) requestFrames();
}

bool LevelBarsView::frame(TimePoint now) {
    update();
    // Repaints on each frame and stops the clock once no bar is moving.
    return model_.isAnimating(now);
}

void LevelBarsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const TimePoint t = frameDriver().now();
    // Bars are centred on the middle line and grow both up and down.
    const double mid = LevelBarsModel::kMaxBarHeight / 2.0;
    for (int i = 0; i < LevelBarsModel::kBarCount; ++i) {
        const double h = model_.barHeight(i, t);
        const QRectF bar(i * (LevelBarsModel::kBarWidth + LevelBarsModel::kBarGap), mid - h / 2.0,
                         LevelBarsModel::kBarWidth, h);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        // The fill runs from 80% alpha white at the top to 40% alpha at the bottom.
        fill.setColorAt(0.0, QColor(255, 255, 255, 204));
        fill.setColorAt(1.0, QColor(255, 255, 255, 102));
        painter.setBrush(fill);
        // A radius of half the bar width gives fully rounded ends.
        const double r = LevelBarsModel::kBarWidth * 0.5;
        painter.drawRoundedRect(bar, r, r);
    }
}

}  // namespace ovara::ui
