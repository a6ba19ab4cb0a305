#pragma once

// Main thread. The windows each launch mode shows, as the application
// delegate asks for them: the caption overlay with its settings panel, or
// the onboarding window.
#include <functional>
#include <memory>

#include "app/LaunchWindows.h"
#include "platform/DesktopWindows.h"
#include "platform/Permissions.h"
#include "platform/PreferencesStore.h"
#include "platform/TranslationServices.h"
#include "runtime/MainQueue.h"

namespace ovara::x11 {
class X11DesktopMonitor;
class X11KeyboardLayout;
}  // namespace ovara::x11

namespace ovara::ui {
class CaptionOverlay;
class FrameDriver;
class OnboardingWindowController;
class SettingsPanel;
}  // namespace ovara::ui

namespace ovara {

// The caption pill and its settings panel, shown when made.
class LinuxCaptionPanel final : public CaptionPanelWindows {
public:
    // `quit` ends the application normally.
    LinuxCaptionPanel(AppState& state, MainQueue& queue, TranslationServices& translation, DesktopWindows& windows,
                      std::function<void()> quit);
    ~LinuxCaptionPanel() override;

    void setSettingsPanelRaised(bool raised) override;

private:
    // Presses and application switches on the X display, for the overlay,
    // which goes first.
    std::unique_ptr<x11::X11DesktopMonitor> desktop_;
    // For the settings panel's hotkey recorder, which goes first.
    std::unique_ptr<x11::X11KeyboardLayout> keyboard_;
    std::unique_ptr<ui::CaptionOverlay> overlay_;
    // Draws on the overlay's clock, so it is declared after it and goes first.
    std::unique_ptr<ui::SettingsPanel> settings_;
};

// The first-run window. Closing it before the end quits the application,
// which has nothing else to show; nothing is written then.
class LinuxOnboarding final : public OnboardingWindows {
public:
    LinuxOnboarding(AppState& state, MainQueue& queue, PreferencesStore& preferences, Permissions& permissions,
                    DesktopWindows& windows, std::function<void()> quit);
    ~LinuxOnboarding() override;

    void showOnboarding(std::function<void()> completion) override;

private:
    // No pill in this run, so the window's animations get a clock of their own.
    std::unique_ptr<ui::FrameDriver> frames_;
    std::unique_ptr<ui::OnboardingWindowController> controller_;
};

}  // namespace ovara
