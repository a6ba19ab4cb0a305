#pragma once

// Main thread. Dim text with a bright band sweeping across it from left to
// right every 3 seconds, for as long as it is on screen.

#include <QFont>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "ui/common/Animation.h"
#include "ui/common/FrameDriver.h"

namespace ovara::ui {

// The band's motion and drawing, shared by the shimmer view and the status line.
class Shimmer {
public:
    static constexpr double kBandWidth = 60.0;
    static constexpr double kSweepSeconds = 3.0;
    static constexpr double kStartDelay = 0.5;

    // The band, 60 wide, for text of width w and height h at sweep progress p
    // (0: just left of the text, 1: just right of it).
    static QRectF bandRect(double w, double h, double progress);

    // Sends the band on its way (once; later calls change nothing).
    void start(TimePoint now);
    bool isStarted() const { return started_; }
    double progress(TimePoint t) const { return sweep_.value(t); }
    bool isAnimating(TimePoint t) const { return sweep_.isAnimating(t); }
    // Whether the band should be drawn again at `now`: the slow sweep looks
    // the same at 24 frames a second, on the clock the globe keeps, and
    // costs far less than 60 while listening.
    bool stepDue(TimePoint now);
    static constexpr Duration kStep = kLoopFrameInterval;

    // Draws the text at 0.6 white with the band's stretch at 0.9 white.
    void paint(QPainter& painter, const QFont& font, const QString& text, QPointF topLeft, TimePoint t) const;

private:
    // The text shaped and drawn once per text, font and pixel ratio: the band
    // moves every frame, the text does not.
    struct Rendered {
        QString text;
        QFont font;
        qreal dpr = 0.0;
        double width = 0.0, height = 0.0;
        QImage dim, bright;
    };
    const Rendered& rendered(const QFont& font, const QString& text, qreal dpr) const;

    AnimatedValue sweep_{0.0};
    bool started_ = false;
    std::int64_t lastStep_ = -1;  // the step of the last drawing, counted from the clock's epoch
    mutable Rendered rendered_;
};

class ShimmerText final : public QWidget, private FrameDriver::Client {
    Q_OBJECT
public:
    ShimmerText(FrameDriver& frames, QString text, QFont font, QWidget* parent = nullptr);
    const Shimmer& shimmer() const { return shimmer_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool frame(TimePoint now) override;
    Duration frameInterval() const override { return Shimmer::kStep; }
    QString text_;
    QFont font_;
    Shimmer shimmer_;
};

}  // namespace ovara::ui
