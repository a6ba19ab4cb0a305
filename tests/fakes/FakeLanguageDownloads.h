/*
 * Fakes for language-pack downloads and the download panel's window. Each download waits in
 * requests until the test calls succeed or fail, which call its stored completion with no error or
 * with a fixed error. The surface records presents, fades, the done flag and visibility, and
 * close() acts as the user shutting the window.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/LanguageDownloadPanel.h"
#include "platform/LanguagePackDownloads.h"

namespace ovara::fakes {

// Downloads that wait for the test to end them.
class FakeLanguagePackDownloads final : public LanguagePackDownloads {
public:
    struct Request {
        TranslationSessionConfiguration configuration;
        // Kept as given; the fake never reads it, so a test can check whether a stop was
        // requested.
        std::stop_token stop;
        std::function<void(std::optional<Error>)> completion;
    };

    void download(const TranslationSessionConfiguration& configuration, std::stop_token stop,
                  std::function<void(std::optional<Error>)> completion) override {
        requests.push_back({configuration, std::move(stop), std::move(completion)});
    }
    // Ends request `index` (the latest when omitted).
    void succeed(std::optional<std::size_t> index = std::nullopt) { end(std::nullopt, index); }
    void fail(std::optional<std::size_t> index = std::nullopt) {
        // Every failure carries the same domain, code and message.
        end(Error{"FakeDownloads", 1, "no network"}, index);
    }

    std::vector<Request> requests;

private:
    void end(std::optional<Error> error, std::optional<std::size_t> index);
};

// The panel's window as the test sees it.
class FakeLanguageDownloadSurface final : public LanguageDownloadSurface {
public:
    void present() override {
        ++presentCount;
        visible = true;
        // Presenting resets opacity to full, so a present after fadeOut shows the window fully
        // again; fadeOut lowers opacity but leaves visible true.
        opacity = 1.0;
    }
    void setDone(bool isDone) override { done = isDone; }
    void setLanguageName(const std::string& name) override { languageName = name; }
    void fadeOut() override {
        ++fadeCount;
        opacity = 0.01;
    }
    void hide() override { visible = false; }
    void setCloseHandler(std::function<void()> handler) override { closeHandler = std::move(handler); }

    // The user closes the window.
    void close() {
        // visible is cleared before the handler runs, so the handler already sees the window
        // hidden.
        visible = false;
        if (closeHandler) closeHandler();
    }

    int presentCount = 0;
    int fadeCount = 0;
    bool visible = false;
    bool done = false;
    double opacity = 1.0;
    std::string languageName;
    std::function<void()> closeHandler;
};

}  // namespace ovara::fakes
