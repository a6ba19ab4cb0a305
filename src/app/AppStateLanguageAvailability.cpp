/*
 * Keeps the chosen language pair runnable by tracking which languages have speech recognition and
 * which have translation installed, and rewriting the pair when its source or target drops out.
 * Speech support comes from the speech-analyzer service on a background executor, or on older
 * systems from a loop over per-locale recognizers. Installed languages come from two status
 * queries per non-English language, gathered across threads into one continuation. Each refresh
 * ends by checking the saved pair against the result, stopping listening and falling back to
 * English where needed. A generation counter lets only the newest installed-languages refresh
 * apply, and speech downloads that failed this session stay excluded from every later speech
 * refresh.
 */
#include <algorithm>
#include <memory>

#include "app/AppState.h"
#include "runtime/Background.h"
#include "runtime/Continuation.h"
#include "runtime/Log.h"
#include "values/LocaleIdentifier.h"

namespace ovara {

namespace {

std::string pairName(const LanguagePair& pair) {
    // Joins the raw codes of both sides with an arrow; used only in log lines.
    return std::string(language::rawValue(pair.from)) + "\u2192" + std::string(language::rawValue(pair.to));
}

// What keeps a pair from running: a language without its translation, or a
// source without speech recognition.
std::string whyUnusable(const LanguagePair& pair, const std::set<SupportedLanguage>& installed,
                        const std::set<SupportedLanguage>& speechSupported) {
    std::string why;
    auto add = [&](SupportedLanguage l, const char* problem) {
        why += (why.empty() ? "" : "; ") + std::string(language::displayName(l)) + " " + problem;
    };
    // The source gets at most one reason, and missing speech is blamed only once its translation
    // is present; reasons are joined with "; ", so a source and a different target that both lack
    // translations yield two clauses.
    if (!installed.contains(pair.from)) add(pair.from, "has no translation installed");
    else if (!speechSupported.contains(pair.from)) add(pair.from, "has no speech recognition");
    // A target equal to the source is skipped, so one language is not reported twice.
    if (!installed.contains(pair.to) && pair.to != pair.from) add(pair.to, "has no translation installed");
    return why;
}

// The saved pair is about to be rewritten on disk: say from what, to what and why.
void logRepair(const LanguagePair& from, const LanguagePair& to, const std::string& why) {
    log::warning(log::Category::app, "language pair " + pairName(from) + " cannot be used (" + why + "); changed to " +
                                         pairName(to) + " and saved");
}

}  // namespace

namespace {

// Every pairing of a language with English is asked about at once; the
// answers arrive on any thread and are gathered here.
struct InstalledGather {
    std::mutex mutex;
    // English is the pivot every other language is asked against, so it counts as installed
    // without a query.
    std::set<SupportedLanguage> installed{SupportedLanguage::english};
    std::set<SupportedLanguage> unavailable;
    int outstanding = 0;
    std::function<void(std::set<SupportedLanguage>, std::set<SupportedLanguage>)> resume;

    void answer(SupportedLanguage language, bool isInstalled, bool reachable) {
        std::function<void(std::set<SupportedLanguage>, std::set<SupportedLanguage>)> done;
        std::set<SupportedLanguage> result;
        std::set<SupportedLanguage> unreachable;
        {
            std::lock_guard lock(mutex);
            if (isInstalled) installed.insert(language);
            if (!reachable) unavailable.insert(language);
            // Earlier answers only record and return; the answer that brings the count to zero
            // takes the resume function and copies of both sets.
            if (--outstanding > 0) return;
            done = std::move(resume);
            result = installed;
            unreachable = unavailable;
        }
        // Resumed outside the lock, so the continuation never runs while the mutex is held.
        if (done) done(std::move(result), std::move(unreachable));
    }
};

}  // namespace

void AppState::preload() {
    OVARA_ASSERT_MAIN_THREAD();
    // Started before the installed-languages refresh, which reads speechSupportedLanguages when
    // judging the source.
    refreshSpeechSupportedLanguages();

    const SupportedLanguage source = languagePair.peek().from;
    const std::string locale(language::speechLocaleIdentifier(source));
    SpeechModelPreloading* analyzer = audioRouter ? audioRouter->speechAnalyzer() : nullptr;
    // The speech model is preloaded only on analyzer systems and when the audio router supplies an
    // analyzer; false means no speech-support refresh after the download.
    if (systemInfo_.isAtLeast(kAnalyzerSystemVersion) && analyzer) {
        prepareSpeechModel(*analyzer, source, false);
    }

    const LanguagePair pair = languagePair.peek();
    // Asks the translation provider to prepare the current pair before the installed check runs.
    translationProvider.prepareTranslation(std::string(language::rawValue(pair.from)),
                                           std::string(language::rawValue(pair.to)));
    refreshInstalledLanguages();
}

void AppState::prepareSpeechModel(SpeechModelPreloading& analyzer, SupportedLanguage source,
                                  bool refreshAfterDownload, std::function<void()> afterEnd) {
    MainQueue& queue = queue_;
    // A reported install failure is posted to the main queue and handled there only while the
    // lifetime token has not expired.
    analyzer.onInstallFailure.set([this, &queue, weak = lifetime_.token(), source](const std::string&) {
        queue.post([this, weak, source] {
            if (!weak.expired()) handleSpeechInstallFailure(source);
        });
    });
    analyzer.preload(std::string(language::speechLocaleIdentifier(source)),
                     lifetime_.weakly([this, source] { preparingSpeechModel = source; }),
                     lifetime_.weakly([this, source, refreshAfterDownload, afterEnd = std::move(afterEnd)] {
                         // The end clears the mark only while it still names this source, so an
                         // older preparation that ends late cannot clear a newer one's mark.
                         if (preparingSpeechModel.peek() == source) preparingSpeechModel = std::nullopt;
                         // Only callers passing refreshAfterDownload re-read speech support to
                         // pick up the new model; preload passes false.
                         if (refreshAfterDownload) refreshSpeechSupportedLanguages();
                         if (afterEnd) afterEnd();
                     }));
}

void AppState::refreshSpeechSupportedLanguages() {
    OVARA_ASSERT_MAIN_THREAD();
    // On analyzer systems the list comes from a tracked asynchronous task; older systems check one
    // recognizer per language right here.
    if (systemInfo_.isAtLeast(kAnalyzerSystemVersion)) {
        track(speechSupportedRefresh().start(queue_));
        return;
    }
    // English always counts as supported, whatever its recognizer reports.
    std::set<SupportedLanguage> supported{SupportedLanguage::english};
    for (auto l : language::allCases()) {
        auto recognizer = speechRecognition_.recognizer(std::string(language::speechLocaleIdentifier(l)));
        if (recognizer && recognizer->isAvailable()) supported.insert(l);
    }
    applySpeechSupportedLanguages(std::move(supported));
}

Task<void> AppState::speechSupportedRefresh() {
    if (co_await isTaskCancelled()) co_return;  // this object and its services may be gone already
    SpeechAnalysisServices& services = speechAnalysis_;
    // services is bound as a reference to the member, so the background lambda does not capture
    // this.
    auto fetch = inBackground(queue_, background_, [&services] { return fetchSpeechAnalyzerSupportedLanguages(services); });
    auto supported = co_await fetch;
    applySpeechSupportedLanguages(std::move(supported));
}

std::set<SupportedLanguage> AppState::fetchSpeechAnalyzerSupportedLanguages(SpeechAnalysisServices& services) {
    std::set<std::string> codes;
    // Supported locales are reduced to language codes, and each language's speech locale is
    // reduced the same way, falling back to its raw value when no code can be read; a language
    // matches any supported locale sharing that code.
    for (const auto& locale : services.supportedLocales()) codes.insert(locale_id::languageCodeOrIdentifier(locale));
    std::set<SupportedLanguage> supported{SupportedLanguage::english};
    for (auto l : language::allCases()) {
        auto code = locale_id::languageCode(language::speechLocaleIdentifier(l))
                        .value_or(std::string(language::rawValue(l)));
        if (codes.contains(code)) supported.insert(l);
    }
    return supported;
}

void AppState::applySpeechSupportedLanguages(std::set<SupportedLanguage> supported) {
    // Languages whose speech download failed this session are removed from every list, so a later
    // refresh cannot bring them back.
    for (auto failed : sessionFailedSpeechLocales.peek()) supported.erase(failed);
    speechSupportedLanguages = supported;
    const LanguagePair pair = languagePair.peek();
    // Only the source needs speech recognition; a supported source leaves the pair as it is.
    if (supported.contains(pair.from)) return;
    if (isListening.peek()) stopListening();
    const LanguagePair repaired{SupportedLanguage::english, pair.to};
    // Logged only when the pair changes, e.g. French→German becomes English→German; an English
    // source that itself dropped out gives the same pair, which is still assigned below.
    if (repaired != pair) {
        logRepair(pair, repaired, std::string(language::displayName(pair.from)) + " has no speech recognition");
    }
    languagePair = repaired;
    updateTranslationConfig();
}

TaskHandle AppState::refreshInstalledLanguages() {
    OVARA_ASSERT_MAIN_THREAD();
    std::int64_t generation = 0;
    // Each refresh takes the next generation number; an older task still running then sees a
    // different value at its generation check and drops its result.
    refreshGeneration.modify([&](std::int64_t& g) { generation = ++g; });
    auto handle = installedLanguagesRefresh(generation).start(queue_);
    track(handle);
    return handle;
}

Task<AppState::LanguageReach> AppState::fetchInstalledLanguages() {
    TranslationServices& services = translationServices_;
    auto gathered = withContinuation<LanguageReach>(queue_, [&services](std::function<void(LanguageReach)> resume) {
        auto gather = std::make_shared<InstalledGather>();
        std::vector<SupportedLanguage> others;
        for (auto l : language::allCases()) {
            if (l != SupportedLanguage::english) others.push_back(l);
        }
        // Each non-English language answers exactly once, after both of its status queries report.
        gather->outstanding = static_cast<int>(others.size());
        gather->resume = [resume = std::move(resume)](std::set<SupportedLanguage> installed,
                                                      std::set<SupportedLanguage> unavailable) {
            resume(LanguageReach{std::move(installed), std::move(unavailable)});
        };
        const std::string english(language::rawValue(SupportedLanguage::english));
        for (auto l : others) {
            const std::string code(language::rawValue(l));
            // Either direction installed is enough, and either one that a
            // pack could bring makes the language reachable; both are asked at once.
            struct Pending {
                std::mutex mutex;
                // One answer is expected per direction.
                int left = 2;
                bool installed = false;
                bool reachable = false;
            };
            auto pending = std::make_shared<Pending>();
            auto onStatus = [gather, pending, l](LanguageAvailabilityStatus status) {
                bool finished = false;
                {
                    std::lock_guard lock(pending->mutex);
                    pending->installed = pending->installed || status == LanguageAvailabilityStatus::installed;
                    // Installed if either direction is installed, reachable unless both are
                    // unsupported; one installed and one unsupported direction counts as both
                    // installed and reachable.
                    pending->reachable = pending->reachable || status != LanguageAvailabilityStatus::unsupported;
                    finished = --pending->left == 0;
                }
                // The second answer hands the language's combined result to the gather.
                if (finished) gather->answer(l, pending->installed, pending->reachable);
            };
            services.languageStatus(code, english, std::nullopt, onStatus);
            services.languageStatus(english, code, std::nullopt, onStatus);
        }
    });
    co_return co_await gathered;
}

Task<void> AppState::installedLanguagesRefresh(std::int64_t generation) {
    if (co_await isTaskCancelled()) co_return;  // this object and its services may be gone already
    auto fetch = fetchInstalledLanguages();
    LanguageReach reach = co_await fetch;
    std::set<SupportedLanguage> installed = std::move(reach.installed);
    const TimePoint now = queue_.now();
    const auto ttl = seconds(confirmedTTL);

    auto languages = confirmedLanguages.peek();
    // Confirmed languages drop out once the system reports them installed or their confirmation is
    // confirmedTTL seconds old; confirmed pairs drop out by age only.
    std::erase_if(languages, [&](const auto& entry) {
        return installed.contains(entry.first) || now - entry.second >= ttl;
    });
    confirmedLanguages = languages;
    auto pairs = confirmedPairs.peek();
    std::erase_if(pairs, [&](const auto& entry) { return now - entry.second >= ttl; });
    confirmedPairs = pairs;
    // Confirmations still in force count as installed, covering a download the system does not
    // report yet.
    for (const auto& entry : languages) installed.insert(entry.first);

    // A newer refresh has started: the pruned confirmation maps above are kept, but this result
    // goes no further.
    if (refreshGeneration.peek() != generation) co_return;
    for (auto l : installed) reach.unavailable.erase(l);  // a confirmed download counts as installed
    unavailableLanguages = reach.unavailable;

    const LanguagePair pair = languagePair.peek();
    // The source needs a translation and speech recognition; the target needs only a translation.
    const bool sourceUsable = installed.contains(pair.from) && speechSupportedLanguages.peek().contains(pair.from);
    if (sourceUsable && installed.contains(pair.to)) {
        installedLanguages = installed;
        updateTranslationConfig();
        co_return;
    }

    if (isListening.peek()) stopListening();
    LanguagePair repaired = pair;
    if (!sourceUsable) repaired.from = SupportedLanguage::english;
    // A missing target moves to the first installed language in set order that differs from the
    // source, or to English when none does; with only English installed and an English source, the
    // pair becomes English→English.
    if (!installed.contains(repaired.to)) {
        repaired.to = SupportedLanguage::english;
        for (auto l : installed) {  // table order
            if (l != repaired.from) {
                repaired.to = l;
                break;
            }
        }
    }
    if (repaired != pair) logRepair(pair, repaired, whyUnusable(pair, installed, speechSupportedLanguages.peek()));
    languagePair = repaired;  // saved, even when a repair lands on the same pair
    installedLanguages = installed;
}

void AppState::handleSpeechInstallFailure(SupportedLanguage failed) {
    OVARA_ASSERT_MAIN_THREAD();
    // Recorded for the rest of the session, so applySpeechSupportedLanguages keeps excluding this
    // language.
    sessionFailedSpeechLocales.modify([&](std::set<SupportedLanguage>& s) { s.insert(failed); });
    speechSupportedLanguages.modify([&](std::set<SupportedLanguage>& s) { s.erase(failed); });
    // The preparing mark is cleared whichever language it names.
    if (preparingSpeechModel.peek()) preparingSpeechModel = std::nullopt;
    if (languagePair.peek().from != failed) return;
    if (isListening.peek()) stopListening();
    // Only the source changes; the target is kept.
    languagePair = LanguagePair{SupportedLanguage::english, languagePair.peek().to};
    updateTranslationConfig();
    errorMessage = localizer_.format("Couldn't download the speech model for %@. Falling back to English.",
                                     std::string(language::displayName(failed)));
}

}  // namespace ovara
