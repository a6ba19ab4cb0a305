// Main thread.
#include "ui/overlay/RotatingStatusText.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ovara::ui {

namespace {
// The incoming phrase waits 0.1 s before its blur starts to clear, so most of the old phrase's
// 0.12 s fade is done first.
const Animation kArrive = Animation::easeOut(0.35).delayed(0.1);
const Animation kLeave = Animation::easeIn(0.12);
}  // namespace

// Each call translates the phrases again. The constructor measures widths_ from this same list, so
// a phrase's index is also its width's index.
QStringList RotatingStatusText::phrases() {
    return {
        QCoreApplication::translate("RotatingStatusText", "Listening\u2026"),
        QCoreApplication::translate("RotatingStatusText", "Tuning in\u2026"),
        QCoreApplication::translate("RotatingStatusText", "Ears open\u2026"),
        QCoreApplication::translate("RotatingStatusText", "On air\u2026"),
        QCoreApplication::translate("RotatingStatusText", "Catching it\u2026"),
        QCoreApplication::translate("RotatingStatusText", "Picking up\u2026"),
        QCoreApplication::translate("RotatingStatusText", "Heads up\u2026"),
        QCoreApplication::translate("RotatingStatusText", "Locked in\u2026"),
        QCoreApplication::translate("RotatingStatusText", "Live\u2026"),
    };
}

RotatingStatusText::RotatingStatusText(FrameDriver& frames, QWidget* parent)
    : QWidget(parent), FrameDriver::Client(frames), phrases_(phrases()),
      font_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {
    // The size and weight must be set before the metrics are taken, because widths_ and
    // lineHeight_ are measured only once, here.
    font_.setPixelSize(12);
    font_.setWeight(QFont::Normal);
    const QFontMetricsF metrics(font_);
    for (const QString& p : phrases_) widths_.push_back(metrics.horizontalAdvance(p));
    lineHeight_ = metrics.height();
    setAttribute(Qt::WA_TranslucentBackground);
}

RotatingStatusText::~RotatingStatusText() {
    // A pending tick captures this, so it is cancelled before the object goes away.
    if (timer_) timer_->cancel();
}

// QStringList::value returns an empty string for an index out of range.
QString RotatingStatusText::currentPhrase() const { return phrases_.value(index_); }

double RotatingStatusText::phraseWidth(int index) const {
    // An index out of range has width 0, which also covers an empty phrase list.
    return index >= 0 && index < static_cast<int>(widths_.size()) ? widths_[index] : 0.0;
}

double RotatingStatusText::currentWidth() const {
    // Before the first show, shown_ is empty and width_ has never been set, so the current
    // phrase's measured width is used instead.
    return shown_.empty() ? phraseWidth(index_) : width_.value(frameDriver().now());
}

QSize RotatingStatusText::sizeHint() const {
    // Rounded up so the text is never clipped: a width of 57.3 asks for 58.
    return QSize(static_cast<int>(std::ceil(currentWidth())), static_cast<int>(std::ceil(lineHeight_)));
}

void RotatingStatusText::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every show starts again from the first phrase, already in place (arrival 0), so it appears
    // without a blur-in.
    index_ = 0;
    shown_.clear();
    Phrase first;
    first.arrival.set(0.0);
    first.shimmer.start(frameDriver().now());
    shown_.push_back(std::move(first));
    width_.set(phraseWidth(0));
    // Records what the layout is told, so frame() calls updateGeometry only when the whole-pixel
    // width changes.
    askedWidth_ = sizeHint().width();
    updateGeometry();
    if (timer_) timer_->cancel();
    scheduleTick();
    requestFrames();
}

void RotatingStatusText::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (timer_) timer_->cancel();
    // Dropping the item makes hasTimer() false while hidden. frame() then stops once it sees the
    // line is invisible.
    timer_.reset();
}

void RotatingStatusText::scheduleTick() {
    // Each tick clears timer_ because its item has fired, advances, and schedules the next, so
    // exactly one tick is pending while shown.
    timer_ = frameDriver().queue().postAfter(seconds(kIntervalSeconds), [this] {
        timer_.reset();
        advance();
        scheduleTick();
    });
}

void RotatingStatusText::advance() {
    const TimePoint now = frameDriver().now();
    // Wraps around: after the ninth phrase (index 8), index 0 comes back.
    index_ = (index_ + 1) % static_cast<int>(phrases_.size());
    for (Phrase& p : shown_) {
        // Phrases that are already leaving keep their fade as it is.
        if (p.leaving) continue;
        p.leaving = true;
        p.opacity.animate(now, 0.0, kLeave);
    }
    Phrase next;
    next.index = index_;
    // The new phrase starts at arrival 1 (blurred away) and clears to 0.
    next.arrival.animate(now, 0.0, kArrive);
    next.shimmer.start(now);
    shown_.push_back(std::move(next));
    width_.animate(now, phraseWidth(index_), Animation::standard());
    update();
    requestFrames();
}

bool RotatingStatusText::changing(TimePoint now) const {
    return std::any_of(shown_.begin(), shown_.end(), [now](const Phrase& p) {
        return p.arrival.isAnimating(now) || p.opacity.isAnimating(now);
    });
}

Duration RotatingStatusText::frameInterval() const {
    // While a phrase fades or clears, the line asks for every tick; otherwise it asks only at the
    // shimmer's 24-a-second pace.
    return changing(frameDriver().now()) ? Duration::zero() : Shimmer::kStep;
}

bool RotatingStatusText::frame(TimePoint now) {
    if (!isVisible()) return false;
    // A leaving phrase is removed once its fade ends. The current phrase is never marked leaving,
    // so it always stays.
    std::erase_if(shown_, [now](const Phrase& p) { return p.leaving && !p.opacity.isAnimating(now); });
    // Phrase changes move every frame; between them only the band moves.
    bool bandDue = false;
    // stepDue is called first so that every phrase's step is recorded; with || short-circuiting,
    // later phrases would otherwise skip their call.
    for (Phrase& p : shown_) bandDue = p.shimmer.stepDue(now) || bandDue;
    if (bandDue || changing(now)) update();
    // The width glides at the band's pace: a few points of travel need no more.
    if (const int asked = sizeHint().width(); asked != askedWidth_) {
        askedWidth_ = asked;
        updateGeometry();
    }
    // Hiding stops the frames through the isVisible check above.
    return true;  // the band sweeps for as long as the line is on screen
}

void RotatingStatusText::paintPhrase(QPainter& painter, Phrase& phrase, TimePoint t) {
    const QString text = phrases_.value(phrase.index);
    const double arrival = std::clamp(phrase.arrival.value(t), 0.0, 1.0);
    painter.setOpacity(std::clamp(phrase.opacity.value(t), 0.0, 1.0));
    // Centred on the line, which is the phrase's width once a change settles.
    const double w = phraseWidth(phrase.index);
    // Each phrase is centred on the line's current width: on an 80-wide line, a 60-wide phrase
    // starts at x 10.
    const QPointF at((width() - w) / 2.0, 0.0);
    // A phrase that is (almost) in place is drawn directly, with no blur canvas.
    if (arrival < 0.01) {
        phrase.shimmer.paint(painter, font_, text, at, t);
        return;
    }
    // The canvas is one point larger each way, leaving room for the shimmer's image, which is
    // rounded up and padded by a pixel.
    QImage content = BlurFade::canvasFor(painter, QSizeF(w + 1, lineHeight_ + 1));
    {
        // This painter must end before blur_.draw reads the canvas.
        QPainter p(&content);
        p.setRenderHint(QPainter::TextAntialiasing);
        phrase.shimmer.paint(p, font_, text, QPointF(0, 0), t);
    }
    blur_.draw(painter, content, at, arrival);
}

void RotatingStatusText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const TimePoint t = frameDriver().now();
    // Phrases are drawn in shown_ order: leaving ones first, with the current one on top.
    for (Phrase& p : shown_) paintPhrase(painter, p, t);
}

}  // namespace ovara::ui
