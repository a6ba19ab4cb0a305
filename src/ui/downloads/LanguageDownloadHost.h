#pragma once

// Main thread. The download panel's window as the composition root holds it:
// made on first use, so runs without a widget application (headless
// sessions, benchmarks) download without one.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/DesktopWindows.h"
#include "platform/LanguageDownloadPanel.h"
#include "runtime/MainQueue.h"

namespace ovara::ui {

class FrameDriver;
class LanguageDownloadView;

class LanguageDownloadHost final : public LanguageDownloadSurface {
public:
    // `hasCompositor` says whether window opacity shows; `desktop`, when
    // there is one, hears which window functions the panel offers.
    LanguageDownloadHost(MainQueue& queue, std::function<bool()> hasCompositor, DesktopWindows* desktop = nullptr);
    ~LanguageDownloadHost() override;
    LanguageDownloadHost(const LanguageDownloadHost&) = delete;
    LanguageDownloadHost& operator=(const LanguageDownloadHost&) = delete;

    void present() override;
    void setDone(bool done) override;
    void setLanguageName(const std::string& name) override;
    void fadeOut() override;
    void hide() override;
    void setCloseHandler(std::function<void()> handler) override;

private:
    // The window, or null without a widget application.
    LanguageDownloadView* view();

    MainQueue& queue_;
    std::function<bool()> hasCompositor_;
    DesktopWindows* desktop_;
    std::function<void()> closeHandler_;
    std::unique_ptr<FrameDriver> frames_;
    std::unique_ptr<LanguageDownloadView> view_;
    std::atomic<bool> saidHeadless_{false};
};

}  // namespace ovara::ui
