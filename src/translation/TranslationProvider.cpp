/*
 * Translates with whatever session is held when a call starts. setSession stores the session and
 * its configuration together under one guard, and the accessors copy them out. translate awaits
 * the platform request and turns an Error outcome into an ErrorException. The from and to
 * arguments are not used.
 */
#include "translation/TranslationProvider.h"

#include "translation/TranslationAwaiter.h"
#include "translation/TranslationError.h"

namespace ovara {

void TranslationProvider::setSession(TranslationSessionPtr session, TranslationSessionConfiguration configuration) {
    held_.set(Held{std::move(session), std::move(configuration)});
}

TranslationSessionPtr TranslationProvider::session() const {
    return held_.with([](const Held& h) { return h.session; });
}

std::optional<TranslationSessionConfiguration> TranslationProvider::sessionConfig() const {
    return held_.with([](const Held& h) { return h.configuration; });
}

Task<std::string> TranslationProvider::translate(std::string text, std::string /*from*/, std::string /*to*/) {
    // The held session decides the languages, also right after a pair change.
    TranslationSessionPtr current = session();
    // With no session held, the call fails before any platform request is made.
    if (!current) throw TranslationErrorException(TranslationError::sessionUnavailable, localizer_);
    // A named awaiter: GCC 12 mishandles non-trivial temporaries in co_await.
    auto request = translateOn(queue_, std::move(current), std::move(text));
    TranslationOutcome outcome = co_await request;
    // The outcome holds either an Error or the text, so the get below only ever sees the string.
    if (auto* error = std::get_if<Error>(&outcome)) throw ErrorException(*error);
    co_return std::get<std::string>(std::move(outcome));
}

void TranslationProvider::prepareTranslation(const std::string& from, const std::string& to) {
    services_.languageStatus(from, to, std::nullopt, [](LanguageAvailabilityStatus) {});
}

}  // namespace ovara
