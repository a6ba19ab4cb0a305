/*
 * Implements AppState's set-up, tear-down and a few small members. The constructor keeps the
 * environment's references, then loads the language pair, the fast-translation flag and the hotkey
 * from preferences before any change handler exists, so start-up writes nothing back. Only after
 * that does it attach the handlers that save on every later assignment. The destructor cancels
 * every task and pending work item it still holds, so none of them wakes up and touches a
 * destroyed object.
 */
#include "app/AppState.h"

#include <algorithm>
#include <utility>

namespace ovara {

namespace {

// Seeds speechSupportedLanguages with every language case, so every language counts as supported
// until that field is assigned again.
std::set<SupportedLanguage> allLanguages() {
    const auto& all = language::allCases();
    return {all.begin(), all.end()};
}

}  // namespace

AppState::AppState(AppStateEnvironment environment)
    : speechSupportedLanguages(allLanguages()),
      translationProvider(environment.queue, environment.translationServices, environment.localizer),
      audioRouter(std::move(environment.audioRouter)),
      queue_(environment.queue),
      preferences_(environment.preferences),
      localizer_(environment.localizer),
      translationServices_(environment.translationServices),
      systemInfo_(environment.systemInfo),
      permissions_(environment.permissions),
      analytics_(environment.analytics),
      speechRecognition_(environment.speechRecognition),
      speechAnalysis_(environment.speechAnalysis),
      background_(environment.background),
      downloadPanel_(environment.downloadPanel) {
    // Initial values go in without running the change handlers: nothing is
    // written at start.
    languagePair.set(LanguagePair::savedOrDefault(preferences_));
    // A missing key, or a value of another kind, reads as true.
    useFastTranslation.set(preferences_.boolValue(kUseFastTranslationKey).value_or(true));
    loadSavedHotkey();

    languagePair.setHandler([this] { languagePair.peek().save(preferences_); });
    // `was` starts as the loaded value; std::exchange passes the old value and keeps the new one.
    // Example: loaded true, then assigned false, so fastTranslationAssigned(true) runs and `was`
    // becomes false.
    useFastTranslation.setHandler([this, was = useFastTranslation.peek()]() mutable {
        preferences_.setBool(kUseFastTranslationKey, useFastTranslation.peek());
        updateTranslationConfig();
        fastTranslationAssigned(std::exchange(was, useFastTranslation.peek()));
    });
}

AppState::~AppState() {
    // Tasks still suspended must not touch this object when they wake.
    translationTask.peek().cancel();
    for (auto& task : tasks_) task.cancel();
    for (const auto& item : {lockedPendingTask.peek(), languageRestartTask.peek(), sourceSwitchRetryTask.peek(),
                             pairInstallDebounce.peek()}) {
        if (item) item->cancel();
    }
}

std::optional<SupportedLanguage> AppState::preparingDisplayLanguage() const {
    // A speech model being prepared is shown before a translation language being prepared.
    if (auto speech = preparingSpeechModel.get()) return speech;
    return preparingTranslationLanguage.get();
}

bool AppState::freshTranslationInstallActive() const {
    // Both fields are read so either one's change re-evaluates observers.
    bool pairInstall = pairInstallInFlight.get().has_value();
    bool download = downloadingLanguage.get().has_value();
    return pairInstall || download;
}

void AppState::onTranslationSessionReady(TranslationSessionPtr session, TranslationSessionConfiguration config) {
    OVARA_ASSERT_MAIN_THREAD();
    translationProvider.setSession(std::move(session), std::move(config));
}

void AppState::track(TaskHandle handle) {
    // Finished handles are dropped on each insert, so tasks_ grows only with tasks that are still
    // running.
    std::erase_if(tasks_, [](const TaskHandle& t) { return t.isFinished(); });
    tasks_.push_back(std::move(handle));
}

}  // namespace ovara
