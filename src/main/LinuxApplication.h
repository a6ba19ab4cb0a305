#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "main/SettledQueue.h"
#include "linux/instance/SingleInstance.h"
#include "platform/AudioEngine.h"
#include "runtime/Executor.h"
#include "translation/TranslationSessionHandOver.h"

namespace ovara {

// What a run may choose instead of the shipped defaults (tests do).
struct LinuxApplicationOptions {
    // The preferences file; empty means ~/.config/Ovara/Ovara.json.
    std::string preferencesFile;
    // The main queue, which must outlive the application; null means one on
    // the Qt event loop of the constructing thread.
    MainQueue* mainQueue = nullptr;
    // The PulseAudio server; none means libpulse's default ($PULSE_SERVER).
    std::optional<std::string> pulseServer;
    // The microphone's audio engines, which must outlive the application;
    // null means PulseAudio's. Benchmarks feed recorded speech through them.
    AudioEngineFactory* microphoneEngines = nullptr;
    // Shows onboarding until it is completed, then the caption overlay and
    // the settings panel (needs a widget application). Without windows the
    // run is in caption-panel mode whatever the preferences say, and
    // translation sessions are handed over headless.
    bool windows = false;
    // Called on the main queue when the X display has gone away.
    std::function<void()> displayLost = nullptr;
    // Hands the one-instance lock over to the instance that onboarding
    // starts; null when the run holds none.
    instance::SingleInstance* instance = nullptr;
};

// Main thread. The composition root of the Linux app: every real service
// Ovara's core is built on, the application delegate on top of them with the
// windows of its launch modes, and the translation-session hand-over: the
// caption overlay's pill when windows are shown, the application itself in
// headless runs.
class LinuxApplication {
public:
    explicit LinuxApplication(LinuxApplicationOptions options = {});
    ~LinuxApplication();
    LinuxApplication(const LinuxApplication&) = delete;
    LinuxApplication& operator=(const LinuxApplication&) = delete;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // What the hotkey does, for `ovara --toggle`. False while onboarding
    // shows, when there is no session to start or stop.
    bool toggleListening();
    // Whether there is a session to control: not while onboarding shows.
    bool sessionShown() const;
    // Calls `then` once the session has settled (AppState::sessionSettling):
    // at once, or from the main queue once it has. Those waiting go in the
    // order they came, each only while the session is still settled.
    void whenSessionSettled(std::function<void()> then);

    AppDelegate& delegate() { return *delegate_; }
    AppState& appState() { return delegate_->appState(); }
    MainQueue& mainQueue() { return mainQueue_; }
    // Where background blocks run; they may call any service.
    Executor& background() { return *background_; }
    TranslationServices& translationServices();
    // Returns once the speech work queued so far (model loads among it) has run.
    // Never on the main thread of a running session.
    void drainSpeechQueue();

private:
    struct Services;

    // Torn down in the reverse order, spelled out in the destructor.
    std::unique_ptr<MainQueue> ownQueue_;
    MainQueue& mainQueue_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<BackgroundExecutor> background_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<TranslationSessionHandOver> handOver_;
    bool windows_ = false;
    // What waits for the session to settle.
    std::unique_ptr<SettledQueue> settled_;
};

}  // namespace ovara
