// Main thread.
#include "ui/overlay/GlobeView.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <rlottie.h>

#include "runtime/Log.h"

namespace ovara::ui {

// When loading fails, animation_ stays null, and showEvent, paintEvent and image() all return
// early, so the widget draws nothing.
GlobeView::GlobeView(FrameDriver& frames, int side, QWidget* parent) : QWidget(parent), FrameDriver::Client(frames) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side, side);
    QFile file(QStringLiteral(":/ovara/globe.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        log::warning(log::Category::ui, "globe: the animation resource is missing; the globe stays empty");
        return;
    }
    const QByteArray json = file.readAll();
    animation_ = rlottie::Animation::loadFromData(json.toStdString(), "ovara-globe", "", false);
    // Zero frames, or a frame rate that is not positive, are rejected; the negated comparison also
    // rejects a NaN rate. This keeps the modulo in advanceTo from running on an empty cache.
    if (!animation_ || animation_->totalFrame() == 0 || !(animation_->frameRate() > 0.0)) {
        animation_.reset();
        log::warning(log::Category::ui, "globe: the animation could not be read; the globe stays empty");
        return;
    }
    // One cache slot for each frame, left empty until it is first drawn.
    frames_.resize(animation_->totalFrame());
}

GlobeView::~GlobeView() = default;

QSize GlobeView::sizeHint() const { return size(); }

void GlobeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!animation_) return;
    // Each show restarts the loop from frame 0.
    shownAt_ = frameDriver().now();
    frameNo_ = 0;
    update();
    requestFrames();
}

bool GlobeView::frame(TimePoint now) {
    // Returning false stops the frames while hidden; the next showEvent asks for them again.
    if (!isVisible() || !animation_) return false;  // nothing renders off screen
    advanceTo(now);
    return true;
}

void GlobeView::advanceTo(TimePoint now) {
    // Example: at 30 fps and speed 0.8, 2 s gives floor(48), which is frame 8 for a 40-frame loop;
    // negative elapsed time counts as 0.
    const double elapsed = std::max(0.0, toSeconds(now - shownAt_));
    const auto frameNo =
        static_cast<std::size_t>(std::floor(elapsed * animation_->frameRate() * kSpeed)) % frames_.size();
    if (frameNo == frameNo_) return;
    frameNo_ = frameNo;
    update();
}

const QImage& GlobeView::frameImage(std::size_t frameNo, qreal pixelRatio) {
    // A change of density throws away every cached frame, so all frames in the cache stay at one
    // ratio.
    if (pixelRatio != framesRatio_) {
        // Another screen: every frame is drawn again at its density.
        for (QImage& f : frames_) f = QImage();
        framesRatio_ = pixelRatio;
    }
    QImage& image = frames_[frameNo];
    if (!image.isNull()) return image;
    // The pixel size is rounded up so the image covers the whole widget.
    const QSize pixels(static_cast<int>(std::ceil(width() * pixelRatio)), static_cast<int>(std::ceil(height() * pixelRatio)));
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // rlottie draws straight into the image's own buffer, using its row stride.
    rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                             image.bytesPerLine());
    animation_->renderSync(frameNo, surface);
    image.setDevicePixelRatio(pixelRatio);
    ++rendered_;
    return image;
}

QImage GlobeView::image() {
    if (!animation_) return {};
    return frameImage(frameNo_, devicePixelRatioF());
}

void GlobeView::paintEvent(QPaintEvent*) {
    if (!animation_) return;
    QPainter painter(this);
    // Device pixels per point as this painter maps them: the screen's ratio,
    // or the target's when drawn into an image.
    const QTransform& device = painter.deviceTransform();
    // The scale is the length of the transform's x axis, so it still holds under rotation.
    const qreal scale = std::hypot(device.m11(), device.m12());
    // Rounding to hundredths keeps float noise from clearing the cache; the result never drops
    // below the widget's own ratio.
    const qreal ratio = std::max(devicePixelRatioF(), std::round(scale * 100.0) / 100.0);
    const QImage& image = frameImage(frameNo_, ratio);
    painter.drawImage(QRectF(0, 0, width(), height()), image);
}

}  // namespace ovara::ui
