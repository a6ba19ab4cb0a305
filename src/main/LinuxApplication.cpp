#include "main/LinuxApplication.h"

#include <QCoreApplication>

#include "app/LanguageDownloadWindow.h"
#include "audio/AudioRouter.h"
#include "platform/SystemInfo.h"
#include "runtime/Log.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "linux/net/CurlAnalytics.h"
#include "linux/qt/LinuxPermissions.h"
#include "linux/qt/QtApplicationProcess.h"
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
#include "linux/x11/X11DesktopWindows.h"
#include "linux/x11/X11GlobalHotkeyService.h"
#include "speech/SpeechAnalyzerWrapper.h"
#include "speech/SpeechRecognizerWrapper.h"
#include "main/LaunchWindowAdapters.h"
#include "ui/downloads/LanguageDownloadHost.h"

namespace ovara {

namespace {

std::unique_ptr<MainQueue> qtQueueUnless(MainQueue* chosen) {
    return chosen ? nullptr : std::make_unique<qt::QtMainQueue>();
}

// This program as started, handing the one-instance lock to the new instance
// it starts (which would otherwise find this one running and end).
class InstanceHandingProcess final : public ApplicationProcess {
public:
    explicit InstanceHandingProcess(instance::SingleInstance* instance) : instance_(instance) {}

    void relaunch(RelaunchAnswer answer) override {
        if (instance_) instance_->release();
        process_.relaunch([this, answer = std::move(answer)](std::optional<std::string> failure) {
            if (failure && instance_) instance_->resume();
            answer(std::move(failure));
        });
    }
    void terminate() override { process_.terminate(); }

private:
    instance::SingleInstance* instance_;
    qt::QtApplicationProcess process_;
};

}  // namespace

// The platform services, in dependency order. Nothing here runs background
// blocks of its own on the application's executor.
struct LinuxApplication::Services {
    Services(MainQueue& queue, const LinuxApplicationOptions& options)
        : mainQueue(queue),
          preferences(QString::fromStdString(options.preferencesFile)),
          // Onboarding's choices are saved when it completes; closed before that, nothing is.
          sessionPreferences(preferences, kHasCompletedOnboardingKey,
                             options.windows && !preferences.boolValue(kHasCompletedOnboardingKey).value_or(false)),
          pulse(std::make_shared<pulse::PulseConnection>(options.pulseServer)),
          microphoneEngines(options.microphoneEngines ? *options.microphoneEngines : audioEngines),
          hotkeys(queue),
          process(options.instance) {
        hotkeys.setDisplayLostHandler(options.displayLost);
    }

    MainQueue& mainQueue;
    qt::SettingsPreferencesStore preferences;
    // What the session and onboarding write: the language pair among it.
    HeldPreferencesStore sessionPreferences;
    qt::QtLocalizer localizer;
    FixedSystemInfo systemInfo = FixedSystemInfo::fromPreferences(preferences);
    std::shared_ptr<pulse::PulseConnection> pulse;
    pulse::PulseAudioEngineFactory audioEngines{pulse};
    pulse::PulseAudioHardware audioHardware{pulse};
    AudioEngineFactory& microphoneEngines;
    // Starts from the cepstral mean the last run ended with, so first sentences are heard as well as later ones.
    pocketsphinx::PocketSphinxEngine speechEngine{pocketsphinx::PocketSphinxModels(),
                                                  pocketsphinx::PocketSphinxEngine::defaultTuning(),
                                                  pocketsphinx::CepstralMeanFile()};
    pocketsphinx::PocketSphinxRecognitionServices speechRecognition{speechEngine};
    pocketsphinx::PocketSphinxAnalysisServices speechAnalysis{speechEngine};
    pocketsphinx::PocketSphinxAssetInventory speechAssets{speechEngine.models(), preferences};
    resampling::SoxrAudioConverterFactory converters;
    // Installs missing packs under the user's data folder.
    apertium::ApertiumTranslationServices translation{apertium::ApertiumOptions::forUser()};
    x11::X11DesktopWindows desktopWindows;
    ui::LanguageDownloadHost downloadWindow{mainQueue, [this] { return desktopWindows.compositorRunning(); },
                                            &desktopWindows};
    LanguageDownloadWindow downloadPanel{mainQueue, translation, downloadWindow};
    qt::LinuxPermissions permissions;
    net::CurlAnalytics analytics{analytics_settings::endpoint(preferences)};
    x11::X11GlobalHotkeyService hotkeys;
    InstanceHandingProcess process;

    // The windows of both launch modes; none for a headless run.
    LaunchEnvironment launch(bool windows) {
        if (!windows) return {};
        return LaunchEnvironment{
            .mode = LaunchMode::fromPreference,
            .makeCaptionPanel =
                [this](AppState& state) {
                    return std::make_unique<LinuxCaptionPanel>(state, mainQueue, translation, desktopWindows,
                                                               [this] { process.terminate(); });
                },
            .makeOnboarding =
                [this](AppState& state) {
                    return std::make_unique<LinuxOnboarding>(state, mainQueue, sessionPreferences, permissions,
                                                             desktopWindows, [this] { process.terminate(); });
                },
            .process = &process};
    }

    // The recognizer back end is chosen once, by the system version.
    std::unique_ptr<AudioRouting> makeRouter(Executor& background) {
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
        return std::make_unique<AudioRouter>(mainQueue, background, localizer, microphoneEngines, audioHardware,
                                             std::move(recognizer), preloading);
    }
};

LinuxApplication::LinuxApplication(LinuxApplicationOptions options)
    : ownQueue_(qtQueueUnless(options.mainQueue)),
      mainQueue_(options.mainQueue ? *options.mainQueue : *ownQueue_),
      services_(std::make_unique<Services>(mainQueue_, options)),
      background_(std::make_unique<BackgroundExecutor>(2)),
      windows_(options.windows) {
    Services& s = *services_;
    if (!s.speechEngine.models().modelFor("en-US")) {
        log::critical(log::Category::speech, "no English speech model installed (pocketsphinx-en-us)");
    }
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    delegate_ = std::make_unique<AppDelegate>(AppDelegateEnvironment{
        .appState = AppStateEnvironment{.queue = mainQueue_,
                                        .preferences = s.sessionPreferences,
                                        .localizer = s.localizer,
                                        .translationServices = s.translation,
                                        .systemInfo = s.systemInfo,
                                        .audioRouter = s.makeRouter(*background_),
                                        .permissions = s.permissions,
                                        .analytics = s.analytics,
                                        .speechRecognition = s.speechRecognition,
                                        .speechAnalysis = s.speechAnalysis,
                                        .background = *background_,
                                        .downloadPanel = &s.downloadPanel},
        .analytics = s.analytics,
        .analyticsConfiguration = analytics_settings::configuration(s.preferences),
        .makeUpdater = qt::appcastUpdaterFactory(mainQueue_, s.preferences, s.localizer, version),
        .hotkeys = s.hotkeys,
        .launch = s.launch(windows_)});
    AppState& state = delegate_->appState();
    settled_ = std::make_unique<SettledQueue>(mainQueue_, [&state] { return state.sessionSettling(); });
    if (windows_) return;  // the pill hands sessions over
    handOver_ = std::make_unique<TranslationSessionHandOver>(
        mainQueue_, s.translation,
        TranslationSessionHandOver::Source{state.translationTrigger, state.translationConfig,
                                           [&state](TranslationSessionPtr session, TranslationSessionConfiguration config) {
                                               state.onTranslationSessionReady(std::move(session), std::move(config));
                                           }});
}

LinuxApplication::~LinuxApplication() {
    // Whatever hands work to the services goes first: the hand-over and the
    // session, then the executor, which finishes the blocks already queued
    // (they call the services), then the services, and the queue last since
    // every one of them posts to it. A speech model still loading is given
    // up first, so that nothing below waits for it.
    services_->speechEngine.close();
    settled_.reset();
    handOver_.reset();
    delegate_.reset();
    background_.reset();
    services_.reset();
    ownQueue_.reset();
}

void LinuxApplication::applicationDidFinishLaunching() {
    delegate_->applicationDidFinishLaunching();
    // No pill in this run: sessions follow the configuration from here on.
    if (!windows_) handOver_->start();
}

TranslationServices& LinuxApplication::translationServices() { return services_->translation; }

void LinuxApplication::whenSessionSettled(std::function<void()> then) { settled_->whenSettled(std::move(then)); }

void LinuxApplication::drainSpeechQueue() { services_->speechEngine.decodeQueue().drain(); }

void LinuxApplication::applicationWillTerminate() { delegate_->applicationWillTerminate(); }

bool LinuxApplication::toggleListening() {
    if (!sessionShown()) return false;
    delegate_->toggleListening();
    return true;
}

// The hotkey's manager exists once the caption panel shows, never during onboarding.
bool LinuxApplication::sessionShown() const { return delegate_->hotkeyManager() != nullptr; }

}  // namespace ovara
