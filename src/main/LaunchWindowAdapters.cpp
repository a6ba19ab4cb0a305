/*
 * Builds the windows of each launch mode. The caption panel makes the X desktop monitor and
 * keyboard layout first, hands the monitor to the overlay, gives the settings panel the overlay's
 * frame clock and the layout, and shows the overlay last. The onboarding adapter makes its own
 * frame driver and connects the window's close to quit.
 */
#include "main/LaunchWindowAdapters.h"

#include "linux/x11/X11DesktopMonitor.h"
#include "linux/x11/X11KeyboardLayout.h"
#include "ui/common/FrameDriver.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/overlay/CaptionOverlay.h"
#include "ui/settings/SettingsPanel.h"

namespace ovara {

namespace {
// One refresh of a 60 Hz display, as the overlay's clock uses.
constexpr Duration kRefresh = std::chrono::microseconds(16'667);
}  // namespace

// The overlay's callback for opening settings checks settings_, because settings_ is made only
// after the overlay; a call before then does nothing.
LinuxCaptionPanel::LinuxCaptionPanel(AppState& state, MainQueue& queue, TranslationServices& translation,
                                     DesktopWindows& windows, std::function<void()> quit)
    : desktop_(std::make_unique<x11::X11DesktopMonitor>(queue)),
      keyboard_(std::make_unique<x11::X11KeyboardLayout>()) {
    overlay_ = std::make_unique<ui::CaptionOverlay>(state, queue, translation,
                                                    ui::OverlayDesktopServices{*desktop_, *desktop_, windows}, quit,
                                                    [this] {
                                                        if (settings_) settings_->showSettings();
                                                    });
    // quit is moved here only after the overlay has taken its own copy, so both keep a working
    // function.
    settings_ = std::make_unique<ui::SettingsPanel>(state, overlay_->frames(), std::move(quit), &windows);
    settings_->setKeyboardLayout(keyboard_.get());
    overlay_->show();
}

// Defaulted in this file, where the forward-declared types are complete, so the unique_ptr members
// can destroy them; LinuxOnboarding's destructor does the same.
LinuxCaptionPanel::~LinuxCaptionPanel() = default;

void LinuxCaptionPanel::setSettingsPanelRaised(bool raised) { settings_->setRaised(raised); }

LinuxOnboarding::LinuxOnboarding(AppState& state, MainQueue& queue, PreferencesStore& preferences,
                                 Permissions& permissions, DesktopWindows& windows, std::function<void()> quit)
    : frames_(std::make_unique<ui::FrameDriver>(queue, kRefresh)),
      // "Open Settings" opens the desktop's sound settings application, when there is one.
      controller_(std::make_unique<ui::OnboardingWindowController>(state, *frames_, preferences, permissions,
                                                                   ui::OnboardingWindowController::OpenSoundSettings{},
                                                                   &windows)) {
    controller_->setOnClosed(std::move(quit));
}

LinuxOnboarding::~LinuxOnboarding() = default;

void LinuxOnboarding::showOnboarding(std::function<void()> completion) {
    controller_->showOnboarding(std::move(completion));
}

}  // namespace ovara
