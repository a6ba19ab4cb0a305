#pragma once

// Main thread. Owns the first-run window: a fixed 420 × 580 window with a
// title bar but no close, minimise or maximise button, shown instead of the
// caption pill until onboarding is complete. Completing writes the
// preference, hides the window and only then runs the caller's completion;
// a window the window manager closes mid-flow writes nothing.

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/DesktopWindows.h"
#include "runtime/Lifetime.h"
#include "ui/common/FrameDriver.h"

namespace ovara {
class AppState;
class Permissions;
class PreferencesStore;
}  // namespace ovara

namespace ovara::ui {

class OnboardingView;

class OnboardingWindowController final {
public:
    // Opens the desktop's sound settings; its result is ignored.
    using OpenSoundSettings = std::function<void()>;

    // `preferences` and `permissions` are the ones the app state was built on.
    // Without `openSoundSettings` the desktop's sound settings application
    // opens, and when there is none "Open Settings" is disabled.
    // `desktopWindows`, when given, lets the window manager offer only moving
    // the window (Qt's flags cannot say so on X11).
    OnboardingWindowController(AppState& state, FrameDriver& frames, PreferencesStore& preferences,
                               Permissions& permissions, OpenSoundSettings openSoundSettings = {},
                               DesktopWindows* desktopWindows = nullptr);
    ~OnboardingWindowController();
    OnboardingWindowController(const OnboardingWindowController&) = delete;
    OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

    // Shows the window at the welcome step. While it is visible a second call
    // only raises it and keeps the first completion.
    void showOnboarding(std::function<void()> completion);
    // Called when the window is closed before onboarding completes.
    void setOnClosed(std::function<void()> onClosed);

    // The window while there is one, and its content.
    QWidget* window() const;
    OnboardingView* view() const;

    static constexpr QSize kSize{420, 580};

private:
    class Window;
    void complete();
    void closed();

    AppState& state_;
    FrameDriver& frames_;
    PreferencesStore& preferences_;
    Permissions& permissions_;
    OpenSoundSettings openSoundSettings_;
    DesktopWindows* desktopWindows_;
    std::function<void()> onComplete_;
    std::function<void()> onClosed_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Window> retired_;  // closed, deleted once its close event is over
    Lifetime lifetime_;
};

}  // namespace ovara::ui
