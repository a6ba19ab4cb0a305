#include "app/LanguageDownloadWindow.h"

#include "values/SupportedLanguage.h"

#include <utility>

#include "runtime/Log.h"

namespace ovara {

LanguageDownloadWindow::LanguageDownloadWindow(MainQueue& queue, LanguagePackDownloads& downloads,
                                               LanguageDownloadSurface& surface)
    : queue_(queue), downloads_(downloads), surface_(surface) {
    surface_.setCloseHandler(lifetime_.weakly([this] { closeRequested(); }));
}

LanguageDownloadWindow::~LanguageDownloadWindow() {
    surface_.setCloseHandler(nullptr);
    stop_.request_stop();
    if (fadeWork_) fadeWork_->cancel();
}

void LanguageDownloadWindow::show(const TranslationSessionConfiguration& configuration,
                                  std::function<void()> onComplete, std::function<void()> onDismiss) {
    // The request being replaced ends without success, unless it had one.
    if (auto previous = std::exchange(onDismiss_, std::move(onDismiss)); previous && !done_) previous();
    onComplete_ = std::move(onComplete);
    config_ = configuration;
    done_ = false;

    // The replaced download stops; its late answer is ignored by number.
    stop_.request_stop();
    stop_ = std::stop_source();
    const std::uint64_t request = ++request_;
    MainQueue& queue = queue_;
    auto weak = lifetime_.token();
    downloads_.download(configuration, stop_.get_token(),
                        [this, &queue, weak, request](std::optional<Error> error) {
                            queue.post([this, weak, request, error = std::move(error)] {
                                if (!weak.expired()) finished(request, error);
                            });
                        });

    // The language being brought: the target, or the source when that is English.
    const std::string& named = configuration.target == language::rawValue(SupportedLanguage::english)
                                   ? configuration.source
                                   : configuration.target;
    const auto language = language::fromRawValue(named);
    surface_.setLanguageName(language ? std::string(language::displayName(*language)) : std::string());
    surface_.setDone(false);
    surface_.present();
    if (fadeWork_) fadeWork_->cancel();
    fadeWork_ = makeWorkItem(lifetime_.weakly([this] { surface_.fadeOut(); }));
    queue_.postAfter(seconds(kFadeDelaySeconds), fadeWork_);
}

void LanguageDownloadWindow::closeRequested() {
    // Closing hides the panel; the download goes on and may still succeed.
    if (auto dismiss = std::exchange(onDismiss_, nullptr); dismiss && !done_) dismiss();
}

void LanguageDownloadWindow::finished(std::uint64_t request, const std::optional<Error>& error) {
    if (request != request_) return;  // replaced: ends silently
    if (!error) {
        done_ = true;
        surface_.setDone(true);
        if (auto complete = std::exchange(onComplete_, nullptr)) complete();
        // Not cancelled by a later show: a panel shown again within the second goes too.
        queue_.postAfter(seconds(kHideAfterSuccessSeconds), lifetime_.weakly([this] { surface_.hide(); }));
        return;
    }
    log::warning(log::Category::translation, "Language download for " + config_->source + " to " +
                                                 config_->target + " failed: " + error->localizedDescription);
    onComplete_ = nullptr;
    surface_.hide();
    if (auto dismiss = std::exchange(onDismiss_, nullptr)) dismiss();
}

}  // namespace ovara
