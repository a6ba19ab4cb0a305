/*
 * Maps each TranslationError case to its English text, passes that text to the localizer as the
 * key, and wraps the result in an Error with the translation error domain.
 */
#include "translation/TranslationError.h"

namespace ovara::translation_error {

const char* englishDescription(TranslationError error) {
    switch (error) {
        case TranslationError::sessionUnavailable:
            return "Translation session could not be created. Check that the language pair is downloaded.";
        case TranslationError::unsupportedOS:
            return "On-device translation needs Apertium (the apertium package) with a language pair installed.";
    }
    return "";
}

std::string errorDescription(TranslationError error, const Localizer& localizer) {
    return localizer.text(englishDescription(error));
}

Error toError(TranslationError error, const Localizer& localizer) {
    // The code is the enum's underlying value, here 0 for sessionUnavailable and 1 for
    // unsupportedOS.
    return Error{kTranslationErrorDomain, static_cast<int>(error), errorDescription(error, localizer)};
}

}  // namespace ovara::translation_error
