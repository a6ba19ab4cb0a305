// Main thread.
#include "ui/overlay/CaptionOverlay.h"

#include "ui/common/FrameDriver.h"
#include "ui/downloads/WindowLevels.h"
#include "ui/overlay/NotchPanelController.h"
#include "ui/overlay/NotchPanelWindow.h"
#include "ui/overlay/OverlayDesktop.h"
#include "ui/overlay/PillView.h"

namespace ovara::ui {

namespace {
constexpr Duration kRefresh = std::chrono::microseconds(16'667);
}

CaptionOverlay::CaptionOverlay(AppState& state, MainQueue& queue, TranslationServices& translation,
                               OverlayDesktopServices desktop, std::function<void()> quit,
                               std::function<void()> openSettings)
    : frames_(std::make_unique<FrameDriver>(queue, kRefresh)),
      mouse_(std::make_unique<OverlayMouseMonitor>(desktop.presses)),
      screens_(std::make_unique<QtScreenMonitor>()) {
    // The window takes the pill as its child and owns it from here on.
    auto pill = std::make_unique<PillView>(state, *frames_, translation, std::move(quit));
    window_ = std::make_unique<NotchPanelWindow>(pill.release(), desktop.windows);
    setWindowLevel(*window_, WindowLevel::caption);
    controller_ = std::make_unique<NotchPanelController>(
        state, queue, NotchPanelController::Platform{*window_, *mouse_, *screens_, desktop.activation},
        std::move(openSettings));
}

CaptionOverlay::~CaptionOverlay() {
    // The controller lets go of the monitors and the window before they go.
    controller_.reset();
    window_.reset();
}

void CaptionOverlay::show() {
    window_->show();
    window_->raise();
}

}  // namespace ovara::ui
