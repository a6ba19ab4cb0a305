// Main thread.
#include "ui/overlay/ShimmerText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace ovara::ui {

QRectF Shimmer::bandRect(double w, double h, double progress) {
    // Offset of the band's centre from the text's centre: −30 − w/2 at rest,
    // w/2 + 30 at the end.
    const double from = -kBandWidth / 2.0 - w * 0.5, to = w * 0.5 + kBandWidth / 2.0;
    const double offset = from + (to - from) * progress;
    return QRectF(w * 0.5 + offset - kBandWidth / 2.0, 0.0, kBandWidth, h);
}

void Shimmer::start(TimePoint now) {
    if (started_) return;
    started_ = true;
    sweep_.animate(now, 1.0, Animation::linear(kSweepSeconds).delayed(kStartDelay).repeatingForever());
}

void Shimmer::paint(QPainter& painter, const QFont& font, const QString& text, QPointF topLeft, TimePoint t) const {
    if (text.isEmpty()) return;
    const QFontMetricsF m(font);
    const double w = m.horizontalAdvance(text), h = m.height();
    if (!(w > 0.0)) return;
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 153));
    painter.drawText(topLeft + QPointF(0, m.ascent()), text);

    const QRectF band = bandRect(w, h, progress(t));
    if (band.right() > 0.0 && band.left() < w) {
        // The bright copy, masked by a clear–white–clear band.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        QImage bright(QSize(static_cast<int>(std::ceil(w * dpr)) + 1, static_cast<int>(std::ceil(h * dpr)) + 1),
                      QImage::Format_ARGB32_Premultiplied);
        bright.setDevicePixelRatio(dpr);
        bright.fill(Qt::transparent);
        {
            QPainter p(&bright);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(font);
            p.setPen(QColor(255, 255, 255, 230));
            p.drawText(QPointF(0, m.ascent()), text);
            QLinearGradient mask(band.topLeft(), band.topRight());
            mask.setColorAt(0.0, Qt::transparent);
            mask.setColorAt(0.5, Qt::white);
            mask.setColorAt(1.0, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(0, 0, w + 1, h + 1), mask);
        }
        painter.drawImage(topLeft, bright);
    }
    painter.restore();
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
    requestFrames();
}

bool ShimmerText::frame(TimePoint now) {
    if (!isVisible()) return false;  // the next show asks again
    update();
    return shimmer_.isAnimating(now);
}

void ShimmerText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    shimmer_.paint(painter, font_, text_, QPointF(0, 0), frameDriver().now());
}

}  // namespace ovara::ui
