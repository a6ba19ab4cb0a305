// Main thread.
#include "ui/overlay/NotchPanelController.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "ui/overlay/PillGeometry.h"

namespace ovara::ui {

namespace {

// WM_CLASS class names, lower case: the GNOME, KDE and Xfce settings
// managers, and the sound settings programs onboarding opens (pavucontrol,
// GTK and Qt builds; KDE's module runner; GNOME's and KDE's sound pages are
// their settings managers).
constexpr std::array<std::string_view, 10> kIgnoredApplications{
    "gnome-control-center", "org.gnome.settings", "systemsettings", "systemsettings5", "xfce4-settings-manager",
    "pavucontrol", "org.pulseaudio.pavucontrol", "pavucontrol-qt", "kcmshell5", "kcmshell6"};

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

NotchPanelController::NotchPanelController(AppState& state, MainQueue& queue, Platform platform,
                                           std::function<void()> openSettings)
    : state_(state),
      queue_(queue),
      platform_(platform) {
    place();
    platform_.screens.setChangeHandler(lifetime_.weakly([this] { screensChanged(); }));
    platform_.activation.setActivationHandler(
        lifetime_.weakly([this](const ActivatedApplication& application) { applicationActivated(application); }));

    platform_.mouse.setGlobalLeftDownHandler(lifetime_.weakly([this](std::uint32_t pressTime) {
        // The press reaches the window below as well; nothing can stop it.
        if (state_.pillState.peek() == PillState::collapsed && isInPillZone(platform_.mouse.pointerLocation())) {
            queue_.post(lifetime_.weakly([this, pressTime] { startListeningFor(pressTime); }));
        }
    }));
    listeningWatch_ = state_.isListening.observe([this] { forgetStartingPressWhenOver(); });
    startingWatch_ = state_.observeStarting([this] { forgetStartingPressWhenOver(); });
    platform_.mouse.setLocalLeftDownHandler([this, alive = lifetime_.token()] {
        if (alive.expired()) return false;
        if (state_.pillState.peek() != PillState::collapsed || !isInPillZone(platform_.mouse.pointerLocation())) {
            return false;
        }
        queue_.post(lifetime_.weakly([this] { state_.startListening(); }));
        return true;
    });

    // The panel starts letting the mouse through; it is touched only when
    // the applied value changes.
    pillStateBinding_.emplace(queue, [this] { applyPillState(state_.pillState.get()); });
    freshInstallBinding_.emplace(queue, [this] { applyFreshInstall(state_.freshTranslationInstallActive()); });

    if (openSettings) state_.openSettingsAction.set(lifetime_.weakly(std::move(openSettings)));
}

NotchPanelController::~NotchPanelController() {
    platform_.mouse.setGlobalLeftDownHandler(nullptr);
    platform_.mouse.setLocalLeftDownHandler(nullptr);
    platform_.screens.setChangeHandler(nullptr);
    platform_.activation.setActivationHandler(nullptr);
    if (pendingPlacement_) pendingPlacement_->cancel();
}

bool NotchPanelController::isInPillZone(ScreenPoint point) const {
    const std::optional<ScreenRect> screen = platform_.screens.mainScreen();
    if (!screen) return false;
    const PillSize size = pillSize(state_.pillState.peek());
    const double left = screen->x + screen->width / 2.0 - size.width / 2.0 - kZoneMargin;
    const double top = screen->y - kZoneMargin;
    return point.x >= left && point.x <= left + size.width + 2 * kZoneMargin && point.y >= top &&
           point.y <= top + size.height + 2 * kZoneMargin;
}

bool NotchPanelController::isIgnoredApplication(std::string_view identifier) {
    const std::string name = lowered(identifier);
    return std::find(kIgnoredApplications.begin(), kIgnoredApplications.end(), name) != kIgnoredApplications.end();
}

void NotchPanelController::place() {
    // Without a screen the panel stays where it is.
    if (const std::optional<ScreenRect> screen = platform_.screens.mainScreen()) {
        platform_.panel.setFrame(
            {screen->x + screen->width / 2.0 - kPanelWidth / 2.0, screen->y, kPanelWidth, kPanelHeight});
    }
}

void NotchPanelController::screensChanged() {
    // The last change of a burst wins, half a second after it.
    if (pendingPlacement_) pendingPlacement_->cancel();
    pendingPlacement_ = queue_.postAfter(seconds(kScreenSettleSeconds), lifetime_.weakly([this] { place(); }));
}

void NotchPanelController::startListeningFor(std::uint32_t pressTime) {
    state_.startListening();
    // The first press of a start is the one whose window may come forward for it.
    if (!startingPress_ && (state_.startingToListen() || state_.isListening.peek())) startingPress_ = pressTime;
}

void NotchPanelController::forgetStartingPressWhenOver() {
    // Stopped, or a start that ended without listening.
    if (!state_.isListening.peek() && !state_.startingToListen()) startingPress_.reset();
}

void NotchPanelController::applicationActivated(const ActivatedApplication& application) {
    if (application.isThisApplication) {
        state_.refreshInstalledLanguages();  // the task runs on; nothing waits for it
        return;
    }
    if (isIgnoredApplication(application.identifier)) return;
    // The press that started listening went through the collapsed pill to a
    // window that did not have the focus, and the window manager brought it
    // forward: that application is the one in front from now on.
    if (startingPress_ && application.broughtForwardByPress == startingPress_) {
        startingPress_.reset();
        return;
    }
    if (state_.pillState.peek() == PillState::collapsed) return;
    queue_.post(lifetime_.weakly([this] {
        state_.stopListening();
        platform_.panel.setIgnoresMouse(true);
    }));
}

void NotchPanelController::applyPillState(PillState state) {
    if (state == lastPillState_) return;
    lastPillState_ = state;
    platform_.panel.setIgnoresMouse(state == PillState::collapsed);
}

void NotchPanelController::applyFreshInstall(bool active) {
    if (active == lastFreshInstallActive_) return;
    lastFreshInstallActive_ = active;
    platform_.panel.setAlpha(active ? 0.0 : 1.0);
}

}  // namespace ovara::ui
