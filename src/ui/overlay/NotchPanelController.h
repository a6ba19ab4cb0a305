#pragma once

// Main thread. Drives the caption overlay's panel: where it sits, when it
// lets the mouse through, clicks on the collapsed pill, other applications
// coming to the front, and hiding it while a language pack installs. It
// holds no session state: it reads AppState and calls its operations.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/AppState.h"
#include "platform/ActiveApplicationMonitor.h"
#include "platform/MouseMonitor.h"
#include "platform/OverlayPanel.h"
#include "platform/ScreenMonitor.h"
#include "runtime/Lifetime.h"
#include "runtime/RenderBinding.h"
#include "runtime/WorkItem.h"

namespace ovara::ui {

class NotchPanelController {
public:
    static constexpr double kPanelWidth = 620;
    static constexpr double kPanelHeight = 170;
    static constexpr double kZoneMargin = 12;
    static constexpr double kScreenSettleSeconds = 0.5;

    struct Platform {
        OverlayPanel& panel;
        MouseMonitor& mouse;
        ScreenMonitor& screens;
        ActiveApplicationMonitor& activation;
    };

    // `openSettings` shows the settings panel; it is installed as the
    // state's settings action for as long as the controller lives.
    NotchPanelController(AppState& state, MainQueue& queue, Platform platform, std::function<void()> openSettings);
    ~NotchPanelController();
    NotchPanelController(const NotchPanelController&) = delete;
    NotchPanelController& operator=(const NotchPanelController&) = delete;

    // The pill of the current state at the top centre of the main screen,
    // grown by 12 on every side.
    bool isInPillZone(ScreenPoint point) const;
    // Desktop and sound settings applications, whose coming to the front never stops listening.
    static bool isIgnoredApplication(std::string_view identifier);

private:
    void place();
    void screensChanged();
    void startListeningFor(std::uint32_t pressTime);
    void forgetStartingPressWhenOver();
    void applicationActivated(const ActivatedApplication& application);
    void applyPillState(PillState state);
    void applyFreshInstall(bool active);

    AppState& state_;
    MainQueue& queue_;
    Platform platform_;
    PillState lastPillState_ = PillState::collapsed;
    bool lastFreshInstallActive_ = false;
    WorkItemPtr pendingPlacement_;
    // The press on the collapsed pill that started the session, by its
    // server time, until that session is over.
    std::optional<std::uint32_t> startingPress_;
    Subscription listeningWatch_;
    Subscription startingWatch_;
    Lifetime lifetime_;
    std::optional<RenderBinding> pillStateBinding_;
    std::optional<RenderBinding> freshInstallBinding_;
};

}  // namespace ovara::ui
