// Main thread.
#include "ui/onboarding/OnboardingView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "platform/Permissions.h"
#include "ui/common/WidgetBinding.h"
#include "ui/onboarding/IntroSteps.h"
#include "ui/onboarding/LanguageStep.h"
#include "ui/onboarding/OnboardingCards.h"
#include "ui/onboarding/PageDots.h"
#include "ui/onboarding/StepTransition.h"

namespace ovara::ui {

namespace {

// The step area: its one content widget and the transition both fill it.
class StepArea final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Every widget child, such as the current step, gets the area's full rect; non-widget children
    // are skipped.
    void resizeEvent(QResizeEvent*) override {
        for (QObject* child : children()) {
            if (auto* widget = qobject_cast<QWidget*>(child)) widget->setGeometry(rect());
        }
    }
};

// Tab focus only: clicking a button does not take focus from the view, which needs it to catch
// Return and Enter.
QPushButton* navigationButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(onboardingFont(13));
    button->setMinimumSize(96, 32);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

// Order matters. stepArea_ must exist before makeContent parents the first step into it. The
// buttons and dots must exist before anything calls updateControls, which the binding at the end
// does.
OnboardingView::OnboardingView(AppState& state, FrameDriver& frames, Services services,
                               std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), state_(state), frames_(frames), services_(std::move(services)), onComplete_(std::move(onComplete)) {
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    stepArea_ = new StepArea(this);
    column->addWidget(stepArea_, 1);
    content_ = makeContent(step_);
    transition_ = new StepTransition(frames_, stepArea_);

    dots_ = new PageDots(frames_, this);
    column->addWidget(dots_, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(32, 0, 32, 28);
    back_ = navigationButton(tr("Back"), this);
    continue_ = navigationButton(tr("Continue"), this);
    continue_->setDefault(true);  // drawn as the window's default button
    bar->addWidget(back_);
    bar->addStretch(1);
    bar->addWidget(continue_);
    column->addLayout(bar);

    connect(back_, &QPushButton::clicked, this, [this] { goBack(); });
    connect(continue_, &QPushButton::clicked, this, [this] { pressContinue(); });
    // A finished download enables Continue on the language step by itself.
    WidgetBinding::attach(*continue_, frames_.queue(), [this] {
        (void)state_.installedLanguages.get();
        // The get() read above is what subscribes the binding; updateControls itself only peeks.
        updateControls();
    });
}

OnboardingView::~OnboardingView() = default;

// The unique_ptr lets the switch hold any step type. It is released only once the step area is the
// parent. The permissions step gets the view's flags at once, so a granted permission never shows
// as off.
QWidget* OnboardingView::makeContent(OnboardingStep step) {
    std::unique_ptr<QWidget> content;
    switch (step) {
        case OnboardingStep::welcome:
            content = std::make_unique<WelcomeStep>(state_, frames_.queue());
            break;
        case OnboardingStep::permissions: {
            auto permissions = std::make_unique<PermissionsStep>(PermissionsStep::Actions{
                [this] { requestMicrophone(); }, [this] { requestSpeech(); }, services_.openSoundSettings});
            permissions->showGranted(microphoneGranted_, speechGranted_);
            content = std::move(permissions);
            break;
        }
        case OnboardingStep::language:
            content = std::make_unique<LanguageStep>(state_, frames_);
            break;
    }
    content->setParent(stepArea_);
    content->setGeometry(stepArea_->rect());
    content->show();
    return content.release();  // the step area owns it from here
}

void OnboardingView::pressContinue() {
    // This also guards the Return-key path, which never goes through the button. For example,
    // Return on the language step with one language installed does nothing.
    if (!continue_->isEnabled()) return;
    if (step_ == OnboardingStep::language) {
        // The last step finishes instead of moving on; an empty callback makes this a no-op.
        if (onComplete_) onComplete_();
        return;
    }
    goForward();
}

void OnboardingView::goForward() {
    // Out-of-range positions give nullopt, so moving forward from the last step or back from the
    // first does nothing.
    if (auto next = onboardingStep(rawValue(step_) + 1)) moveTo(*next, true);
}

void OnboardingView::goBack() {
    if (auto previous = onboardingStep(rawValue(step_) - 1)) moveTo(*previous, false);
}

void OnboardingView::moveTo(OnboardingStep step, bool forward) {
    goingForward_ = forward;  // before the change, so its transition already uses it
    // Snapshots only while the area is visible and non-empty; otherwise the steps swap without a
    // transition.
    const bool animate = stepArea_->isVisible() && !stepArea_->size().isEmpty();
    QImage from = animate ? content_->grab().toImage() : QImage();
    // The old step goes at once, not at a later turn of the event loop, so
    // its bindings and observers have stopped before the new step starts.
    delete std::exchange(content_, nullptr);
    step_ = step;
    content_ = makeContent(step_);
    updateControls();
    dots_->setCurrent(step_);
    // The new step is grabbed after it is built and sized, so the transition receives the old and
    // new frames as plain images.
    if (animate) transition_->run(std::move(from), content_->grab().toImage(), forward);
}

void OnboardingView::updateControls() {
    // Back is hidden on the first step.
    back_->setVisible(step_ != OnboardingStep::welcome);
    bool enabled = true;
    // Permissions needs both flags, and language needs at least two installed languages, such as
    // English plus one other. Welcome stays enabled.
    if (step_ == OnboardingStep::permissions) enabled = microphoneGranted_ && speechGranted_;
    if (step_ == OnboardingStep::language) enabled = state_.installedLanguages.peek().size() >= 2;
    continue_->setEnabled(enabled);
    // Only the permissions step has switches to sync; for every other step the cast gives null.
    if (auto* permissions = dynamic_cast<PermissionsStep*>(content_)) {
        permissions->showGranted(microphoneGranted_, speechGranted_);
    }
}

void OnboardingView::readPermissions() {
    // Only authorized counts; any other status reads as not granted.
    microphoneGranted_ = services_.permissions.microphoneStatus() == PermissionStatus::authorized;
    speechGranted_ = services_.permissions.speechRecognitionStatus() == PermissionStatus::authorized;
    updateControls();
}

// Answers may come on any thread, even before the request returns: they are
// stored on the main queue.
void OnboardingView::requestMicrophone() {
    // The weak token is checked on the main queue before `this` is touched, so an answer that
    // arrives after the view is gone is dropped.
    services_.permissions.requestMicrophoneAccess([this, &queue = frames_.queue(), weak = lifetime_.token()](bool granted) {
        queue.post([this, weak, granted] {
            if (weak.expired()) return;
            microphoneGranted_ = granted;
            updateControls();
        });
    });
}

// Same path as the microphone, except the answer is a status and only authorized counts as
// granted.
void OnboardingView::requestSpeech() {
    services_.permissions.requestSpeechRecognitionAuthorization(
        [this, &queue = frames_.queue(), weak = lifetime_.token()](PermissionStatus status) {
            queue.post([this, weak, status] {
                if (weak.expired()) return;
                speechGranted_ = status == PermissionStatus::authorized;
                updateControls();
            });
        });
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    // Return and Enter act as Continue wherever the view has focus; other keys go to the base
    // class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pressContinue();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    readPermissions();  // picks up access granted while the window was away
    // Takes focus, so Return and Enter reach keyPressEvent without a click first.
    setFocus(Qt::OtherFocusReason);
}

}  // namespace ovara::ui
