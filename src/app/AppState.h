#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AppStateField.h"
#include "app/AppStatePairKey.h"
#include "values/AudioSource.h"
#include "app/LanguagePair.h"
#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"
#include "values/SupportedLanguage.h"
#include "audio/AudioRouting.h"
#include "platform/Analytics.h"
#include "runtime/Executor.h"
#include "runtime/Lifetime.h"
#include "platform/LanguageDownloadPanel.h"
#include "platform/Localizer.h"
#include "runtime/MainQueue.h"
#include "runtime/Observable.h"
#include "platform/Permissions.h"
#include "platform/PreferencesStore.h"
#include "platform/SpeechAnalysisServices.h"
#include "platform/SpeechServices.h"
#include "platform/SystemInfo.h"
#include "runtime/Task.h"
#include "runtime/Time.h"
#include "platform/TranslationServices.h"
#include "runtime/WorkItem.h"
#include "translation/TranslationProvider.h"

namespace ovara {

inline constexpr const char* kUseFastTranslationKey = "useFastTranslation";
inline constexpr const char* kHotkeyKeyCodeKey = "hotkeyKeyCode";
inline constexpr const char* kHotkeyModifiersKey = "hotkeyModifiers";
inline constexpr const char* kHotkeyDisplayStringKey = "hotkeyDisplayString";
// Assigned from a named constant: GCC 12 misreads a temporary empty string.
inline const std::string kEmptyText;

// What AppState is built on. The references must outlive it.
struct AppStateEnvironment {
    MainQueue& queue;
    PreferencesStore& preferences;
    const Localizer& localizer;
    TranslationServices& translationServices;
    const SystemInfo& systemInfo;
    std::unique_ptr<AudioRouting> audioRouter;
    Permissions& permissions;
    Analytics& analytics;
    SpeechRecognitionServices& speechRecognition;
    SpeechAnalysisServices& speechAnalysis;
    Executor& background;
    // The language-download panel; without one every download is dismissed.
    LanguageDownloadPanel* downloadPanel = nullptr;
};

// The one observable object holding the state of a run. Main thread only.
// Public fields are what views and the composition root bind to and what
// the operations' callers see; the operations' own bookkeeping is private.
class AppState {
public:
    using PairKey = AppStatePairKey;
    using Action = std::function<void()>;
    // Registers the global hotkey; false when the system refused the combination.
    using HotkeyChangedAction = std::function<bool(ShortcutKey, ModifierFlags)>;

    // Cleared from named constants: GCC 12 misreads temporaries here.
    static inline const std::optional<std::string> kNoText;
    static inline const std::optional<PairKey> kNoPair;
    static inline const std::optional<SupportedLanguage> kNoLanguage;

    explicit AppState(AppStateEnvironment environment);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // --- Stored fields, in declaration order ---
    Observable<bool> isListening{false};
    Observable<std::string> currentTranscript;
    Observable<std::string> currentTranslation;
    Observable<bool> currentTranslationIsFinal{false};
    Observable<bool> currentTranscriptIsFinal{false};
    Observable<AudioSource> audioSource{AudioSource::both};
    HandledObservable<LanguagePair> languagePair;                           // saved on every assignment
    Observable<PillState> pillState{PillState::collapsed};
    Observable<double> audioAmplitude{0.0};
    Observable<std::optional<std::string>> errorMessage;
    Observable<bool> showTranscription{false};
    Observable<bool> useServerRecognition{false};
    Observable<std::set<SupportedLanguage>> installedLanguages;
    // Languages no pack of this platform can bring, in either direction with
    // English: the views offer no download for them. Empty until the first
    // installed-language refresh has finished.
    Observable<std::set<SupportedLanguage>> unavailableLanguages;
    Observable<std::set<SupportedLanguage>> speechSupportedLanguages;
    HandledObservable<bool> useFastTranslation;                             // saved on every assignment
    Observable<std::optional<SupportedLanguage>> downloadingLanguage;
    Observable<std::optional<SupportedLanguage>> preparingSpeechModel;
    Observable<std::optional<SupportedLanguage>> preparingTranslationLanguage;
    Observable<Action, NotifyEveryWrite> openSettingsAction;
    Observable<Action, NotifyEveryWrite> checkForUpdatesAction;
    Observable<ShortcutKey> hotkeyKey{ShortcutKey::t};
    Observable<ModifierFlags> hotkeyModifiers{ModifierFlags::option()};
    Observable<std::string> hotkeyDisplayString{"Alt+T"};
    Observable<HotkeyChangedAction, NotifyEveryWrite> onHotkeyChanged;
    TranslationProvider translationProvider;
    Observable<std::optional<TranslationSessionConfiguration>, NotifyEveryWrite> translationConfig;
    Observable<std::int64_t> translationTrigger{0};
    const std::unique_ptr<AudioRouting> audioRouter;
    Observable<bool> translationAvailable{true};

    // --- Derived members ---
    std::int64_t currentTranslationSegmentID() const { return translationSegmentID.get(); }
    std::optional<SupportedLanguage> preparingDisplayLanguage() const;
    bool freshTranslationInstallActive() const;
    bool usesSpeechAnalyzer() const { return audioRouter && audioRouter->usesSpeechAnalyzer(); }

    // --- Operations ---
    // Start-up warm-up: speech languages, the source's speech model, the
    // translation pair, installed languages. Returns at once.
    void preload();
    // Recomputes the installed translation languages; repairs a pair that can
    // no longer be used. The returned task ends when the refresh has.
    TaskHandle refreshInstalledLanguages();
    void refreshSpeechSupportedLanguages();
    // The speech model of `language` could not be installed.
    void handleSpeechInstallFailure(SupportedLanguage language);

    // Starts a session (asking for permissions first when needed).
    void startListening();
    // Whether a start is under way: begun, and neither listening nor failed yet.
    bool startingToListen() const { return isStarting.peek(); }
    // Calls `onChange` whenever that changes, until the subscription goes.
    [[nodiscard]] Subscription observeStarting(std::function<void()> onChange) {
        return isStarting.observe(std::move(onChange));
    }
    // Whether the session is still on its way somewhere: a start under way,
    // or a restart after a change of the audio source or the language pair
    // (or the source change's retry) still to come. Read inside
    // withObservationTracking(), its changes are observed.
    bool sessionSettling() const {
        return isStarting.get() || languageRestartTask.get() != nullptr || sourceSwitchRetryTask.get() != nullptr;
    }
    void requestPermissions();
    // Restarts a running session with the new audio source.
    void onAudioSourceChanged();
    // Stores a source the user chose and, when it differs, restarts as above.
    void chooseAudioSource(AudioSource source);
    static const std::vector<std::string>& recognitionHintWords();

    // Ends the session and resets everything that belongs to one.
    void stopListening();
    // Recomputes availability and the session configuration for the pair.
    void updateTranslationConfig();
    // Hands a platform session over to the provider.
    void onTranslationSessionReady(TranslationSessionPtr session, TranslationSessionConfiguration config);

    // Downloads `language` paired with English through the download panel,
    // unless it is installed or any install is running (not queued then).
    void triggerLanguageDownload(SupportedLanguage language);
    // After the pickers changed the pair: checks the source, reconfigures,
    // installs the pair's pack, prepares the speech model, restarts a session.
    void onLanguagePairChanged();
    // A recorded hotkey: registers it through onHotkeyChanged first, and only
    // when the system took it stores and saves it; false (nothing changed)
    // when another application holds the combination.
    bool changeHotkey(ShortcutKey key, ModifierFlags modifiers, const std::string& displayString);

    // The recognizer's interim and final text.
    void handleInterimTranscript(const std::string& text);
    void handleFinalTranscript(const std::string& text);
    // The same handlers holding this object weakly, for the recognizer.
    std::function<void(const std::string&)> interimTranscriptHandler();
    std::function<void(const std::string&)> finalTranscriptHandler();

    // The queue's entry.
    void translateSegment(const std::string& text, bool isFinal);

    // Constants of the queue.
    static constexpr double kFinalHoldSeconds = 1.2;
    static constexpr double kReleaseMarginSeconds = 0.05;
    static constexpr double kInterimThrottleSeconds = 2.0;
    static constexpr std::size_t kInterimThrottleWordGrowth = 3;
    static constexpr double kSessionWaitPauseSeconds = 0.05;
    static constexpr int kSessionWaitMaxPauses = 10;
    static constexpr std::int64_t kFailuresThatSwitchOff = 8;
    static constexpr double kStopToStartGapSeconds = 0.5;
    static constexpr double kSourceSwitchRestartSeconds = 1.0;
    static constexpr double kPairInstallDebounceSeconds = 0.6;
    static constexpr double kLanguageRestartSeconds = 0.5;

private:
    struct Attempt;

    Task<void> startSequence(TaskHandle refresh);
    void performStart();
    void failStart(const std::string& description);
    void handleSessionError(const Error& error);
    void startListeningWithSourceSwitchRetry();
    void prepareSpeechModel(SpeechModelPreloading& analyzer, SupportedLanguage source, bool refreshAfterDownload,
                            std::function<void()> afterEnd = {});
    Task<void> speechSupportedRefresh();
    void applySpeechSupportedLanguages(std::set<SupportedLanguage> supported);
    static std::set<SupportedLanguage> fetchSpeechAnalyzerSupportedLanguages(SpeechAnalysisServices& services);
    struct LanguageReach {
        std::set<SupportedLanguage> installed;
        std::set<SupportedLanguage> unavailable;
    };
    Task<LanguageReach> fetchInstalledLanguages();
    Task<void> installedLanguagesRefresh(std::int64_t generation);

    void scheduleLockedPendingRelease();
    void runTranslate(const std::string& text, bool isFinal, std::int64_t gen);
    Task<void> translation(std::string text, bool isFinal, std::int64_t gen, std::string from, std::string to);
    Task<Attempt> attemptTranslation(const std::string& text, const std::string& from, const std::string& to);
    Task<bool> waitForSession(std::string from, std::string to);
    void showTranslation(const std::string& translated, bool isFinal, std::int64_t gen);
    void recordFailure(const std::string& source, bool isFinal, std::int64_t gen);
    Task<void> configurationUpdate(LanguagePair pair, std::int64_t generation);
    // Keeps a detached task so the destructor can cancel it.
    void track(TaskHandle handle);

    // Language pack installs.
    bool anyInstallMarked() const;
    bool isCurrentPair(SupportedLanguage from, SupportedLanguage to) const;
    bool lowLatencyCheckWillAct() const;
    Task<LanguageAvailabilityStatus> queryStatus(SupportedLanguage from, SupportedLanguage to,
                                                 std::optional<TranslationStrategy> strategy);
    void showDownloadPanel(const TranslationSessionConfiguration& configuration, std::function<void()> onComplete,
                           std::function<void()> onDismiss);
    void triggerPairInstallIfNeeded(SupportedLanguage from, SupportedLanguage to);
    void runQueuedPairInstallIfAny();
    void runPairInstall(SupportedLanguage from, SupportedLanguage to);
    Task<void> pairInstall(SupportedLanguage from, SupportedLanguage to);
    void pairInstallSucceeded(SupportedLanguage from, SupportedLanguage to);
    void languageDownloadSucceeded(SupportedLanguage language);
    void triggerLowLatencyInstallIfNeeded(SupportedLanguage from, SupportedLanguage to);
    Task<void> lowLatencyCheck(SupportedLanguage from, SupportedLanguage to);
    // The rest of useFastTranslation's change handler; `was` is the value before.
    void fastTranslationAssigned(bool was);
    // The hotkey saved by an earlier run, when it reads back whole.
    void loadSavedHotkey();

    // The translation queue's bookkeeping: segment and staleness numbers, the
    // hold after a final, the interim throttle, the running and waiting request.
    struct PendingTranslation {
        std::string text;
        bool isFinal = false;
        std::int64_t gen = 0;
    };
    static inline const std::optional<PendingTranslation> kNoPendingTranslation;
    Observable<std::int64_t> translationSegmentID{0};  // observed through currentTranslationSegmentID()
    Observable<TimePoint> finalLockUntil{kDistantPast};
    Observable<std::optional<std::string>> lockedPendingText;
    Observable<WorkItemPtr, NotifyEveryWrite> lockedPendingTask;
    Observable<TaskHandle> translationTask;  // compares identity
    Observable<std::int64_t> translationGeneration{0};
    Observable<std::string> lastVolatileSubmitted;
    Observable<TimePoint> lastVolatileSubmittedAt{kDistantPast};
    Observable<bool> translateInFlight{false};
    Observable<std::optional<PendingTranslation>, NotifyEveryWrite> pendingTranslate;
    Observable<std::int64_t> translationErrorStreak{0};

    // Language availability and pack installs: what the download panel
    // confirmed (counted installed for confirmedTTL seconds), the running,
    // waiting and debounced installs, staleness numbers of the refresh and of
    // the configuration update.
    const double confirmedTTL = 300;
    Observable<std::set<SupportedLanguage>> sessionFailedSpeechLocales;
    Observable<std::map<SupportedLanguage, TimePoint>> confirmedLanguages;
    Observable<std::map<PairKey, TimePoint>> confirmedPairs;
    Observable<std::set<PairKey>> lowLatencyConfirmedPairs;
    Observable<std::optional<PairKey>> lowLatencyInstallInFlight;
    Observable<std::int64_t> refreshGeneration{0};
    Observable<std::int64_t> configGeneration{0};
    // Observed through freshTranslationInstallActive().
    Observable<std::optional<PairKey>, NotifyEveryWrite> pairInstallInFlight;
    Observable<std::optional<PairKey>, NotifyEveryWrite> pairInstallQueued;
    Observable<WorkItemPtr, NotifyEveryWrite> pairInstallDebounce;

    // Session control's bookkeeping.
    Observable<bool> isStarting{false};
    Observable<TimePoint> lastStopTime{kDistantPast};
    Observable<WorkItemPtr, NotifyEveryWrite> languageRestartTask;  // cleared once it ran
    // The source change's retry, still to come; cleared once it ran.
    Observable<WorkItemPtr, NotifyEveryWrite> sourceSwitchRetryTask;

    MainQueue& queue_;
    PreferencesStore& preferences_;
    const Localizer& localizer_;
    TranslationServices& translationServices_;
    const SystemInfo& systemInfo_;
    Permissions& permissions_;
    Analytics& analytics_;
    SpeechRecognitionServices& speechRecognition_;
    SpeechAnalysisServices& speechAnalysis_;
    Executor& background_;
    LanguageDownloadPanel* downloadPanel_;
    std::vector<TaskHandle> tasks_;
    Lifetime lifetime_;
};

}  // namespace ovara
