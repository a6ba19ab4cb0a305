#pragma once

// Main thread. The root of the caption panel: the black notch hanging from
// the top edge, sized and styled by the pill state, with a shadow, a hover
// scale, springs to open and close, tap-to-stop, a context menu, and the
// content swapped with a blur-and-fade. While it exists it keeps the
// translation session following the session state's configuration.

#include <QMenu>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/AppState.h"
#include "translation/TranslationSessionHandOver.h"
#include "ui/common/Animation.h"
#include "ui/common/BlurFade.h"
#include "ui/common/FrameDriver.h"
#include "ui/common/Shapes.h"
#include "ui/overlay/PillGeometry.h"

namespace ovara::ui {

class ContentTransitionEffect;

class PillView final : public QWidget, private FrameDriver::Client {
    Q_OBJECT
public:
    static inline const Animation kOpen = Animation::spring(0.32, 0.82);
    static inline const Animation kClose = Animation::spring(0.28, 1.0);
    static inline const Animation kHover = Animation::spring(0.2, 1.0);
    static inline const Animation kRemoval = Animation::easeIn(0.12);
    static inline const Animation kInsertion = Animation::easeOut(0.35).delayed(0.1);

    // `quit` ends the application the normal way (the delegate's termination runs).
    PillView(AppState& state, FrameDriver& frames, TranslationServices& translation, std::function<void()> quit,
             QWidget* parent = nullptr);
    ~PillView() override;

    // The pill's style at this moment of its animations.
    PillStyle currentStyle() const;
    // The pill's outline in this widget's coordinates, scale included.
    QPainterPath outline() const;
    bool isHovering() const { return hovering_; }
    void setHovering(bool hovering);
    PillState shownState() const { return shown_; }
    QWidget* content() const { return content_; }
    std::size_t leavingContents() const { return leaving_.size(); }
    // 1 while the new content is still blurred away, 0 once it is in place.
    double contentArrival() const { return arrival_.value(frameDriver().now()); }
    bool isAnimating() const;
    const TranslationSessionHandOver& handOver() const { return handOver_; }
    // The context menu as it pops up, built fresh each time.
    std::unique_ptr<QMenu> makeContextMenu();
    QMenu* openMenu() const { return menu_.get(); }

Q_SIGNALS:
    // The outline moved or changed size (emitted on animation frames).
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Leaving {
        QWidget* widget;                  // a child; deleted once its removal ends
        ContentTransitionEffect* effect;  // owned by the widget
        AnimatedValue opacity{1.0};
    };

    bool frame(TimePoint now) override;
    void applyState(PillState state);
    void retarget(const Animation& animation);
    QWidget* makeContent(PillState state);
    QRectF pillRect(TimePoint t) const;
    void placeContent(TimePoint t);
    bool styleMoving(TimePoint t) const;
    // The shadow and the black notch for this moment's style.
    void paintPill(QPainter& painter, const PillStyle& style, const QRectF& rect, const QPainterPath& notch);

    AppState& state_;
    std::function<void()> quit_;
    PillState shown_;
    bool hovering_ = false;
    AnimatedValue width_, height_, shadowOpacity_, shadowRadius_, shadowY_, scale_;
    AnimatedNotchShape shape_;
    QWidget* content_ = nullptr;                     // child
    ContentTransitionEffect* contentEffect_ = nullptr;  // owned by content_
    AnimatedValue arrival_{0.0};                     // 1: blurred away, 0: in place
    std::vector<Leaving> leaving_;
    std::unique_ptr<QMenu> menu_;
    BlurFade shadowBlur_;
    // The last blurred shadow and what it was made from: children animating
    // repaint the pill every frame, but its shadow only changes with its shape.
    struct Shadow {
        QPainterPath notch;
        double opacity = 0, radius = 0, pixelRatio = 0;
        QImage image;
    } shadow_;
    // The whole pill at rest, drawn once: while listening, children repaint
    // small parts of it many times a second.
    struct Resting {
        PillStyle style;
        QSize size;
        qreal pixelRatio = 0;
        QImage image;
    } resting_;
    TranslationSessionHandOver handOver_;
    bool appeared_ = false;
};

}  // namespace ovara::ui
