#pragma once

// Main thread. The onboarding window's content: one step at a time (welcome,
// permissions, language) with page dots and Back/Continue under it. Continue
// (also the Return key) moves on while the step allows it; on the language
// step it completes onboarding.

#include <QWidget>
#include <functional>
#include <memory>

#include "runtime/Lifetime.h"
#include "ui/common/FrameDriver.h"
#include "ui/onboarding/OnboardingStep.h"

class QPushButton;

namespace ovara {
class AppState;
class Permissions;
}  // namespace ovara

namespace ovara::ui {

class PageDots;
class StepTransition;

class OnboardingView final : public QWidget {
public:
    struct Services {
        Permissions& permissions;
        // Opens the desktop's sound settings; empty when there are none to open.
        std::function<void()> openSoundSettings;
    };

    OnboardingView(AppState& state, FrameDriver& frames, Services services, std::function<void()> onComplete,
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingStep step() const { return step_; }
    bool goingForward() const { return goingForward_; }
    bool microphoneGranted() const { return microphoneGranted_; }
    bool speechGranted() const { return speechGranted_; }
    // The step's content, of the type its step shows.
    QWidget* stepContent() const { return content_; }
    QPushButton& backButton() const { return *back_; }
    QPushButton& continueButton() const { return *continue_; }
    const PageDots& pageDots() const { return *dots_; }
    const StepTransition& transition() const { return *transition_; }

    // Continue as the button and the Return key do it: nothing while disabled.
    void pressContinue();
    void goForward();
    void goBack();
    // Both permission answers read afresh from the platform.
    void readPermissions();

    static constexpr double kStepSeconds = 0.4;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void moveTo(OnboardingStep step, bool forward);
    // The step's content, owned by the step area.
    QWidget* makeContent(OnboardingStep step);
    void requestMicrophone();
    void requestSpeech();
    void updateControls();

    AppState& state_;
    FrameDriver& frames_;
    Services services_;
    std::function<void()> onComplete_;
    OnboardingStep step_ = OnboardingStep::welcome;
    bool goingForward_ = true;
    bool microphoneGranted_ = false;
    bool speechGranted_ = false;
    QWidget* stepArea_ = nullptr;
    QWidget* content_ = nullptr;
    StepTransition* transition_ = nullptr;
    PageDots* dots_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* continue_ = nullptr;
    Lifetime lifetime_;
};

}  // namespace ovara::ui
