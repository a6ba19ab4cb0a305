/*
 * Wires the Linux services (Qt main queue, settings-backed preferences, PulseAudio, PocketSphinx
 * speech, Apertium translation, curl analytics, X11 hotkeys) into the application delegate. All of
 * them live in one Services struct, built before the delegate and destroyed after it. The
 * delegate's environment is filled from that struct's members. The audio router is the one piece
 * made by a call, and it picks its recognizer by system version.
 */
#include "app/qt/LinuxApplication.h"

#include <QCoreApplication>

#include "audio/AudioRouter.h"
#include "platform/Executor.h"
#include "platform/SystemInfo.h"
#include "platform/linux/ApertiumTranslationServices.h"
#include "platform/linux/CurlAnalytics.h"
#include "platform/linux/LinuxPermissions.h"
#include "platform/linux/PocketSphinxAnalysis.h"
#include "platform/linux/PocketSphinxEngine.h"
#include "platform/linux/PocketSphinxRecognition.h"
#include "platform/linux/PulseAudioEngine.h"
#include "platform/linux/PulseAudioHardware.h"
#include "platform/linux/PulseConnection.h"
#include "platform/linux/QtLocalizer.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/QtUpdatePresenter.h"
#include "platform/linux/SettingsPreferencesStore.h"
#include "platform/linux/SoxrAudioConverter.h"
#include "platform/linux/X11GlobalHotkeyService.h"
#include "speech/SpeechAnalyzerWrapper.h"
#include "speech/SpeechRecognizerWrapper.h"

namespace ovara::linux_platform {

// Members are built in declaration order, so every initializer that reads preferences, pulse,
// speechEngine or mainQueue depends on that member being declared above it. Moving a member above
// one it reads would hand it an unconstructed object.
struct LinuxApplication::Services {
    QtMainQueue mainQueue;
    SettingsPreferencesStore preferences;
    QtLocalizer localizer;
    FixedSystemInfo systemInfo = FixedSystemInfo::fromPreferences(preferences);
    BackgroundExecutor background{2};
    // One PulseAudio connection is passed, as a shared pointer, to both the engine factory and the
    // hardware.
    std::shared_ptr<pulse::PulseConnection> pulse = std::make_shared<pulse::PulseConnection>();
    pulse::PulseAudioEngineFactory audioEngines{pulse};
    pulse::PulseAudioHardware audioHardware{pulse};
    PocketSphinxEngine speechEngine;
    PocketSphinxRecognitionServices speechRecognition{speechEngine};
    PocketSphinxAnalysisServices speechAnalysis{speechEngine};
    PocketSphinxAssetInventory speechAssets{speechEngine.models(), preferences};
    SoxrAudioConverterFactory converters;
    apertium::ApertiumTranslationServices translation;
    LinuxPermissions permissions;
    CurlAnalytics analytics{analytics_settings::endpoint(preferences)};
    X11GlobalHotkeyService hotkeys{mainQueue};

    // The recognizer back end is chosen once, by the system version.
    std::unique_ptr<AudioRouting> makeRouter() {
        std::unique_ptr<SpeechRecognizerProtocol> recognizer;
        // Stays null on the older path: only the analyzer wrapper is handed to the router as a
        // preloader.
        SpeechModelPreloading* preloading = nullptr;
        if (systemInfo.isAtLeast(kAnalyzerSystemVersion)) {
            auto analyzer = std::make_unique<SpeechAnalyzerWrapper>(mainQueue, speechAnalysis, speechAssets,
                                                                    converters, &background);
            // Taken before the move, when analyzer still holds the object. Afterwards that same
            // object belongs to recognizer, which goes to the router along with this pointer.
            preloading = analyzer.get();
            recognizer = std::move(analyzer);
        } else {
            recognizer = std::make_unique<SpeechRecognizerWrapper>(mainQueue, speechRecognition, localizer);
        }
        return std::make_unique<AudioRouter>(mainQueue, background, localizer, audioEngines, audioHardware,
                                             std::move(recognizer), preloading);
    }
};

LinuxApplication::LinuxApplication() : services_(std::make_unique<Services>()) {
    Services& s = *services_;
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    // The router is built here once and moved into the environment. Every other entry names a
    // member of s, which is why the destructor drops the delegate first.
    delegate_ = std::make_unique<AppDelegate>(AppDelegateEnvironment{
        .appState = AppStateEnvironment{.queue = s.mainQueue,
                                        .preferences = s.preferences,
                                        .localizer = s.localizer,
                                        .translationServices = s.translation,
                                        .systemInfo = s.systemInfo,
                                        .audioRouter = s.makeRouter(),
                                        .permissions = s.permissions,
                                        .analytics = s.analytics,
                                        .speechRecognition = s.speechRecognition,
                                        .speechAnalysis = s.speechAnalysis,
                                        .background = s.background},
        .analytics = s.analytics,
        .analyticsConfiguration = analytics_settings::configuration(s.preferences),
        .makeUpdater = appcastUpdaterFactory(s.mainQueue, s.preferences, s.localizer, version),
        .hotkeys = s.hotkeys});
}

LinuxApplication::~LinuxApplication() {
    // The session goes before the services it uses.
    delegate_.reset();
    // Reset explicitly after delegate_, so the teardown order is set here and does not rest on the
    // order the members are declared in.
    services_.reset();
}

AppDelegate& LinuxApplication::delegate() { return *delegate_; }
MainQueue& LinuxApplication::mainQueue() { return services_->mainQueue; }

}  // namespace ovara::linux_platform
