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
const Animation kBarSpring = Animation::spring(0.15, 0.5);
}

LevelBarsModel::LevelBarsModel(std::uint32_t seed) : random_(seed) {}

bool LevelBarsModel::setAmplitude(TimePoint now, double amplitude) {
    if (std::isnan(amplitude)) {
        log::warnOnce(warnedNaN_, log::Category::ui, "level bars: input level is not a number; shown as silence");
        amplitude = 0.0;
    }
    if (amplitude == amplitude_) return false;
    amplitude_ = amplitude;
    const double level = std::min(1.0, amplitude * 3.0);
    for (int i = 0; i < kBarCount; ++i) {
        const double r = spread_(random_);  // drawn for every bar, used or not
        const double target = level < 0.05 ? 0.0 : r * level;
        bars_[i].animate(now, target, kBarSpring.delayed(kPhaseOffsets[i]));
    }
    return true;
}

double LevelBarsModel::level(int bar, TimePoint t) const { return bars_[bar].value(t); }

double LevelBarsModel::barHeight(int bar, TimePoint t) const {
    // The spring overshoots; the bar never leaves its box.
    const double level = std::clamp(bars_[bar].value(t), 0.0, 1.0);
    return kMinBarHeight + (kMaxBarHeight - kMinBarHeight) * level;
}

bool LevelBarsModel::isAnimating(TimePoint t) const {
    return std::any_of(bars_.begin(), bars_.end(), [t](const AnimatedValue& v) { return v.isAnimating(t); });
}

LevelBarsView::LevelBarsView(FrameDriver& frames, std::uint32_t seed, QWidget* parent)
    : QWidget(parent), FrameDriver::Client(frames), model_(seed) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize LevelBarsView::sizeHint() const {
    const double width = LevelBarsModel::kBarCount * LevelBarsModel::kBarWidth +
                         (LevelBarsModel::kBarCount - 1) * LevelBarsModel::kBarGap;
    return QSize(static_cast<int>(width), static_cast<int>(LevelBarsModel::kMaxBarHeight));
}

void LevelBarsView::setAmplitude(double amplitude) {
    if (model_.setAmplitude(frameDriver().now(), amplitude)) requestFrames();
}

bool LevelBarsView::frame(TimePoint now) {
    update();
    return model_.isAnimating(now);
}

void LevelBarsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const TimePoint t = frameDriver().now();
    const double mid = LevelBarsModel::kMaxBarHeight / 2.0;
    for (int i = 0; i < LevelBarsModel::kBarCount; ++i) {
        const double h = model_.barHeight(i, t);
        const QRectF bar(i * (LevelBarsModel::kBarWidth + LevelBarsModel::kBarGap), mid - h / 2.0,
                         LevelBarsModel::kBarWidth, h);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0.0, QColor(255, 255, 255, 204));
        fill.setColorAt(1.0, QColor(255, 255, 255, 102));
        painter.setBrush(fill);
        const double r = LevelBarsModel::kBarWidth * 0.5;
        painter.drawRoundedRect(bar, r, r);
    }
}

}  // namespace ovara::ui
