// Main thread.
#include "ui/common/BlurFade.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <memory>

namespace ovara::ui {

// The item and its effect are built once and reused by every blurred call. release hands the
// effect to the item and the item to the scene.
BlurFade::BlurFade() {
    auto item = std::make_unique<QGraphicsPixmapItem>();
    auto effect = std::make_unique<QGraphicsBlurEffect>();
    effect->setBlurHints(QGraphicsBlurEffect::AnimationHint);
    effect_ = effect.get();
    item->setGraphicsEffect(effect.release());
    item_ = item.get();
    scene_.addItem(item.release());
}

BlurFade::~BlurFade() = default;

QImage BlurFade::blurred(const QImage& image, double radius) {
    // A null image, or a radius that is zero, negative or NaN, comes back as it is.
    if (image.isNull() || !(radius > 0.0)) return image;
    // Work in device pixels so a high-density image stays sharp where it should.
    const qreal dpr = image.devicePixelRatio();
    // The margin is in device pixels: radius 8 at a pixel ratio of 2 gives 16 on each side.
    const int margin = static_cast<int>(std::ceil(radius * dpr));
    effect_->setBlurRadius(radius * dpr);
    QImage plain = image;
    // With a ratio of 1 the pixmap lays out at its device size, matching the source rectangle.
    plain.setDevicePixelRatio(1.0);
    item_->setPixmap(QPixmap::fromImage(plain));
    const QRectF source(-margin, -margin, image.width() + 2 * margin, image.height() + 2 * margin);
    QImage out(source.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        scene_.render(&p, QRectF(QPointF(0, 0), source.size()), source);
    }
    // Emptying the pixmap drops the scene's copy of the image between calls.
    item_->setPixmap(QPixmap());
    out.setDevicePixelRatio(dpr);
    return out;
}

void BlurFade::draw(QPainter& painter, const QImage& content, QPointF at, double activity) {
    // A NaN or infinite activity draws as at rest.
    activity = std::isfinite(activity) ? std::clamp(activity, 0.0, 1.0) : 0.0;
    if (activity >= 1.0 || content.isNull()) return;
    const double radius = kBlurFadeRadius * activity;
    const qreal saved = painter.opacity();
    painter.setOpacity(saved * (1.0 - activity));
    // Below a quarter pixel of blur, the plain image is drawn.
    if (radius < 0.25) {
        painter.drawImage(at, content);
    } else {
        const QImage soft = blurred(content, radius);
        // The margin goes back to logical units: a blurred image 32 device pixels wider at ratio 2
        // is shifted 8 left and up, so the content stays in place.
        const double margin = (soft.width() - content.width()) / 2.0 / content.devicePixelRatio();
        painter.drawImage(at - QPointF(margin, margin), soft);
    }
    painter.setOpacity(saved);
}

qreal BlurFade::pixelRatioOf(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

QImage BlurFade::canvasFor(const QPainter& painter, QSizeF size) {
    const qreal dpr = pixelRatioOf(painter);
    // The canvas is at least 1 by 1 logically, so it is never empty.
    QImage image((size.expandedTo(QSizeF(1, 1)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace ovara::ui
