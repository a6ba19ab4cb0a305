#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

#include "platform/LanguageDownloadPanel.h"
#include "platform/LanguagePackDownloads.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"
#include "runtime/WorkItem.h"

// Main thread only; download completions are handed to the main queue.
namespace ovara {

// The language-download panel's behaviour: one request at a time, each
// ending in exactly one of its callbacks; a fade 5 s after the latest show;
// the window hidden 1 s after success and at once after a failure. Every
// show starts its own download, also for a configuration equal to the one
// running, and stops the download it replaces.
class LanguageDownloadWindow final : public LanguageDownloadPanel {
public:
    static constexpr double kFadeDelaySeconds = 5.0;
    static constexpr double kHideAfterSuccessSeconds = 1.0;

    LanguageDownloadWindow(MainQueue& queue, LanguagePackDownloads& downloads, LanguageDownloadSurface& surface);
    ~LanguageDownloadWindow() override;
    LanguageDownloadWindow(const LanguageDownloadWindow&) = delete;
    LanguageDownloadWindow& operator=(const LanguageDownloadWindow&) = delete;

    void show(const TranslationSessionConfiguration& configuration, std::function<void()> onComplete,
              std::function<void()> onDismiss) override;

    bool done() const { return done_; }
    const std::optional<TranslationSessionConfiguration>& configuration() const { return config_; }

private:
    void closeRequested();
    void finished(std::uint64_t request, const std::optional<Error>& error);

    MainQueue& queue_;
    LanguagePackDownloads& downloads_;
    LanguageDownloadSurface& surface_;
    std::optional<TranslationSessionConfiguration> config_;
    bool done_ = false;
    std::function<void()> onComplete_;
    std::function<void()> onDismiss_;
    WorkItemPtr fadeWork_;
    std::uint64_t request_ = 0;
    std::stop_source stop_;
    Lifetime lifetime_;
};

}  // namespace ovara
