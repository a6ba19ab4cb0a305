/*
 * Downloads a speech model when no installed locale shares the requested language. preload() runs
 * runPreload() on the main queue. runPreload() fills in the target format if none is known and
 * lists the installed locales on the background executor. It returns early when the model is
 * already there. Otherwise it announces the download, frees a reservation if the limit is reached,
 * and downloads in the background. A failure is reported through onInstallFailure, and
 * onDownloadEnd is then posted to the main queue.
 */
#include <algorithm>

#include "runtime/Background.h"
#include "runtime/Log.h"
#include "values/LocaleIdentifier.h"
#include "speech/SpeechAnalyzerWrapper.h"

namespace ovara {

namespace {

// The reserved locale to release before a new installation, or nothing.
std::optional<std::string> reservationToRelease(const std::vector<std::string>& reserved, const std::string& code,
                                                std::size_t limit) {
    // Below the limit, nothing needs to be released: with a limit of 5, four reservations are left
    // alone.
    if (reserved.size() < limit) return std::nullopt;
    // Another variant of the same language is already reserved.
    for (const auto& r : reserved)
        if (locale_id::languageCode(r) == code) return std::nullopt;
    // A reservation that is neither English nor the requested language is preferred. For "ja" with
    // en-US, fr-FR, de-DE, es-ES and it-IT reserved, fr-FR is released.
    for (const auto& r : reserved) {
        const auto c = locale_id::languageCodeOrIdentifier(r);
        if (c != "en" && c != code) return r;
    }
    // Otherwise the first reservation is released.
    return reserved.front();
}

}  // namespace

void SpeechAnalyzerWrapper::preload(const std::string& locale, std::function<void()> onDownloadStart,
                                    std::function<void()> onDownloadEnd) {
    runPreload(lifetime_.token(), locale, std::move(onDownloadStart), std::move(onDownloadEnd)).start(queue_);
}

Task<void> SpeechAnalyzerWrapper::runPreload(std::weak_ptr<void> token, std::string locale,
                                             std::function<void()> onDownloadStart,
                                             std::function<void()> onDownloadEnd) {
    // Awaiters are named locals (see analyze()). Once the back end is gone
    // the preload ends, with onDownloadEnd if it had announced a download.
    // The platform services outlive the back end.
    if (token.expired()) co_return;
    // Locals, so the background lambdas capture these objects rather than this.
    SpeechAnalysisServices* services = &services_;
    SpeechAssetInventory* assets = &assets_;
    MainQueue* queue = &queue_;
    auto transcriber = services->makeTranscriber(locale);

    if (!targetFormat_.get()) {
        auto findFormat = inBackground(queue_, background_,
                                       [services, transcriber] { return services->bestAudioFormat(*transcriber); });
        auto format = co_await findFormat;
        if (token.expired()) co_return;
        // Filled only if still empty, so a format that analyze() stored meanwhile is kept.
        targetFormat_.with([&](std::optional<AudioFormat>& target) {
            if (!target) target = format;
        });
    }

    const std::string code = locale_id::languageCodeOrIdentifier(locale);
    auto listInstalled = inBackground(queue_, background_, [services] { return services->installedLocales(); });
    auto installed = co_await listInstalled;
    if (token.expired()) co_return;
    // Any installed variant of the language counts as present: with en-US installed, a request for
    // en-GB returns here without announcing anything.
    if (std::any_of(installed.begin(), installed.end(),
                    [&](const std::string& l) { return locale_id::languageCodeOrIdentifier(l) == code; }))
        co_return;

    // Announced before a reservation is released and before the request is made, so even a failing
    // request is bracketed by start and end.
    if (onDownloadStart) onDownloadStart();

    if (auto release = reservationToRelease(assets->reservedLocales(), code, kReservedLocaleLimit))
        assets->release(*release);

    // Asking for the request is quick; only the download runs in the background.
    std::shared_ptr<AssetInstallationRequest> request;
    bool failed = false;
    try {
        // A request that throws is logged and counts as failed. A null request with no exception
        // downloads nothing and reports no failure.
        request = assets->installationRequest(*transcriber);
    } catch (const std::exception& e) {
        log::warning(log::Category::speech, "no speech model download for " + locale + ": " + e.what());
        failed = true;
    }
    if (request) {
        auto download = inBackground(*queue, background_, [request] {
            try {
                request->downloadAndInstall();
                return false;
            } catch (const std::exception& e) {
                log::warning(log::Category::speech, std::string("speech model download failed: ") + e.what());
                return true;
            }
        });
        // The background block returns true when the download threw.
        failed = co_await download;
    }
    if (failed && !token.expired()) onInstallFailure(locale);
    // Posted even after the back end is gone, because it uses only the queue pointer and the
    // callback.
    if (onDownloadEnd) queue->post(onDownloadEnd);
}

}  // namespace ovara
