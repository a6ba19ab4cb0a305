// Main thread.
#include "ui/settings/ProgressSpinner.h"

#include <QPainter>
#include <QPen>
#include <cmath>

#include "ui/settings/GroupedCard.h"

namespace ovara::ui {

// Mouse events pass through the ring to whatever lies under it, such as the row holding it.
ProgressSpinner::ProgressSpinner(FrameDriver& frames, QWidget* parent) : QWidget(parent), FrameDriver::Client(frames) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double ProgressSpinner::angle() const {
    // The angle comes from the frame clock alone, so every spinner sharing the clock turns in
    // step. For example, 2.25 s / 1.0 gives fmod 0.25, which is 90°.
    const double elapsed = std::chrono::duration<double>(frameDriver().now().time_since_epoch()).count();
    return std::fmod(elapsed / kTurnSeconds, 1.0) * 360.0;
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // frame() returns false once hidden, which stops the frames, so each show must ask for them
    // again.
    requestFrames();
}

bool ProgressSpinner::frame(TimePoint) {
    if (!isVisible()) return false;  // hidden: no more frames until shown again
    update();
    return true;
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a 20 × 20 box, side = 14 and stroke = max(1.5, 1.75) = 1.75. The ring is 12.25 square,
    // so the pen's outer half stays inside the side.
    const qreal side = std::min(width(), height()) * kScale;
    const qreal stroke = std::max<qreal>(1.5, side / 8);
    QRectF ring(0, 0, side - stroke, side - stroke);
    ring.moveCenter(QRectF(rect()).center());
    painter.setPen(QPen(textColor(palette(), 0.55), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree, anticlockwise: a 270° arc turning clockwise.
    painter.drawArc(ring, static_cast<int>(-angle() * 16), 270 * 16);
}

}  // namespace ovara::ui
