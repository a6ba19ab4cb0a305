#include "ui/settings/HotkeyRecorder.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/settings/ShortcutText.h"

namespace ovara::ui {

namespace {

constexpr int kWidth = 95;
constexpr qreal kCornerRadius = 6;

}  // namespace

HotkeyRecorder::HotkeyRecorder(Observable<std::string>& displayString, MainQueue& queue, RecordAction onRecord,
                               QWidget* parent)
    : QAbstractButton(parent),
      displayString_(displayString),
      queue_(queue),
      onRecord_(std::move(onRecord)),
      binding_(*this, queue) {
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Hotkey"));
    QFont labelFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    labelFont.setPixelSize(12);
    labelFont.setWeight(QFont::Medium);
    setFont(labelFont);
    connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
}

HotkeyRecorder::~HotkeyRecorder() {
    for (auto& item : pending_) item->cancel();
}

QString HotkeyRecorder::labelText() const {
    if (!recording_) return QString::fromStdString(displayString_.peek());
    if (preview_.empty()) return tr("Recording...");
    return QString::fromStdString(preview_);
}

QSize HotkeyRecorder::sizeHint() const { return {kWidth, fontMetrics().height() + 8}; }

void HotkeyRecorder::toggle() {
    if (recording_) {
        stopRecording();
        return;
    }
    recording_ = true;
    preview_.clear();
    setFocus(Qt::OtherFocusReason);  // key events come here while recording
    update();
}

void HotkeyRecorder::stopRecording() {
    for (auto& item : pending_) item->cancel();
    pending_.clear();
    preview_.clear();
    recording_ = false;
    update();
}

void HotkeyRecorder::setPreview(std::string preview) {
    preview_ = std::move(preview);
    update();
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

void HotkeyRecorder::paintEvent(QPaintEvent*) {
    binding_.paint([&] {
        const std::string& stored = displayString_.get();  // tracked: the label follows the stored shortcut
        QString text = recording_ ? labelText() : QString::fromStdString(stored);
        QColor primary = palette().color(QPalette::WindowText);
        QColor label = primary;
        QColor fill = primary;
        if (!recording_) {
            label.setAlphaF(0.55);
            fill.setAlphaF(0.06);
        } else if (preview_.empty()) {
            label.setAlphaF(0.55 * 0.7);
            fill.setAlphaF(0.12);
        } else {
            fill.setAlphaF(0.18);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(path, fill);
        painter.setPen(label);
        painter.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignCenter,
                         fontMetrics().elidedText(text, Qt::ElideRight, width() - 16));
    });
}

}  // namespace ovara::ui
