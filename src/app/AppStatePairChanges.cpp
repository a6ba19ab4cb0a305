// Main thread: what a change of the language pair in the settings sets off.
#include "app/AppState.h"

namespace ovara {

void AppState::onLanguagePairChanged() {
    OVARA_ASSERT_MAIN_THREAD();
    const LanguagePair pair = languagePair.peek();
    if (!speechSupportedLanguages.peek().contains(pair.from)) {
        // Silently back to English; nothing else until the next change.
        languagePair = LanguagePair{SupportedLanguage::english, pair.to};
        return;
    }
    updateTranslationConfig();
    triggerPairInstallIfNeeded(pair.from, pair.to);

    const bool wasListening = isListening.peek();
    SpeechModelPreloading* analyzer = audioRouter ? audioRouter->speechAnalyzer() : nullptr;
    if (systemInfo_.isAtLeast(kAnalyzerSystemVersion) && analyzer) {
        // Requested before the session stops. A model that had to be
        // downloaded restarts the session when its download has ended.
        prepareSpeechModel(*analyzer, pair.from, false, lifetime_.weakly([this, wasListening] {
                               if (wasListening && !isListening.peek() && pillState.peek() == PillState::collapsed) {
                                   startListening();
                               }
                           }));
    }
    if (!wasListening) return;

    stopListening();
    if (auto pending = languageRestartTask.peek()) pending->cancel();
    // Held back while a speech model downloads: its end restarts instead.
    auto restart = makeWorkItem(lifetime_.weakly([this] {
        if (pillState.peek() == PillState::collapsed && !preparingSpeechModel.peek()) startListening();
        languageRestartTask = nullptr;
    }));
    languageRestartTask = restart;
    queue_.postAfter(seconds(kLanguageRestartSeconds), restart);
}

}  // namespace ovara
