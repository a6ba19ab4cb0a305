#pragma once

// Main thread. A shimmering status phrase that changes every 5 seconds while
// it is on screen; the timer exists only between show and hide. The line is
// as wide as its phrase, so its row stays centred; a change of phrase moves
// that width with the default spring.

#include <QFont>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "runtime/WorkItem.h"
#include "ui/common/Animation.h"
#include "ui/common/BlurFade.h"
#include "ui/common/FrameDriver.h"
#include "ui/overlay/ShimmerText.h"

namespace ovara::ui {

class RotatingStatusText final : public QWidget, private FrameDriver::Client {
    Q_OBJECT
public:
    static constexpr double kIntervalSeconds = 5.0;

    explicit RotatingStatusText(FrameDriver& frames, QWidget* parent = nullptr);
    ~RotatingStatusText() override;

    // The nine phrases in the current language.
    static QStringList phrases();
    int currentIndex() const { return index_; }
    QString currentPhrase() const;
    bool hasTimer() const { return timer_ != nullptr; }
    QSize sizeHint() const override;
    // The width the line asks for at this moment of its change.
    double currentWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Phrase {
        int index = 0;
        AnimatedValue arrival{1.0};  // 1: blurred away, 0: in place
        AnimatedValue opacity{1.0};
        Shimmer shimmer;
        bool leaving = false;
    };

    bool frame(TimePoint now) override;
    Duration frameInterval() const override;
    bool changing(TimePoint now) const;
    void scheduleTick();
    void advance();
    void paintPhrase(QPainter& painter, Phrase& phrase, TimePoint t);
    double phraseWidth(int index) const;

    QStringList phrases_;
    QFont font_;
    std::vector<double> widths_;  // of each phrase, shaped once
    double lineHeight_ = 0.0;
    int index_ = 0;
    std::vector<Phrase> shown_;  // the current phrase last, leaving ones before it
    AnimatedValue width_{0.0, 0.25};  // settled within a quarter of a pixel
    int askedWidth_ = 0;  // what the layout was last told
    WorkItemPtr timer_;
    BlurFade blur_;
};

}  // namespace ovara::ui
