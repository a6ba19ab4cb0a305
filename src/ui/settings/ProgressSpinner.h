#pragma once

// Main thread. A small circular progress indicator for work of unknown
// length: an open ring turning once a second, drawn at 70 % of its box in the
// palette's secondary text colour. It asks for frames only while shown.

#include <QWidget>

#include "ui/common/FrameDriver.h"

namespace ovara::ui {

class ProgressSpinner final : public QWidget, private FrameDriver::Client {
public:
    ProgressSpinner(FrameDriver& frames, QWidget* parent = nullptr);

    // Where the ring's gap points, in degrees, at the frame clock's now.
    double angle() const;

    static constexpr double kTurnSeconds = 1.0;
    static constexpr double kScale = 0.7;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool frame(TimePoint now) override;
    // 30 frames a second are smooth enough for a turning ring.
    Duration frameInterval() const override { return std::chrono::milliseconds(33); }
};

}  // namespace ovara::ui
