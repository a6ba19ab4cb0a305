// Main thread.
#include "ui/overlay/GlobeView.h"

#include <QFile>
#include <QPainter>
#include <cmath>
#include <rlottie.h>

#include "runtime/Log.h"

namespace ovara::ui {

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
    if (!animation_ || animation_->totalFrame() == 0 || !(animation_->frameRate() > 0.0)) {
        animation_.reset();
        log::warning(log::Category::ui, "globe: the animation could not be read; the globe stays empty");
        return;
    }
    image_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
}

GlobeView::~GlobeView() = default;

QSize GlobeView::sizeHint() const { return size(); }

void GlobeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!animation_) return;
    shownAt_ = frameDriver().now();
    renderFrame(shownAt_);
    requestFrames();
}

bool GlobeView::frame(TimePoint now) {
    if (!isVisible() || !animation_) return false;  // nothing renders off screen
    renderFrame(now);
    return true;
}

// The artwork has its own frame rate; ticking faster only repeats frames.
Duration GlobeView::frameInterval() const {
    if (!animation_ || !(animation_->frameRate() > 0.0)) return Duration::zero();
    return seconds(1.0 / animation_->frameRate());
}

void GlobeView::renderFrame(TimePoint now) {
    const double elapsed = std::max(0.0, toSeconds(now - shownAt_));
    const auto total = animation_->totalFrame();
    const auto frameNo = static_cast<std::size_t>(std::floor(elapsed * animation_->frameRate())) % total;
    if (frameNo == frameNo_) return;
    frameNo_ = frameNo;
    image_.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(image_.bits()), image_.width(), image_.height(),
                             image_.bytesPerLine());
    animation_->renderSync(frameNo, surface);
    ++rendered_;
    update();
}

void GlobeView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
}

}  // namespace ovara::ui
