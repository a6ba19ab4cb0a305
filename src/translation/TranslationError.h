#pragma once

#include <string>

#include "runtime/Error.h"
#include "platform/Localizer.h"

namespace ovara {

enum class TranslationError { sessionUnavailable, unsupportedOS };

inline constexpr const char* kTranslationErrorDomain = "TranslationError";

namespace translation_error {
// The English text, which is also the localisation key.
const char* englishDescription(TranslationError error);
std::string errorDescription(TranslationError error, const Localizer& localizer);
Error toError(TranslationError error, const Localizer& localizer);
}  // namespace translation_error

// Thrown by the provider; keeps the case so the queue can tell a missing
// session from other failures.
class TranslationErrorException : public ErrorException {
public:
    TranslationErrorException(TranslationError error, const Localizer& localizer)
        : ErrorException(translation_error::toError(error, localizer)), case_(error) {}
    TranslationError errorCase() const noexcept { return case_; }

private:
    TranslationError case_;
};

}  // namespace ovara
