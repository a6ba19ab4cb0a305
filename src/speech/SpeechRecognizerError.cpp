/*
 * Maps each SpeechRecognizerError to its English text and builds an Error from the domain, the
 * numeric code and the localized text. It also provides a shared English localizer.
 */
#include "speech/SpeechRecognizerError.h"

namespace ovara {

std::string_view englishDescription(SpeechRecognizerError error) {
    switch (error) {
        case SpeechRecognizerError::recognizerUnavailable:
            return "Speech recognizer is not available for this locale.";
        case SpeechRecognizerError::notAuthorized:
            return "Speech recognition is not authorized.";
    }
    // A value outside the enum falls back to the unavailable text.
    return "Speech recognizer is not available for this locale.";
}

Error makeError(SpeechRecognizerError error, const Localizer& localizer) {
    return Error{std::string(kSpeechRecognizerErrorDomain), static_cast<int>(error),
                 localizer.text(englishDescription(error))};
}

const Localizer& englishLocalizer() {
    // Built once, on the first call, and shared afterwards.
    static const EnglishLocalizer instance;
    return instance;
}

}  // namespace ovara
