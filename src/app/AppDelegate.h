#pragma once

#include <memory>

#include "app/AppState.h"
#include "app/HotkeyManager.h"
#include "app/LaunchWindows.h"
#include "app/UpdaterViewModel.h"
#include "platform/Analytics.h"
#include "platform/ApplicationProcess.h"
#include "platform/GlobalHotkeyService.h"

namespace ovara {

inline constexpr const char* kHasCompletedOnboardingKey = "hasCompletedOnboarding";

// What the delegate is built on. The references must outlive it.
struct AppDelegateEnvironment {
    AppStateEnvironment appState;
    Analytics& analytics;
    AnalyticsConfiguration analyticsConfiguration;
    SoftwareUpdaterFactory makeUpdater;
    GlobalHotkeyService& hotkeys;
    LaunchEnvironment launch = {};
};

// Start-up and shut-down of a run: creates the one AppState and the update
// model, warms the models up when launching has finished, then shows for the
// whole run either the caption panel with the global hotkey or, before
// onboarding was completed, only the onboarding window, which relaunches the
// program when done (or, when its completion could not be saved, gives way
// to the caption panel in the same run). Stops listening when the application
// terminates. Main thread.
class AppDelegate {
public:
    explicit AppDelegate(AppDelegateEnvironment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // What the hotkey does, asked for another way (a later start's request);
    // nothing while onboarding shows.
    void toggleListening();
    // Closing the last window never quits.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    AppState& appState() { return *appState_; }
    UpdaterViewModel& updaterViewModel() { return *updaterViewModel_; }
    HotkeyManager* hotkeyManager() { return hotkeyManager_.get(); }
    CaptionPanelWindows* captionPanel() { return captionPanel_.get(); }
    OnboardingWindows* onboarding() { return onboarding_.get(); }

private:
    void installHooks();
    bool onboardingCompleted() const;
    void showCaptionPanel();
    void showOnboarding();
    void relaunch();
    void relaunchAnswered(const std::optional<std::string>& failure);
    // This run goes on as the next one would start.
    void leaveOnboarding();
    void bindHotkey();

    MainQueue& queue_;
    PreferencesStore& preferences_;
    Analytics& analytics_;
    AnalyticsConfiguration analyticsConfiguration_;
    GlobalHotkeyService& hotkeys_;
    LaunchEnvironment launch_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<UpdaterViewModel> updaterViewModel_;
    // The windows hold the state, so they go before it.
    std::unique_ptr<OnboardingWindows> onboarding_;
    std::unique_ptr<CaptionPanelWindows> captionPanel_;
    bool relaunching_ = false;
    // Declared last: its presses reach the session, so it goes first.
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    Lifetime lifetime_;
};

}  // namespace ovara
