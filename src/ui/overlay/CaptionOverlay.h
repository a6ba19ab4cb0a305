#pragma once

// Main thread. The caption overlay as the composition root holds it: the
// panel window with the pill view, its controller, and the watchers they
// need. Needs a widget application.

#include <functional>
#include <memory>

#include "app/AppState.h"
#include "platform/ActiveApplicationMonitor.h"
#include "platform/DesktopPresses.h"
#include "platform/DesktopWindows.h"
#include "platform/TranslationServices.h"
#include "runtime/MainQueue.h"

namespace ovara::ui {

class FrameDriver;
class NotchPanelController;
class NotchPanelWindow;
class OverlayMouseMonitor;
class QtScreenMonitor;

// The desktop as the overlay sees it; each outlives the overlay.
struct OverlayDesktopServices {
    DesktopPressMonitor& presses;
    ActiveApplicationMonitor& activation;
    DesktopWindows& windows;
};

class CaptionOverlay {
public:
    // `quit` ends the application normally; `openSettings` shows the settings panel (may be empty).
    CaptionOverlay(AppState& state, MainQueue& queue, TranslationServices& translation, OverlayDesktopServices desktop,
                   std::function<void()> quit, std::function<void()> openSettings);
    ~CaptionOverlay();
    CaptionOverlay(const CaptionOverlay&) = delete;
    CaptionOverlay& operator=(const CaptionOverlay&) = delete;

    // Orders the panel front without taking focus.
    void show();
    NotchPanelWindow& window() const { return *window_; }
    // The overlay's frame clock, shared with the other windows' animations.
    FrameDriver& frames() const { return *frames_; }

private:
    std::unique_ptr<FrameDriver> frames_;
    std::unique_ptr<OverlayMouseMonitor> mouse_;
    std::unique_ptr<QtScreenMonitor> screens_;
    std::unique_ptr<NotchPanelWindow> window_;
    std::unique_ptr<NotchPanelController> controller_;
};

}  // namespace ovara::ui
