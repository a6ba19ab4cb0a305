#include "main/LinuxApplication.h"

#include <QCoreApplication>

#include "audio/AudioRouter.h"
#include "runtime/Executor.h"
#include "platform/SystemInfo.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "linux/net/CurlAnalytics.h"
#include "linux/qt/LinuxPermissions.h"
#include "linux/pocketsphinx/PocketSphinxAnalysis.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "linux/pocketsphinx/PocketSphinxRecognition.h"
#include "linux/pulse/PulseAudioEngine.h"
#include "linux/pulse/PulseAudioHardware.h"
#include "linux/pulse/PulseConnection.h"
#include "linux/qt/QtLocalizer.h"
#include "linux/qt/QtMainQueue.h"
#include "linux/qt/QtUpdatePresenter.h"
#include "linux/qt/SettingsPreferencesStore.h"
#include "linux/soxr/SoxrAudioConverter.h"
#include "linux/x11/X11GlobalHotkeyService.h"
#include "speech/SpeechAnalyzerWrapper.h"
#include "speech/SpeechRecognizerWrapper.h"

namespace ovara {

struct LinuxApplication::Services {
    qt::QtMainQueue mainQueue;
    qt::SettingsPreferencesStore preferences;
    qt::QtLocalizer localizer;
    FixedSystemInfo systemInfo = FixedSystemInfo::fromPreferences(preferences);
    BackgroundExecutor background{2};
    std::shared_ptr<pulse::PulseConnection> pulse = std::make_shared<pulse::PulseConnection>();
    pulse::PulseAudioEngineFactory audioEngines{pulse};
    pulse::PulseAudioHardware audioHardware{pulse};
    // Starts from the cepstral mean the last run ended with, so first sentences are heard as well as later ones.
    pocketsphinx::PocketSphinxEngine speechEngine{pocketsphinx::PocketSphinxModels(),
                                                  pocketsphinx::PocketSphinxEngine::defaultTuning(),
                                                  pocketsphinx::CepstralMeanFile()};
    pocketsphinx::PocketSphinxRecognitionServices speechRecognition{speechEngine};
    pocketsphinx::PocketSphinxAnalysisServices speechAnalysis{speechEngine};
    pocketsphinx::PocketSphinxAssetInventory speechAssets{speechEngine.models(), preferences};
    resampling::SoxrAudioConverterFactory converters;
    apertium::ApertiumTranslationServices translation;
    qt::LinuxPermissions permissions;
    net::CurlAnalytics analytics{analytics_settings::endpoint(preferences)};
    x11::X11GlobalHotkeyService hotkeys{mainQueue};

    // The recognizer back end is chosen once, by the system version.
    std::unique_ptr<AudioRouting> makeRouter() {
        std::unique_ptr<SpeechRecognizerProtocol> recognizer;
        SpeechModelPreloading* preloading = nullptr;
        if (systemInfo.isAtLeast(kAnalyzerSystemVersion)) {
            auto analyzer = std::make_unique<SpeechAnalyzerWrapper>(mainQueue, speechAnalysis, speechAssets,
                                                                    converters, &background);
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
        .makeUpdater = qt::appcastUpdaterFactory(s.mainQueue, s.preferences, s.localizer, version),
        .hotkeys = s.hotkeys});
}

LinuxApplication::~LinuxApplication() {
    // The session goes before the services it uses.
    delegate_.reset();
    services_.reset();
}

AppDelegate& LinuxApplication::delegate() { return *delegate_; }
MainQueue& LinuxApplication::mainQueue() { return services_->mainQueue; }

}  // namespace ovara
