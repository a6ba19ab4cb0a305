// Main thread.
#include "ui/onboarding/OnboardingWindowController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/SoundSettings.h"
#include "ui/common/ScreenFit.h"

namespace ovara::ui {

// A title bar with no buttons but the title, at a fixed size, floating above
// ordinary windows so the sound settings it opens do not bury it.
class OnboardingWindowController::Window final : public QWidget {
public:
    Window(OnboardingView::Services services, AppState& state, FrameDriver& frames, std::function<void()> onComplete,
           std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
          onClose_(std::move(onClose)) {
        setWindowTitle(QStringLiteral("Welcome to Ovara"));
        setFixedSize(kSize);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // On a screen shorter than the window the steps scroll, Continue included.
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        view_ = new OnboardingView(state, frames, std::move(services), std::move(onComplete));
        view_->setMinimumHeight(kSize.height());
        scroll->setWidget(view_);
        layout->addWidget(scroll);
        setFocusProxy(view_);
    }

    OnboardingView* view() const { return view_; }

protected:
    // Before the window manager has made the window active, Qt hands keys to
    // the window itself rather than to the view; Return must still continue.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            QCoreApplication::sendEvent(view_, event);
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // Only the window manager closes it (there is no close button): the flow ends unfinished.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && onClose_) std::exchange(onClose_, nullptr)();
    }

private:
    OnboardingView* view_ = nullptr;
    std::function<void()> onClose_;
};

OnboardingWindowController::OnboardingWindowController(AppState& state, FrameDriver& frames,
                                                       PreferencesStore& preferences, Permissions& permissions,
                                                       OpenSoundSettings openSoundSettings,
                                                       DesktopWindows* desktopWindows)
    : state_(state),
      frames_(frames),
      preferences_(preferences),
      permissions_(permissions),
      openSoundSettings_(std::move(openSoundSettings)),
      desktopWindows_(desktopWindows) {
    // Without a sound settings application the button has nothing to open.
    if (!openSoundSettings_ && soundSettingsInstalled()) openSoundSettings_ = [] { (void)ui::openSoundSettings(); };
}

// The windows go before the frame driver their animations are clients of.
OnboardingWindowController::~OnboardingWindowController() {
    window_.reset();
    retired_.reset();
}

QWidget* OnboardingWindowController::window() const { return window_.get(); }

OnboardingView* OnboardingWindowController::view() const { return window_ ? window_->view() : nullptr; }

void OnboardingWindowController::setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

void OnboardingWindowController::showOnboarding(std::function<void()> completion) {
    if (window_ && window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
        return;  // this completion is dropped; the first one stays
    }
    onComplete_ = std::move(completion);
    window_ = std::make_unique<Window>(OnboardingView::Services{permissions_, openSoundSettings_}, state_, frames_,
                                       lifetime_.weakly([this] { complete(); }), lifetime_.weakly([this] { closed(); }));
    fitOnScreen(*window_, kSize);
    if (desktopWindows_) desktopWindows_->offerOnlyMoving(window_->winId());
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// Written before anything else happens: the relaunch that follows reads it.
void OnboardingWindowController::complete() {
    preferences_.setBool(kHasCompletedOnboardingKey, true);
    if (window_) window_->hide();
    // Run outside the button's click: the completion may end this window.
    frames_.queue().post(lifetime_.weakly([this] {
        if (auto completion = onComplete_) completion();
    }));
}

void OnboardingWindowController::closed() {
    // Deleted after its close event has returned; the next showing builds afresh.
    retired_ = std::move(window_);
    frames_.queue().post(lifetime_.weakly([this] { retired_.reset(); }));
    if (onClosed_) onClosed_();
}

}  // namespace ovara::ui
