#include "app/AppDelegate.h"

#include "runtime/Log.h"

namespace ovara {

AppDelegate::AppDelegate(AppDelegateEnvironment environment)
    : analytics_(environment.analytics),
      analyticsConfiguration_(std::move(environment.analyticsConfiguration)),
      hotkeys_(environment.hotkeys),
      appState_(std::make_unique<AppState>(std::move(environment.appState))),
      updaterViewModel_(std::make_unique<UpdaterViewModel>(environment.makeUpdater)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    analytics_.initialize(analyticsConfiguration_);
    appState_->preload();
    installHooks();
    bindHotkey();
}

void AppDelegate::installHooks() {
    // No caption panel exists yet, so the settings panel's level has nothing to follow.
    updaterViewModel_->delegateProxy().onUpdateCycleFinished = [] {};
    appState_->checkForUpdatesAction = lifetime_.weakly([this] { updaterViewModel_->updaterController().checkForUpdates(); });
    appState_->onHotkeyChanged = AppState::HotkeyChangedAction(
        [this, weak = lifetime_.token()](ShortcutKey key, ModifierFlags modifiers) {
            if (!weak.expired() && hotkeyManager_) hotkeyManager_->registerHotkey(key, modifiers);
        });
}

void AppDelegate::bindHotkey() {
    AppState& state = *appState_;
    auto manager = std::make_unique<HotkeyManager>(
        hotkeys_, HotkeyManager::Session{[&state] { return state.pillState.peek(); },
                                         [&state] { state.startListening(); },
                                         [&state] { state.stopListening(); }});
    manager->registerHotkey(state.hotkeyKey.peek(), state.hotkeyModifiers.peek());
    hotkeyManager_ = std::move(manager);
    // Scripts that drive the program wait for this line before pressing the key.
    log::info(log::Category::hotkey, "global hotkey bound: " + state.hotkeyDisplayString.peek());
}

void AppDelegate::applicationWillTerminate() { appState_->stopListening(); }

}  // namespace ovara
