#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include "platform/TranslationServices.h"
#include "runtime/Error.h"

// Called on the main thread; completions arrive on any thread.
namespace ovara {

// Fetches and installs the language packs a translation configuration needs.
class LanguagePackDownloads {
public:
    virtual ~LanguagePackDownloads() = default;

    // Starts the download and returns at once. The completion runs once with
    // the error, if any. A stop request ends the download early (its programs
    // are stopped, nothing half-installed stays); the completion then reports
    // an error or, when the install had already finished, success.
    virtual void download(const TranslationSessionConfiguration& configuration, std::stop_token stop,
                          std::function<void(std::optional<Error>)> completion) = 0;
};

}  // namespace ovara
