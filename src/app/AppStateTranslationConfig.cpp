/*
 * Recomputes the translation session configuration for the current language pair. Each call bumps
 * configGeneration and starts an asynchronous availability check. Only the newest call's answer is
 * applied, so a slower answer for an earlier pair is dropped.
 */
#include "app/AppState.h"

#include "runtime/Continuation.h"

namespace ovara {

void AppState::updateTranslationConfig() {
    OVARA_ASSERT_MAIN_THREAD();
    LanguagePair pair = languagePair.peek();
    std::int64_t generation = 0;
    configGeneration.modify([&](std::int64_t& g) { generation = ++g; });
    track(configurationUpdate(pair, generation).start(queue_));
}

Task<void> AppState::configurationUpdate(LanguagePair pair, std::int64_t generation) {
    if (co_await isTaskCancelled()) co_return;  // this object may be gone already
    std::string source(language::rawValue(pair.from));
    std::string target(language::rawValue(pair.to));
    TranslationServices& services = translationServices_;
    // A named awaiter: GCC 12 mishandles non-trivial temporaries in co_await.
    auto answer = withContinuation<LanguageAvailabilityStatus>(
        queue_, [&services, source, target](std::function<void(LanguageAvailabilityStatus)> resume) {
            services.languageStatus(source, target, std::nullopt, std::move(resume));
        });
    auto status = co_await answer;
    // A later updateTranslationConfig raised the generation while this one waited, so this answer
    // is stale.
    if (configGeneration.peek() != generation) co_return;

    // Confirmations count whatever their age; English never blocks a pair.
    const auto& languages = confirmedLanguages.peek();
    auto unconfirmed = [&](SupportedLanguage l) {
        return l != SupportedLanguage::english && !languages.contains(l);
    };
    // Unavailable only if the service does not report the pair installed, the directed pair was
    // never confirmed, and one side is an unconfirmed non-English language. For example, English
    // to an unconfirmed German with the pair not installed is unavailable.
    bool unavailable = status != LanguageAvailabilityStatus::installed &&
                       !confirmedPairs.peek().contains(PairKey{pair.from, pair.to}) &&
                       (unconfirmed(pair.from) || unconfirmed(pair.to));
    if (unavailable) {
        translationAvailable = false;
        co_return;
    }
    translationAvailable = true;

    TranslationSessionConfiguration config{source, target, std::nullopt};
    // On older systems the configuration keeps no preferred strategy.
    if (systemInfo_.isAtLeast(kLowLatencySystemVersion)) {
        bool lowLatency = useFastTranslation.peek() && lowLatencyConfirmedPairs.peek().contains(PairKey{pair.from, pair.to});
        config.preferredStrategy = lowLatency ? TranslationStrategy::lowLatency : TranslationStrategy::highFidelity;
    }
    // An unchanged configuration leaves translationTrigger alone, so it advances only on a real
    // change.
    if (translationConfig.peek() == config) co_return;
    translationConfig = config;
    translationTrigger.modify([](std::int64_t& t) { ++t; });
}

}  // namespace ovara
