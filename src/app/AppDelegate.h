#pragma once

#include <memory>

#include "app/AppState.h"
#include "app/HotkeyManager.h"
#include "app/UpdaterViewModel.h"
#include "platform/Analytics.h"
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
};

// Start-up and shut-down of a run: creates the one AppState and the update
// model, warms the models up when launching has finished, binds the global
// hotkey, and stops listening when the application terminates. Main thread.
class AppDelegate {
public:
    explicit AppDelegate(AppDelegateEnvironment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Closing the last window never quits.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    AppState& appState() { return *appState_; }
    UpdaterViewModel& updaterViewModel() { return *updaterViewModel_; }
    HotkeyManager* hotkeyManager() { return hotkeyManager_.get(); }

private:
    void installHooks();
    void bindHotkey();

    Analytics& analytics_;
    AnalyticsConfiguration analyticsConfiguration_;
    GlobalHotkeyService& hotkeys_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<UpdaterViewModel> updaterViewModel_;
    // Declared last: its presses reach the session, so it goes first.
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    Lifetime lifetime_;
};

}  // namespace ovara
