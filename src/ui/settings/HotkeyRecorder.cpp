#include "ui/settings/HotkeyRecorder.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "values/ShortcutText.h"

namespace ovara::ui {

namespace {

constexpr qreal kCornerRadius = 6;

QColor mix(const QColor& from, const QColor& to, double t) {
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(static_cast<float>(lerp(from.redF(), to.redF())),
                            static_cast<float>(lerp(from.greenF(), to.greenF())),
                            static_cast<float>(lerp(from.blueF(), to.blueF())),
                            static_cast<float>(lerp(from.alphaF(), to.alphaF())));
}

}  // namespace

HotkeyRecorder::HotkeyRecorder(Observable<std::string>& displayString, FrameDriver& frames, RecordAction onRecord,
                               QWidget* parent)
    : QAbstractButton(parent),
      FrameDriver::Client(frames),
      displayString_(displayString),
      queue_(frames.queue()),
      onRecord_(std::move(onRecord)),
      binding_(*this, frames.queue()) {
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // as wide as its text, whatever the row offers
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Hotkey"));
    QFont labelFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    labelFont.setPixelSize(12);
    labelFont.setWeight(QFont::Medium);
    setFont(labelFont);
    connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
    widthFollowsText_ = displayString_.observe([this] { updateGeometry(); });
}

HotkeyRecorder::~HotkeyRecorder() {
    for (auto& item : pending_) item->cancel();
}

QString HotkeyRecorder::labelText() const {
    if (!recording_) return QString::fromStdString(displayString_.peek());
    if (preview_.empty()) return tr("Recording...");
    return QString::fromStdString(preview_);
}

QSize HotkeyRecorder::sizeHint() const {
    // One more pixel: the eliding measure may round a fraction up.
    const int text = fontMetrics().horizontalAdvance(labelText()) + 2 * kPadding + 1;
    return {std::clamp(text, kMinWidth, kMaxWidth), fontMetrics().height() + 8};
}

HotkeyRecorder::Look HotkeyRecorder::currentLook() const {
    const QColor primary = palette().color(QPalette::WindowText);
    Look look{labelText(), primary, primary};
    if (!recording_) {
        look.label.setAlphaF(0.55);
        look.fill.setAlphaF(0.06);
    } else if (preview_.empty()) {
        look.label.setAlphaF(0.55 * 0.7);
        look.fill.setAlphaF(0.12);
    } else {
        look.fill.setAlphaF(0.18);
    }
    return look;
}

QColor HotkeyRecorder::labelColor() const {
    return mix(fadingOut_.label, currentLook().label, fade_.value(frameDriver().now()));
}

QColor HotkeyRecorder::fillColor() const {
    return mix(fadingOut_.fill, currentLook().fill, fade_.value(frameDriver().now()));
}

void HotkeyRecorder::fadeFrom(Look before) {
    const TimePoint now = frameDriver().now();
    // A change mid-fade starts from what is on screen, not from the old end.
    if (fade_.isAnimating(now)) {
        before.fill = mix(fadingOut_.fill, before.fill, fade_.value(now));
        before.label = mix(fadingOut_.label, before.label, fade_.value(now));
    }
    fadingOut_ = std::move(before);
    fade_.set(0.0);
    fade_.animate(now, 1.0, Animation::easeOut(kLabelSeconds));
    requestFrames();
    updateGeometry();
    update();
}

bool HotkeyRecorder::frame(TimePoint now) {
    update();
    return fade_.isAnimating(now);
}

void HotkeyRecorder::toggle() {
    if (recording_) {
        stopRecording();
        return;
    }
    Look before = currentLook();
    recording_ = true;
    preview_.clear();
    setFocus(Qt::OtherFocusReason);
    // Every key comes here, before any global shortcut takes the combination.
    keyboard_.emplace(*this);
    fadeFrom(std::move(before));
}

void HotkeyRecorder::stopRecording() {
    for (auto& item : pending_) item->cancel();
    pending_.clear();
    keyboard_.reset();
    Look before = currentLook();
    preview_.clear();
    recording_ = false;
    fadeFrom(std::move(before));
}

void HotkeyRecorder::setPreview(std::string preview) {
    if (preview == preview_) return;
    Look before = currentLook();
    preview_ = std::move(preview);
    fadeFrom(std::move(before));
}

void HotkeyRecorder::deliver(ShortcutKey key, ModifierFlags flags) {
    if (!recording_) return;  // cancelled, or an earlier press was already recorded
    if (!onRecord_ || onRecord_(key, flags)) displayString_.set(shortcutText(key, flags));
    stopRecording();
}

bool HotkeyRecorder::event(QEvent* event) {
    // While recording every key is ours, before window shortcuts can take it.
    if (recording_ && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QAbstractButton::event(event);
}

bool HotkeyRecorder::focusNextPrevChild(bool next) {
    return recording_ ? false : QAbstractButton::focusNextPrevChild(next);
}

void HotkeyRecorder::keyPressEvent(QKeyEvent* event) {
    if (!recording_) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
    ModifierFlags flags = modifierFlagsOf(event->modifiers());
    if (auto modifier = modifierOfKey(event->key())) {
        // X reports the state before the press, so add the key just pressed.
        setPreview(shortcutModifiersText(flags | *modifier));
        return;
    }
    KeyEventCodes codes{event->key(), event->nativeScanCode(), event->nativeVirtualKey()};
    auto key = shortcutKeyOf(codes, layout_);
    if (key == ShortcutKey::escape || event->key() == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    if (flags.empty() || !key) return;  // not a shortcut; keep recording
    setPreview(shortcutText(*key, flags));
    pending_.push_back(queue_.postAfter(kDeliveryDelay, [this, k = *key, flags] { deliver(k, flags); }));
}

void HotkeyRecorder::keyReleaseEvent(QKeyEvent* event) {
    if (!recording_) {
        QAbstractButton::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (auto modifier = modifierOfKey(event->key())) {
        // The state still holds the key being released.
        ModifierFlags held{modifierFlagsOf(event->modifiers()).rawValue & ~modifier->rawValue};
        setPreview(shortcutModifiersText(held));
    }
}

// The user clicked away, or another window took the focus: the keys are
// theirs again. Taking the keyboard makes X report the window losing and at
// once regaining the focus, so a window that lost it ends the recording only
// when it is still without it a moment later.
void HotkeyRecorder::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    if (!recording_) return;
    if (event->reason() != Qt::ActiveWindowFocusReason) {
        stopRecording();
        return;
    }
    pending_.push_back(queue_.postAfter(kFocusLossGrace, [this] {
        if (recording_ && !hasFocus()) stopRecording();
    }));
}

// Closed or hidden with its window: nothing can be typed into it any more.
void HotkeyRecorder::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    if (recording_) stopRecording();
}

void HotkeyRecorder::paintEvent(QPaintEvent*) {
    binding_.paint([&] {
        (void)displayString_.get();  // tracked: the label follows the stored shortcut
        const Look look = currentLook();
        const double t = fade_.value(frameDriver().now());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(path, mix(fadingOut_.fill, look.fill, t));
        const QRect box = rect().adjusted(kPadding, 4, -kPadding, -4);
        auto drawLabel = [&](const QString& text, const QColor& color, double opacity) {
            if (opacity <= 0.0) return;
            painter.setOpacity(opacity);
            painter.setPen(color);
            painter.drawText(box, Qt::AlignCenter, fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
        };
        const QColor label = mix(fadingOut_.label, look.label, t);
        if (fadingOut_.text == look.text) {
            drawLabel(look.text, label, 1.0);
        } else {
            drawLabel(fadingOut_.text, label, 1.0 - t);
            drawLabel(look.text, label, t);
        }
    });
}

}  // namespace ovara::ui
