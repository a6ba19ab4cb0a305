// Main thread: language pack installs (pair installs, single-language
// downloads, low-latency models) through the download panel.
#include <utility>

#include "app/AppState.h"
#include "runtime/Continuation.h"
#include "runtime/Log.h"

namespace ovara {

namespace {

// A language's raw value as a string, the form the translation services and the download panel
// take.
std::string code(SupportedLanguage language) { return std::string(language::rawValue(language)); }

// The language the overlay names while a pair's model is prepared: the
// target, or the source when only the source is not English.
SupportedLanguage preparingLanguage(SupportedLanguage from, SupportedLanguage to) {
    // English→French names French, French→English names French, English→English names English,
    // German→French names French.
    return to == SupportedLanguage::english && from != SupportedLanguage::english ? from : to;
}

}  // namespace

// While any of the three markers is set, new pair installs are queued, single-language downloads
// are refused and the low-latency check shows no panel.
bool AppState::anyInstallMarked() const {
    return pairInstallInFlight.peek() || downloadingLanguage.peek() || lowLatencyInstallInFlight.peek();
}

bool AppState::isCurrentPair(SupportedLanguage from, SupportedLanguage to) const {
    const LanguagePair& pair = languagePair.peek();
    return pair.from == from && pair.to == to;
}

bool AppState::lowLatencyCheckWillAct() const {
    // Low-latency models are checked only on systems from kLowLatencySystemVersion on and with
    // fast translation switched on.
    return systemInfo_.isAtLeast(kLowLatencySystemVersion) && useFastTranslation.peek();
}

Task<LanguageAvailabilityStatus> AppState::queryStatus(SupportedLanguage from, SupportedLanguage to,
                                                       std::optional<TranslationStrategy> strategy) {
    TranslationServices& services = translationServices_;
    // A named awaiter: GCC 12 mishandles non-trivial temporaries in co_await.
    auto answer = withContinuation<LanguageAvailabilityStatus>(
        queue_, [&services, source = code(from), target = code(to),
                 strategy](std::function<void(LanguageAvailabilityStatus)> resume) {
            // The codes are captured by value; the service's status callback becomes the
            // continuation's resume function.
            services.languageStatus(source, target, strategy, std::move(resume));
        });
    co_return co_await answer;
}

void AppState::showDownloadPanel(const TranslationSessionConfiguration& configuration,
                                 std::function<void()> onComplete, std::function<void()> onDismiss) {
    // Without a panel the dismiss path still runs, posted to the queue rather than called here, so
    // callers clear their markers and run any queued install as after a dismissal; onComplete is
    // dropped.
    if (!downloadPanel_) {
        log::warning(log::Category::translation,
                     "No language-download panel: " + configuration.source + " to " + configuration.target +
                         " is not downloaded");
        queue_.post(std::move(onDismiss));
        return;
    }
    downloadPanel_->show(configuration, std::move(onComplete), std::move(onDismiss));
}

void AppState::triggerPairInstallIfNeeded(SupportedLanguage from, SupportedLanguage to) {
    if (anyInstallMarked()) {
        // Only the latest request is kept; it runs when the current install ends, and only if it
        // is still the current pair.
        pairInstallQueued = PairKey{from, to};
        return;
    }
    // Each new request cancels the pending one, so rapid pair changes start only the last,
    // kPairInstallDebounceSeconds after it.
    if (auto pending = pairInstallDebounce.peek()) pending->cancel();
    auto item = makeWorkItem(lifetime_.weakly([this, from, to] { runPairInstall(from, to); }));
    pairInstallDebounce = item;
    queue_.postAfter(seconds(kPairInstallDebounceSeconds), item);
}

void AppState::runQueuedPairInstallIfAny() {
    const auto queued = pairInstallQueued.peek();
    if (!queued) return;
    // Cleared before triggering, so the trigger can queue a fresh request.
    pairInstallQueued.set(kNoPair);
    if (isCurrentPair(queued->from, queued->to)) triggerPairInstallIfNeeded(queued->from, queued->to);
}

void AppState::runPairInstall(SupportedLanguage from, SupportedLanguage to) {
    // Checked again because the debounce delay may have changed the pair or let another install
    // start.
    if (!isCurrentPair(from, to) || anyInstallMarked()) return;
    track(pairInstall(from, to).start(queue_));
}

Task<void> AppState::pairInstall(SupportedLanguage from, SupportedLanguage to) {
    if (co_await isTaskCancelled()) co_return;  // this object may be gone already
    auto query = queryStatus(from, to, std::nullopt);
    const auto status = co_await query;
    // An installed pair needs no panel and sets no marker.
    if (status == LanguageAvailabilityStatus::installed) co_return;
    // Only the pair marker is checked again: a panel that came up meanwhile is replaced.
    if (!isCurrentPair(from, to) || pairInstallInFlight.peek()) co_return;
    // The marker and preparing language are set before the panel, so requests arriving meanwhile
    // queue behind it.
    pairInstallInFlight = PairKey{from, to};
    preparingTranslationLanguage = preparingLanguage(from, to);
    showDownloadPanel({code(from), code(to), std::nullopt},
                      lifetime_.weakly([this, from, to] { pairInstallSucceeded(from, to); }),
                      lifetime_.weakly([this] {
                          // Dismissal undoes both marks and lets a queued pair install start.
                          pairInstallInFlight.set(kNoPair);
                          preparingTranslationLanguage.set(kNoLanguage);
                          runQueuedPairInstallIfAny();
                      }));
}

void AppState::pairInstallSucceeded(SupportedLanguage from, SupportedLanguage to) {
    const TimePoint now = queue_.now();
    // Timestamped confirmations in both directions let installedLanguagesRefresh count these
    // languages as installed until confirmedTTL passes, even before the system reports them.
    confirmedLanguages.modify([&](auto& confirmed) {
        confirmed[from] = now;
        confirmed[to] = now;
    });
    confirmedPairs.modify([&](auto& confirmed) {
        confirmed[PairKey{from, to}] = now;
        confirmed[PairKey{to, from}] = now;
    });
    installedLanguages.modify([&](auto& installed) {
        installed.insert(from);
        installed.insert(to);
    });
    // The pair marker is cleared before the low-latency check starts, since that check refuses its
    // panel while any install is marked.
    pairInstallInFlight.set(kNoPair);
    // The low-latency check keeps the preparing language until it ends.
    if (lowLatencyCheckWillAct()) {
        triggerLowLatencyInstallIfNeeded(from, to);
    } else {
        preparingTranslationLanguage.set(kNoLanguage);
    }
    runQueuedPairInstallIfAny();
    updateTranslationConfig();
}

void AppState::triggerLanguageDownload(SupportedLanguage language) {
    OVARA_ASSERT_MAIN_THREAD();
    // Refused requests are not queued: the user may press again.
    if (installedLanguages.peek().contains(language) || downloadingLanguage.peek() == language) return;
    if (anyInstallMarked()) return;
    // downloadingLanguage is this download's marker; it blocks other installs until the panel
    // completes or is dismissed.
    downloadingLanguage = language;
    preparingTranslationLanguage = language;
    // English is fetched with Portuguese, the one pack it is not the pivot of.
    const SupportedLanguage target = language == SupportedLanguage::english ? SupportedLanguage::portuguese : language;
    showDownloadPanel({code(SupportedLanguage::english), code(target), std::nullopt},
                      lifetime_.weakly([this, language] { languageDownloadSucceeded(language); }),
                      lifetime_.weakly([this] {
                          downloadingLanguage.set(kNoLanguage);
                          preparingTranslationLanguage.set(kNoLanguage);
                          runQueuedPairInstallIfAny();
                      }));
}

void AppState::languageDownloadSucceeded(SupportedLanguage language) {
    downloadingLanguage.set(kNoLanguage);
    const TimePoint now = queue_.now();
    // Confirms the language and its pairings with English in both directions, the pairs this
    // download covers.
    confirmedLanguages.modify([&](auto& confirmed) { confirmed[language] = now; });
    confirmedPairs.modify([&](auto& confirmed) {
        confirmed[PairKey{SupportedLanguage::english, language}] = now;
        confirmed[PairKey{language, SupportedLanguage::english}] = now;
    });
    installedLanguages.modify([&](auto& installed) { installed.insert(language); });
    if (lowLatencyCheckWillAct()) {
        // Checks the low-latency model of English→language, the pair just downloaded.
        triggerLowLatencyInstallIfNeeded(SupportedLanguage::english, language);
    } else {
        preparingTranslationLanguage.set(kNoLanguage);
    }
    runQueuedPairInstallIfAny();
    updateTranslationConfig();
}

void AppState::triggerLowLatencyInstallIfNeeded(SupportedLanguage from, SupportedLanguage to) {
    if (!lowLatencyCheckWillAct()) return;
    track(lowLatencyCheck(from, to).start(queue_));
}

Task<void> AppState::lowLatencyCheck(SupportedLanguage from, SupportedLanguage to) {
    if (co_await isTaskCancelled()) co_return;  // this object may be gone already
    auto query = queryStatus(from, to, TranslationStrategy::lowLatency);
    const auto status = co_await query;
    // The pair may have changed during the query; the check then ends and releases the preparing
    // language it was keeping.
    if (!isCurrentPair(from, to)) {
        preparingTranslationLanguage.set(kNoLanguage);
        co_return;
    }
    const PairKey forward{from, to};
    const PairKey backward{to, from};
    auto confirm = [this, forward, backward] {
        lowLatencyConfirmedPairs.modify([&](auto& pairs) {
            pairs.insert(forward);
            pairs.insert(backward);
        });
    };
    // Already installed: both directions are confirmed low-latency and the translation config is
    // rebuilt, with no panel.
    if (status == LanguageAvailabilityStatus::installed) {
        confirm();
        preparingTranslationLanguage.set(kNoLanguage);
        updateTranslationConfig();
        co_return;
    }
    // Any status other than supported, or an install marked during the query, ends the check
    // without a panel.
    if (status != LanguageAvailabilityStatus::supported || anyInstallMarked()) {
        preparingTranslationLanguage.set(kNoLanguage);
        co_return;
    }
    // Marks the low-latency install, blocking other installs until the panel completes or is
    // dismissed.
    lowLatencyInstallInFlight = forward;
    preparingTranslationLanguage = preparingLanguage(from, to);
    // Completion confirms both directions before clearing the marker and rebuilding the config;
    // dismissal only clears and runs the queued install.
    showDownloadPanel({code(from), code(to), TranslationStrategy::lowLatency}, lifetime_.weakly([this, confirm] {
                          confirm();
                          lowLatencyInstallInFlight.set(kNoPair);
                          preparingTranslationLanguage.set(kNoLanguage);
                          runQueuedPairInstallIfAny();
                          updateTranslationConfig();
                      }),
                      lifetime_.weakly([this] {
                          lowLatencyInstallInFlight.set(kNoPair);
                          preparingTranslationLanguage.set(kNoLanguage);
                          runQueuedPairInstallIfAny();
                      }));
}

void AppState::fastTranslationAssigned(bool was) {
    // Acts only when useFastTranslation turns from off to on, checking the current pair.
    if (was || !useFastTranslation.peek()) return;
    const LanguagePair pair = languagePair.peek();
    triggerLowLatencyInstallIfNeeded(pair.from, pair.to);
}

}  // namespace ovara
