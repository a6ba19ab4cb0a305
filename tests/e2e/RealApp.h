#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "audio/AudioRouter.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeHotkeyService.h"
#include "fakes/FakePermissions.h"
#include "fakes/FakeUpdater.h"
#include "runtime/Executor.h"
#include "platform/Localizer.h"
#include "platform/PreferencesStore.h"
#include "platform/SystemInfo.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "linux/pocketsphinx/PocketSphinxAnalysis.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "linux/pocketsphinx/PocketSphinxRecognition.h"
#include "linux/pulse/PulseAudioEngine.h"
#include "linux/pulse/PulseAudioHardware.h"
#include "linux/pulse/PulseConnection.h"
#include "speech/SpeechRecognizerWrapper.h"

namespace ovara::testing {

// The application as the Linux composition root builds it, on the classic
// recognizer back end, with the real PulseAudio, PocketSphinx and Apertium
// services. Only what a headless run cannot have is faked: the hotkey
// service, the updater, the permission prompts and the analytics endpoint.
// `engines` replaces the microphone engines when given (a scripted capture).
struct RealApp {
    RealApp(MainQueue& queue, std::optional<std::string> pulseServer, AudioEngineFactory* scriptedEngines = nullptr)
        : queue(queue),
          pulse(std::make_shared<pulse::PulseConnection>(std::move(pulseServer))),
          pulseEngines(pulse),
          audioHardware(pulse),
          engines(scriptedEngines) {
        permissions.microphone = PermissionStatus::authorized;
        permissions.speech = PermissionStatus::authorized;
        permissions.answerAtOnce = true;
    }
    ~RealApp() {
        // The session goes before the services it uses.
        delegate.reset();
    }
    RealApp(const RealApp&) = delete;
    RealApp& operator=(const RealApp&) = delete;

    // The delegate, built now so preferences written before are what it reads.
    AppDelegate& makeDelegate() {
        auto recognizer = std::make_unique<SpeechRecognizerWrapper>(queue, speechRecognition, localizer);
        delegate = std::make_unique<AppDelegate>(AppDelegateEnvironment{
            .appState = AppStateEnvironment{.queue = queue,
                                            .preferences = preferences,
                                            .localizer = localizer,
                                            .translationServices = translation,
                                            .systemInfo = systemInfo,
                                            .audioRouter = std::make_unique<AudioRouter>(
                                                queue, background, localizer, engines ? *engines : pulseEngines,
                                                audioHardware, std::move(recognizer)),
                                            .permissions = permissions,
                                            .analytics = analytics,
                                            .speechRecognition = speechRecognition,
                                            .speechAnalysis = speechAnalysis,
                                            .background = background},
            .analytics = analytics,
            .analyticsConfiguration = AnalyticsConfiguration{"ovara-e2e"},
            .makeUpdater = updaters.factory(),
            .hotkeys = hotkeys});
        return *delegate;
    }
    AppState& appState() { return delegate->appState(); }

    // Returns once everything queued for the decoders so far has run (the
    // preload's model load among it). Never call on the decode queue.
    void waitForSpeechEngine() {
        std::promise<void> reached;
        speechEngine.decodeQueue().execute([&reached] { reached.set_value(); });
        reached.get_future().wait();
    }

    MainQueue& queue;
    InMemoryPreferencesStore preferences;
    EnglishLocalizer localizer;
    FixedSystemInfo systemInfo;  // baseline: the classic recognizer
    BackgroundExecutor background{2};
    std::shared_ptr<pulse::PulseConnection> pulse;
    pulse::PulseAudioEngineFactory pulseEngines;
    pulse::PulseAudioHardware audioHardware;
    pocketsphinx::PocketSphinxEngine speechEngine;
    pocketsphinx::PocketSphinxRecognitionServices speechRecognition{speechEngine};
    pocketsphinx::PocketSphinxAnalysisServices speechAnalysis{speechEngine};
    AudioEngineFactory* engines;
    apertium::ApertiumTranslationServices translation;
    fakes::FakePermissions permissions;
    fakes::FakeAnalytics analytics;
    fakes::FakeHotkeyService hotkeys;
    fakes::FakeUpdaterFactory updaters;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace ovara::testing
