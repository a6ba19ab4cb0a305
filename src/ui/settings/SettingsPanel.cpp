#include "ui/settings/SettingsPanel.h"

#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include "app/AppState.h"
#include "platform/DesktopWindows.h"
#include "ui/downloads/WindowLevels.h"
#include "ui/overlay/PillGeometry.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/common/ScreenFit.h"
#include "ui/settings/SettingsView.h"

namespace ovara::ui {

namespace {

// Scrolled content fades into the window over the top rows instead of being
// cut off under the title bar.
class TopFade final : public QWidget {
public:
    explicit TopFade(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(SettingsPanel::kTopFade);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor window = palette().color(QPalette::Window);
        QColor clear = window;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, window);
        gradient.setColorAt(1, clear);
        QPainter(this).fillRect(rect(), gradient);
    }
};

}  // namespace

class SettingsPanel::Window final : public QWidget {
public:
    Window(AppState& state, FrameDriver& frames, std::function<void()> quit, std::function<void()> onClose)
        : onClose_(std::move(onClose)) {
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
        // Shown again after its flags change (the updater's turn) without taking the focus.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("Ovara Settings"));
        setWindowLevel(*this, WindowLevel::settings);
        setFixedSize(kSize);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        view_ = new SettingsView(state, frames, std::move(quit));
        scroll->setWidget(view_);
        layout->addWidget(scroll);
        auto* fade = new TopFade(this);
        fade->setFixedWidth(kSize.width());
        fade->raise();
    }

    SettingsView* view() const { return view_; }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && onClose_) std::exchange(onClose_, nullptr)();
    }

private:
    SettingsView* view_ = nullptr;
    std::function<void()> onClose_;
};

SettingsPanel::SettingsPanel(AppState& state, FrameDriver& frames, std::function<void()> quit,
                             DesktopWindows* desktop)
    : state_(state), frames_(frames), quit_(std::move(quit)), desktop_(desktop) {}

SettingsPanel::~SettingsPanel() = default;

QWidget* SettingsPanel::window() const { return window_.get(); }
SettingsView* SettingsPanel::view() const { return window_ ? window_->view() : nullptr; }

void SettingsPanel::showSettings() {
    (void)state_.refreshInstalledLanguages();  // the menus and the list show fresh install states
    if (window_ && window_->isVisible()) {
        setRaised(true);
        bringForward();
        return;
    }
    window_.reset();  // hidden by something else: never reused
    window_ = std::make_unique<Window>(state_, frames_, quit_, [this] { closed(); });
    window_->view()->hotkeyRecorder().setKeyboardLayout(keyboard_);
    // Centred, below the open pill; on a small screen shorter, its content scrolling.
    const PillSize band = openPillBand();
    fitOnScreen(*window_, kSize, QSize(static_cast<int>(band.width), static_cast<int>(band.height)));
    attachBelow(*window_);
    window_->show();
    bringForward();
}

void SettingsPanel::bringForward() {
    // Perhaps left on another workspace; the window manager moves it as it is asked.
    if (desktop_) desktop_->moveToCurrentWorkspace(window_->winId());
    // Qt asks with the time of the last input it saw, the click that opened
    // the settings: window managers refuse activation without a user's time.
    // Focused, the panel also comes over a full-screen window.
    window_->activateWindow();
    raiseInLevelOrder();  // to the front, yet under a download panel
}

void SettingsPanel::closed() {
    (void)state_.refreshInstalledLanguages();
    // Deleted after its close event has returned; a new opening builds afresh.
    retired_ = std::move(window_);
    frames_.queue().post(lifetime_.weakly([this] { retired_.reset(); }));
}

void SettingsPanel::setRaised(bool raised) {
    if (!window_ || window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == raised) return;
    bool visible = window_->isVisible();
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, raised);
    // A window transient for another of ours would be kept at that one's
    // level by the window manager, so the lowered panel lets go of it.
    if (raised) {
        attachBelow(*window_);
    } else if (QWindow* handle = window_->windowHandle()) {
        handle->setTransientParent(nullptr);
    }
    if (!visible) return;
    window_->show();  // changing flags hides a window
    if (raised) raiseInLevelOrder();
}

}  // namespace ovara::ui
