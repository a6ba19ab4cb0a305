#include "app/AppDelegate.h"

#include "runtime/Log.h"

namespace ovara {

AppDelegate::AppDelegate(AppDelegateEnvironment environment)
    : queue_(environment.appState.queue),
      preferences_(environment.appState.preferences),
      analytics_(environment.analytics),
      analyticsConfiguration_(std::move(environment.analyticsConfiguration)),
      hotkeys_(environment.hotkeys),
      launch_(std::move(environment.launch)),
      appState_(std::make_unique<AppState>(std::move(environment.appState))),
      updaterViewModel_(std::make_unique<UpdaterViewModel>(environment.makeUpdater)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    analytics_.initialize(analyticsConfiguration_);
    appState_->preload();
    installHooks();
    // Onboarding needs its window and a way to start again; without them the run shows the caption panel.
    const bool onboard = launch_.mode == LaunchMode::fromPreference && launch_.makeOnboarding && launch_.process &&
                         !onboardingCompleted();
    if (onboard) {
        showOnboarding();
    } else {
        showCaptionPanel();
    }
}

void AppDelegate::installHooks() {
    updaterViewModel_->delegateProxy().onUpdateCycleFinished = lifetime_.weakly([this] {
        if (captionPanel_) captionPanel_->setSettingsPanelRaised(true);
    });
    appState_->checkForUpdatesAction = lifetime_.weakly([this] {
        // The updater's windows must be able to come over the settings panel.
        if (captionPanel_) captionPanel_->setSettingsPanelRaised(false);
        updaterViewModel_->updaterController().checkForUpdates();
    });
    appState_->onHotkeyChanged = AppState::HotkeyChangedAction(
        [this, weak = lifetime_.token()](ShortcutKey key, ModifierFlags modifiers) {
            // Without a hotkey binding there is nothing to refuse the combination.
            return weak.expired() || !hotkeyManager_ || hotkeyManager_->registerHotkey(key, modifiers);
        });
}

bool AppDelegate::onboardingCompleted() const {
    // Missing or of another kind reads as not completed; the file stays as it is.
    return preferences_.boolValue(kHasCompletedOnboardingKey).value_or(false);
}

void AppDelegate::showCaptionPanel() {
    // The panel's windows are tool windows: no taskbar entry, as for an accessory application.
    if (launch_.makeCaptionPanel) captionPanel_ = launch_.makeCaptionPanel(*appState_);
    bindHotkey();
}

void AppDelegate::showOnboarding() {
    onboarding_ = launch_.makeOnboarding(*appState_);
    onboarding_->showOnboarding(lifetime_.weakly([this] { relaunch(); }));
}

void AppDelegate::relaunch() {
    if (relaunching_) return;
    relaunching_ = true;
    if (preferences_.hasUnsavedChanges()) {
        // A new process would read neither the completion nor the choices
        // and show onboarding again; this run holds them.
        log::info(log::Category::app,
                  "onboarding finished, but the preferences are not saved: showing the caption panel in this run");
        // The onboarding window goes only after the call that finished it has returned.
        queue_.post(lifetime_.weakly([this] { leaveOnboarding(); }));
        return;
    }
    log::info(log::Category::app, "onboarding finished: starting Ovara again");
    launch_.process->relaunch([this, weak = lifetime_.token(), &queue = queue_](std::optional<std::string> failure) {
        // The answer may come on any thread; the onboarding window goes only
        // after the call that finished it has returned.
        queue.post([this, weak, failure = std::move(failure)] {
            if (!weak.expired()) relaunchAnswered(failure);
        });
    });
}

void AppDelegate::relaunchAnswered(const std::optional<std::string>& failure) {
    if (!failure) {
        onboarding_.reset();
        launch_.process->terminate();
        return;
    }
    // Quitting now would leave the user with nothing; the preference is
    // written, so this run carries on as the next one would start.
    log::warning(log::Category::app, "could not start Ovara again after onboarding (" + *failure +
                                         "); showing the caption panel in this run");
    leaveOnboarding();
}

void AppDelegate::leaveOnboarding() {
    onboarding_.reset();
    showCaptionPanel();
}

void AppDelegate::bindHotkey() {
    AppState& state = *appState_;
    auto manager = std::make_unique<HotkeyManager>(
        hotkeys_, HotkeyManager::Session{[&state] { return state.pillState.peek(); },
                                         [&state] { state.startListening(); },
                                         [&state] { state.stopListening(); }});
    const bool bound = manager->registerHotkey(state.hotkeyKey.peek(), state.hotkeyModifiers.peek());
    hotkeyManager_ = std::move(manager);
    // Scripts that drive the program wait for this line before pressing the key;
    // a refused grab has been logged by the manager already.
    if (bound) log::info(log::Category::hotkey, "global hotkey bound: " + state.hotkeyDisplayString.peek());
}

void AppDelegate::toggleListening() {
    // The onboarding run has no session to start.
    if (hotkeyManager_) hotkeyManager_->toggle();
}

void AppDelegate::applicationWillTerminate() { appState_->stopListening(); }

}  // namespace ovara
