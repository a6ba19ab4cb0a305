// Main thread.
#include "ui/overlay/PillView.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QPaintEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPalette>
#include <QPainter>
#include <cmath>

#include "runtime/Log.h"
#include "ui/common/WidgetBinding.h"
#include "ui/overlay/PillContentView.h"

namespace ovara::ui {

// Draws a content view blurred and faded (inserted) or only faded (removed),
// through the same blur the rest of the views use.
class ContentTransitionEffect final : public QGraphicsEffect {
public:
    explicit ContentTransitionEffect(QObject* parent) : QGraphicsEffect(parent) {}

    void setActivity(double activity, bool blur) {
        activity_ = activity;
        blur_ = blur;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (activity_ <= 0.0) {
            drawSource(painter);
            return;
        }
        if (activity_ >= 1.0) return;
        // In device pixels with the transform reset, as Qt's own effects do:
        // logical offsets are applied twice when a widget is rendered offscreen.
        QPoint offset;
        QImage image = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad).toImage();
        image.setDevicePixelRatio(1.0);
        const QTransform saved = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        if (blur_) {
            blurFade_.draw(*painter, image, QPointF(offset), activity_);
        } else {
            const qreal opacity = painter->opacity();
            painter->setOpacity(opacity * (1.0 - activity_));
            painter->drawImage(offset, image);
            painter->setOpacity(opacity);
        }
        painter->setWorldTransform(saved);
    }

private:
    double activity_ = 0.0;
    bool blur_ = false;
    BlurFade blurFade_;
};

namespace {

void animateStyle(AnimatedValue& value, TimePoint now, double target, const Animation& animation) {
    if (value.target() != target) value.animate(now, target, animation);
}

}  // namespace

PillView::PillView(AppState& state, FrameDriver& frames, TranslationServices& translation, std::function<void()> quit,
                   QWidget* parent)
    : QWidget(parent),
      FrameDriver::Client(frames),
      state_(state),
      quit_(std::move(quit)),
      shown_(state.pillState.peek()),
      shape_(NotchShape{}),
      handOver_(frames.queue(), translation,
                TranslationSessionHandOver::Source{
                    state.translationTrigger, state.translationConfig,
                    [&state](TranslationSessionPtr session, TranslationSessionConfiguration config) {
                        state.onTranslationSessionReady(std::move(session), std::move(config));
                    }}) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    const PillStyle style = pillStyle(shown_, false);
    width_.set(style.size.width);
    height_.set(style.size.height);
    shadowOpacity_.set(style.shadowOpacity);
    shadowRadius_.set(style.shadowRadius);
    shadowY_.set(style.shadowY);
    scale_.set(style.scale);
    shape_.set({style.topRadius, style.bottomRadius});
    content_ = makeContent(shown_);
    placeContent(frames.now());
    WidgetBinding::attach(*this, frames.queue(), [this] { applyState(state_.pillState.get()); });
}

PillView::~PillView() = default;

QWidget* PillView::makeContent(PillState state) {
    QWidget* content = nullptr;
    switch (state) {
        case PillState::collapsed: content = new QWidget(this); break;  // shows nothing
        case PillState::listening: content = new ListeningPillView(state_, frameDriver(), this); break;
        case PillState::translating: content = new SubtitlePillView(state_, frameDriver(), this); break;
    }
    content->setAttribute(Qt::WA_TransparentForMouseEvents, state == PillState::collapsed);
    content->show();
    return content;
}

void PillView::applyState(PillState state) {
    if (state == shown_) return;
    // The pointer's place over a collapsed pill went unreported; the opened
    // pill learns it again from the next move (its style is the same either way).
    if (shown_ == PillState::collapsed) hovering_ = false;
    shown_ = state;
    const TimePoint now = frameDriver().now();

    // The old content fades out over 0.12 s and is then deleted.
    if (content_) {
        auto* effect = contentEffect_ ? contentEffect_ : new ContentTransitionEffect(content_);
        if (!contentEffect_) content_->setGraphicsEffect(effect);
        Leaving leaving{content_, effect};
        leaving.opacity.animate(now, 0.0, kRemoval);
        content_->setAttribute(Qt::WA_TransparentForMouseEvents);
        leaving_.push_back(std::move(leaving));
    }
    // The new one comes in blurred, 0.1 s later, over 0.35 s.
    content_ = makeContent(state);
    contentEffect_ = new ContentTransitionEffect(content_);
    content_->setGraphicsEffect(contentEffect_);
    arrival_.set(1.0);
    arrival_.animate(now, 0.0, kInsertion);
    contentEffect_->setActivity(1.0, true);

    retarget(state == PillState::collapsed ? kClose : kOpen);
    placeContent(now);
    requestFrames();
}

void PillView::retarget(const Animation& animation) {
    const TimePoint now = frameDriver().now();
    const PillStyle style = pillStyle(shown_, hovering_);
    animateStyle(width_, now, style.size.width, animation);
    animateStyle(height_, now, style.size.height, animation);
    animateStyle(shadowOpacity_, now, style.shadowOpacity, animation);
    animateStyle(shadowRadius_, now, style.shadowRadius, animation);
    animateStyle(shadowY_, now, style.shadowY, animation);
    animateStyle(scale_, now, style.scale, animation);
    const NotchShape target{style.topRadius, style.bottomRadius};
    if (shape_.at(now) != target || shape_.isAnimating(now)) shape_.animate(now, target, animation);
    requestFrames();
}

void PillView::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    retarget(kHover);
}

PillStyle PillView::currentStyle() const {
    const TimePoint t = frameDriver().now();
    const NotchShape shape = shape_.at(t);
    return {{width_.value(t), height_.value(t)}, shape.topRadius, shape.bottomRadius, shadowOpacity_.value(t),
            shadowRadius_.value(t), shadowY_.value(t), scale_.value(t)};
}

QRectF PillView::pillRect(TimePoint t) const {
    const double w = width_.value(t);
    return {(width() - w) / 2.0, 0.0, w, height_.value(t)};
}

QPainterPath PillView::outline() const {
    const TimePoint t = frameDriver().now();
    const QRectF rect = pillRect(t);
    const double s = scale_.value(t);
    // Scaled about the top centre: the pill grows down and sideways from the edge.
    QTransform transform;
    transform.translate(width() / 2.0, 0.0).scale(s, s).translate(-width() / 2.0, 0.0);
    return transform.map(shape_.at(t).path(rect.size()).translated(rect.topLeft()));
}

bool PillView::styleMoving(TimePoint t) const {
    return width_.isAnimating(t) || height_.isAnimating(t) || shadowOpacity_.isAnimating(t) ||
           shadowRadius_.isAnimating(t) || shadowY_.isAnimating(t) || scale_.isAnimating(t) || shape_.isAnimating(t);
}

bool PillView::isAnimating() const {
    const TimePoint t = frameDriver().now();
    return styleMoving(t) || arrival_.isAnimating(t) || !leaving_.empty();
}

void PillView::placeContent(TimePoint t) {
    if (!content_) return;
    const QRectF rect = pillRect(t);
    content_->setGeometry(rect.toAlignedRect());
    // The content is clipped to the notch like the pill itself.
    const QPainterPath local = shape_.at(t).path(rect.size());
    content_->setMask(QRegion(local.toFillPolygon().toPolygon()));
}

bool PillView::frame(TimePoint now) {
    std::erase_if(leaving_, [&](Leaving& leaving) {
        if (!leaving.opacity.isAnimating(now)) {
            // The pill owns it as its parent; it goes once control is back in the event loop.
            leaving.widget->hide();
            leaving.widget->deleteLater();
            return true;
        }
        leaving.effect->setActivity(1.0 - leaving.opacity.value(now), false);
        return false;
    });
    if (contentEffect_) {
        if (arrival_.isAnimating(now)) {
            contentEffect_->setActivity(arrival_.value(now), true);
        } else {
            // At rest the content draws directly: an effect would render it offscreen on every change.
            content_->setGraphicsEffect(nullptr);
            contentEffect_ = nullptr;
        }
    }
    placeContent(now);
    update();
    Q_EMIT outlineChanged();
    return isAnimating();
}

void PillView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    handOver_.start();  // sessions are obtained from the moment the pill is on screen
}

void PillView::paintEvent(QPaintEvent* event) {
    const TimePoint t = frameDriver().now();
    const PillStyle style = currentStyle();
    const QRectF rect = pillRect(t);
    QPainter painter(this);
    if (styleMoving(t)) {
        paintPill(painter, style, rect, shape_.at(t).path(rect.size()));
        return;
    }
    const qreal dpr = BlurFade::pixelRatioOf(painter);
    if (resting_.image.isNull() || resting_.style != style || resting_.size != size() || resting_.pixelRatio != dpr) {
        QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintPill(p, style, rect, shape_.at(t).path(rect.size()));
        p.end();
        resting_ = {style, size(), dpr, std::move(image)};
    }
    // Only the parts asked for: a child's repaint needs a few dozen pixels of the pill.
    for (const QRect& r : event->region()) {
        painter.drawImage(QRectF(r), resting_.image, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }
}

void PillView::paintPill(QPainter& painter, const PillStyle& style, const QRectF& rect, const QPainterPath& notch) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, 0.0);
    painter.scale(style.scale, style.scale);
    painter.translate(-width() / 2.0, 0.0);

    if (style.shadowOpacity > 0.01 && style.shadowRadius > 0.25) {
        // The blur spreads further than its radius: room for the whole tail,
        // or the shadow ends in a visible edge.
        const double pad = style.shadowRadius;
        const qreal dpr = BlurFade::pixelRatioOf(painter);
        if (shadow_.image.isNull() || shadow_.notch != notch || shadow_.opacity != style.shadowOpacity ||
            shadow_.radius != style.shadowRadius || shadow_.pixelRatio != dpr) {
            // The canvas is made only when the kept shadow no longer fits.
            QImage silhouette = BlurFade::canvasFor(painter, rect.size() + QSizeF(2 * pad, 2 * pad));
            QPainter p(&silhouette);
            p.setRenderHint(QPainter::Antialiasing);
            QColor shadow(Qt::black);
            shadow.setAlphaF(static_cast<float>(style.shadowOpacity));
            p.fillPath(notch.translated(pad, pad), shadow);
            p.end();
            shadow_ = {notch, style.shadowOpacity, style.shadowRadius, dpr, shadowBlur_.blurred(silhouette, style.shadowRadius)};
        }
        // The blur grows the canvas by its radius on every side.
        const QImage& soft = shadow_.image;
        const double margin = std::ceil(style.shadowRadius * dpr) / dpr + pad;
        painter.drawImage(rect.topLeft() + QPointF(-margin, style.shadowY - margin), soft);
    }
    painter.fillPath(notch.translated(rect.topLeft()), Qt::black);
    painter.restore();
}

void PillView::mouseMoveEvent(QMouseEvent* event) {
    setHovering(outline().contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void PillView::enterEvent(QEnterEvent* event) {
    setHovering(outline().contains(event->position()));
    QWidget::enterEvent(event);
}

void PillView::leaveEvent(QEvent* event) {
    // A collapsing pill stops taking the pointer, and X reports that as the
    // pointer leaving. Only hover tracking may change the flag, and it is off
    // while collapsed: a pill collapsed by a click keeps its hovered look.
    if (state_.pillState.peek() != PillState::collapsed) setHovering(false);
    QWidget::leaveEvent(event);
}

void PillView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !outline().contains(event->position())) return;
    // A collapsed pill is the controller's to handle.
    if (state_.pillState.peek() == PillState::collapsed) return;
    state_.stopListening();  // the change to collapsed closes with the close spring
}

std::unique_ptr<QMenu> PillView::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    // The overlay is always dark, its menu too, whatever the desktop's scheme.
    QPalette dark = menu->palette();
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x6f, 0xd8));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    menu->setPalette(dark);
    menu->addAction(tr("Settings"), menu.get(), [this] {
        if (const AppState::Action& open = state_.openSettingsAction.get()) open();
    });
    menu->addAction(tr("Quit"), menu.get(), [this] {
        if (quit_) quit_();
    });
    return menu;
}

void PillView::contextMenuEvent(QContextMenuEvent* event) {
    if (!outline().contains(QPointF(event->pos()))) return;
    menu_ = makeContextMenu();
    menu_->popup(event->globalPos());
}

}  // namespace ovara::ui
