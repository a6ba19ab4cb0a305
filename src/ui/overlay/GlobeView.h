#pragma once

// Main thread. The small spinning globe: our own looping Lottie animation,
// played with rlottie into an image, frame by frame only while on screen.

#include <QImage>
#include <QWidget>
#include <memory>

#include "ui/common/FrameDriver.h"

namespace rlottie {
class Animation;
}

namespace ovara::ui {

class GlobeView final : public QWidget, private FrameDriver::Client {
    Q_OBJECT
public:
    explicit GlobeView(FrameDriver& frames, int side = 16, QWidget* parent = nullptr);
    ~GlobeView() override;

    bool isLoaded() const { return animation_ != nullptr; }
    std::size_t renderedFrames() const { return rendered_; }
    const QImage& image() const { return image_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool frame(TimePoint now) override;
    Duration frameInterval() const override;
    void renderFrame(TimePoint now);

    std::unique_ptr<rlottie::Animation> animation_;
    QImage image_;
    TimePoint shownAt_{};
    std::size_t frameNo_ = static_cast<std::size_t>(-1);
    std::size_t rendered_ = 0;
};

}  // namespace ovara::ui
