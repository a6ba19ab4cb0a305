#pragma once

#include <optional>
#include <string>
#include <utility>

#include "runtime/Guarded.h"
#include "platform/Localizer.h"
#include "runtime/MainQueue.h"
#include "runtime/Task.h"
#include "platform/TranslationServices.h"

namespace ovara {

// A translator of one text at a time.
class Translator {
public:
    virtual ~Translator() = default;
    // Resumes on the main queue with the text; throws ErrorException (or
    // TranslationErrorException) on failure and TaskCancelled when the
    // calling task is cancelled.
    virtual Task<std::string> translate(std::string text, std::string from, std::string to) = 0;
};

// Holds the platform session handed over by the view layer and translates
// with it. The languages of a request are those of the held session.
class TranslationProvider final : public Translator {
public:
    TranslationProvider(MainQueue& queue, TranslationServices& services, const Localizer& localizer)
        : queue_(queue), services_(services), localizer_(localizer) {}

    // Main thread. Replaces both the session and its configuration.
    void setSession(TranslationSessionPtr session, TranslationSessionConfiguration configuration);

    TranslationSessionPtr session() const;
    std::optional<TranslationSessionConfiguration> sessionConfig() const;

    Task<std::string> translate(std::string text, std::string from, std::string to) override;

    // Warm-up: asks the platform about the pair and drops the answer.
    void prepareTranslation(const std::string& from, const std::string& to);

private:
    struct Held {
        TranslationSessionPtr session;
        std::optional<TranslationSessionConfiguration> configuration;
    };

    MainQueue& queue_;
    TranslationServices& services_;
    const Localizer& localizer_;
    // Written on the main thread, read by translations; one lock for both.
    Guarded<Held> held_;
};

}  // namespace ovara
