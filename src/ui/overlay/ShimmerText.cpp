// Main thread.
#include "ui/overlay/ShimmerText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ovara::ui {

// For w = 100: from -80, to 80. At progress 0 the band spans -60 to 0, just left of the text; at
// 0.5 it spans 20 to 80; at 1 it spans 100 to 160.
QRectF Shimmer::bandRect(double w, double h, double progress) {
    // Offset of the band's centre from the text's centre: −30 − w/2 at rest,
    // w/2 + 30 at the end.
    const double from = -kBandWidth / 2.0 - w * 0.5, to = w * 0.5 + kBandWidth / 2.0;
    const double offset = from + (to - from) * progress;
    return QRectF(w * 0.5 + offset - kBandWidth / 2.0, 0.0, kBandWidth, h);
}

void Shimmer::start(TimePoint now) {
    // The guard keeps a second show from restarting a sweep mid-loop. Each loop is a linear 3 s
    // pass after a 0.5 s delay.
    if (started_) return;
    started_ = true;
    sweep_.animate(now, 1.0, Animation::linear(kSweepSeconds).delayed(kStartDelay).repeatingForever());
}

bool Shimmer::stepDue(TimePoint now) {
    // Steps on a fixed grid, so a clock ticking faster than 24 a second
    // still draws 24 times, not every second or third tick.
    const std::int64_t step = now.time_since_epoch() / kStep;
    if (step == lastStep_) return false;
    lastStep_ = step;
    return true;
}

const Shimmer::Rendered& Shimmer::rendered(const QFont& font, const QString& text, qreal dpr) const {
    Rendered& r = rendered_;
    // A single-entry cache: any change of text, font or pixel ratio rebuilds both images.
    if (r.dpr == dpr && r.text == text && r.font == font) return r;
    const QFontMetricsF m(font);
    r = Rendered{text, font, dpr, m.horizontalAdvance(text), m.height(), {}, {}};
    // Text with no width gets no images, and paint() returns on the same check.
    if (!(r.width > 0.0)) return r;
    // In physical pixels, rounded up plus one: a width of 57.3 at ratio 2 gives 116 columns.
    const QSize pixels(static_cast<int>(std::ceil(r.width * dpr)) + 1, static_cast<int>(std::ceil(r.height * dpr)) + 1);
    auto draw = [&](int alpha) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, alpha));
        // Placing the baseline at the ascent puts the top of the line at y 0.
        p.drawText(QPointF(0, m.ascent()), text);
        return image;
    };
    // Alpha 153 is 0.6 white and alpha 230 is about 0.9 white.
    r.dim = draw(153);
    r.bright = draw(230);
    return r;
}

void Shimmer::paint(QPainter& painter, const QFont& font, const QString& text, QPointF topLeft, TimePoint t) const {
    if (text.isEmpty()) return;
    // The images are made at the target's pixel ratio; with no device, the ratio falls back to 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Rendered& r = rendered(font, text, dpr);
    if (!(r.width > 0.0)) return;
    painter.drawImage(topLeft, r.dim);

    const QRectF band = bandRect(r.width, r.height, progress(t));
    // At the ends of each sweep the band lies wholly outside the text, and only the dim copy is
    // shown.
    if (band.right() <= 0.0 || band.left() >= r.width) return;
    // The bright copy under the band only, masked by a clear–white–clear gradient.
    const int left = std::max(0, static_cast<int>(std::floor(band.left() * dpr)));
    const int right = std::min(r.bright.width(), static_cast<int>(std::ceil(band.right() * dpr)));
    if (right <= left) return;
    QImage piece = r.bright.copy(left, 0, right - left, r.bright.height());
    piece.setDevicePixelRatio(dpr);
    const double offset = left / dpr;
    {
        QPainter p(&piece);
        QLinearGradient mask(band.left() - offset, 0.0, band.right() - offset, 0.0);
        mask.setColorAt(0.0, Qt::transparent);
        mask.setColorAt(0.5, Qt::white);
        mask.setColorAt(1.0, Qt::transparent);
        // DestinationIn scales the bright piece's alpha by the gradient, so it is full at the
        // band's centre and fades to nothing at its edges.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // The height includes the padding row of the image.
        p.fillRect(QRectF(0, 0, (right - left) / dpr, r.height + 1), mask);
    }
    // Shifted back by the column offset, the piece lines up exactly over the dim copy.
    painter.drawImage(topLeft + QPointF(offset, 0.0), piece);
}

ShimmerText::ShimmerText(FrameDriver& frames, QString text, QFont font, QWidget* parent)
    : QWidget(parent), FrameDriver::Client(frames), text_(std::move(text)), font_(std::move(font)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize ShimmerText::sizeHint() const {
    const QFontMetricsF m(font_);
    return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text_))), static_cast<int>(std::ceil(m.height())));
}

void ShimmerText::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shimmer_.start(frameDriver().now());
    // Frames are requested on every show, because frame() stops them while the widget is hidden.
    requestFrames();
}

bool ShimmerText::frame(TimePoint now) {
    if (!isVisible()) return false;  // the next show asks again
    if (shimmer_.stepDue(now)) update();
    return shimmer_.isAnimating(now);
}

void ShimmerText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    shimmer_.paint(painter, font_, text_, QPointF(0, 0), frameDriver().now());
}

}  // namespace ovara::ui
