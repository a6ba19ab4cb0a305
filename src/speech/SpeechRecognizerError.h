#pragma once

#include <string_view>

#include "runtime/Error.h"
#include "platform/Localizer.h"

namespace ovara {

enum class SpeechRecognizerError {
    recognizerUnavailable = 0,
    notAuthorized = 1,  // declared for completeness; nothing raises it
};

inline constexpr std::string_view kSpeechRecognizerErrorDomain = "SpeechRecognizerError";

// The English text, which is also the localization key.
std::string_view englishDescription(SpeechRecognizerError error);
Error makeError(SpeechRecognizerError error, const Localizer& localizer);

// The localizer used when a back end is given none.
const Localizer& englishLocalizer();

}  // namespace ovara
