#pragma once

// Main thread. The small spinning globe: our own looping Lottie animation,
// played with rlottie at 0.8 of its speed, frame by frame only while on
// screen. Each frame is rendered once, at the pixel density it is drawn at,
// and reused on every later loop.

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/common/FrameDriver.h"

namespace rlottie {
class Animation;
}

namespace ovara::ui {

class GlobeView final : public QWidget, private FrameDriver::Client {
    Q_OBJECT
public:
    static constexpr double kSpeed = 0.8;

    explicit GlobeView(FrameDriver& frames, int side = 16, QWidget* parent = nullptr);
    ~GlobeView() override;

    bool isLoaded() const { return animation_ != nullptr; }
    // Frames rendered by rlottie so far; reused frames do not count.
    std::size_t renderedFrames() const { return rendered_; }
    std::size_t frameNumber() const { return frameNo_; }
    // The frame on screen, rendered at the widget's pixel density.
    QImage image();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool frame(TimePoint now) override;
    Duration frameInterval() const override { return kLoopFrameInterval; }
    void advanceTo(TimePoint now);
    const QImage& frameImage(std::size_t frameNo, qreal pixelRatio);

    std::unique_ptr<rlottie::Animation> animation_;
    std::vector<QImage> frames_;  // by frame number, all at framesRatio_
    qreal framesRatio_ = 0.0;
    TimePoint shownAt_{};
    std::size_t frameNo_ = 0;
    std::size_t rendered_ = 0;
};

}  // namespace ovara::ui
