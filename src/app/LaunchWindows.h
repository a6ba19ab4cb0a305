#pragma once

// Main thread.
#include <functional>
#include <memory>

namespace ovara {

class AppState;
class ApplicationProcess;

// The caption panel of a run after onboarding: the overlay and its settings
// panel, shown as soon as it is made.
class CaptionPanelWindows {
public:
    virtual ~CaptionPanelWindows() = default;
    // Above ordinary windows, or at their level so the updater's windows can
    // come over it; does nothing while there is no settings panel.
    virtual void setSettingsPanelRaised(bool raised) = 0;
};

// The onboarding window of a first run.
class OnboardingWindows {
public:
    virtual ~OnboardingWindows() = default;
    // Shows the window; the completion runs on the main thread once the user
    // finished onboarding and "hasCompletedOnboarding" was written.
    virtual void showOnboarding(std::function<void()> completion) = 0;
};

using CaptionPanelFactory = std::function<std::unique_ptr<CaptionPanelWindows>(AppState&)>;
using OnboardingFactory = std::function<std::unique_ptr<OnboardingWindows>(AppState&)>;

enum class LaunchMode {
    // Onboarding until "hasCompletedOnboarding" is true, the caption panel after.
    fromPreference,
    // The caption panel and the hotkey whatever the preference says: runs
    // without windows (tests, benchmarks) hand sessions over themselves.
    captionPanel,
};

// What a run shows and how it starts again. Without factories nothing is shown.
struct LaunchEnvironment {
    LaunchMode mode = LaunchMode::captionPanel;
    CaptionPanelFactory makeCaptionPanel;
    OnboardingFactory makeOnboarding;
    // Needed for onboarding: it relaunches the program when it is done.
    ApplicationProcess* process = nullptr;
};

}  // namespace ovara
