#pragma once

// Main thread. The pill-shaped button that shows the global shortcut and, once
// clicked, records a new one: the first key pressed with Ctrl, Alt, Shift or
// Super becomes the shortcut 0.15 s later. Escape or a second click cancels.
// A shortcut the record action turns down leaves the shown one as it was.
// While recording the button has every key of the keyboard, also those that
// other programs' shortcuts (and Ovara's own) hold; focus moving away, the
// button going off screen or away ends the recording.
// The button is as wide as its text, within bounds; a change of recording
// state or preview crossfades the label and its colours over 0.12 s.

#include <QAbstractButton>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Observable.h"
#include "ui/common/Animation.h"
#include "ui/common/FrameDriver.h"
#include "ui/common/WidgetBinding.h"
#include "ui/settings/HotkeyRecorderKeys.h"
#include "ui/settings/KeyboardGrab.h"
#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"

namespace ovara::ui {

class HotkeyRecorder final : public QAbstractButton, private FrameDriver::Client {
public:
    // False when the shortcut could not be used (another application holds it).
    using RecordAction = std::function<bool(ShortcutKey, ModifierFlags)>;

    // Shows displayString and writes it once onRecord accepted the shortcut;
    // onRecord runs once per recorded shortcut.
    HotkeyRecorder(Observable<std::string>& displayString, FrameDriver& frames, RecordAction onRecord,
                   QWidget* parent = nullptr);
    ~HotkeyRecorder() override;

    bool isRecording() const { return recording_; }
    // The text on the button now.
    QString labelText() const;
    QSize sizeHint() const override;
    // The label's colours as drawn now, mid-crossfade included.
    QColor labelColor() const;
    QColor fillColor() const;

    // How native key codes become keys; without one only Qt's key is read.
    void setKeyboardLayout(const KeyboardLayout* layout) { layout_ = layout; }

    static constexpr Duration kDeliveryDelay = std::chrono::milliseconds(150);
    // How long the window may be without the focus before a recording ends.
    static constexpr Duration kFocusLossGrace = std::chrono::milliseconds(200);
    static constexpr double kLabelSeconds = 0.12;
    // Never narrower than a short shortcut needs, never wider than the
    // settings row; the longest shortcut is about 240 wide.
    static constexpr int kMinWidth = 95;
    static constexpr int kMaxWidth = 300;
    static constexpr int kPadding = 8;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What the label shows in one state: its text and colours.
    struct Look {
        QString text;
        QColor label;
        QColor fill;
    };
    Look currentLook() const;
    // Starts the crossfade from the look before a change.
    void fadeFrom(Look before);
    bool frame(TimePoint now) override;
    void toggle();
    void stopRecording();
    void setPreview(std::string preview);
    void deliver(ShortcutKey key, ModifierFlags flags);

    Observable<std::string>& displayString_;
    MainQueue& queue_;
    Subscription widthFollowsText_;
    RecordAction onRecord_;
    const KeyboardLayout* layout_ = nullptr;
    bool recording_ = false;
    std::string preview_;
    Look fadingOut_;
    AnimatedValue fade_{1.0};  // 0: the old look, 1: the current one
    std::vector<WorkItemPtr> pending_;  // deliveries and focus checks to come; cancelled when recording ends
    std::optional<KeyboardGrab> keyboard_;  // held exactly while recording
    WidgetBinding binding_;             // last: making it sends the button events that read the state above
};

}  // namespace ovara::ui
