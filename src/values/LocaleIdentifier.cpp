/*
 * Extracts the lower-case language subtag from a locale identifier, falling back to the raw
 * identifier.
 */
#include "values/LocaleIdentifier.h"

#include <cctype>

namespace ovara::locale_id {

std::optional<std::string> languageCode(std::string_view identifier) {
    std::string code;
    for (char c : identifier) {
        if (c == '-' || c == '_' || c == '.' || c == '@') break;
        if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
        code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // Any separator ends the subtag, so "en_GB.UTF-8" gives "en"; "C" or empty input is too short
    // and yields nothing.
    if (code.size() < 2 || code.size() > 3) return std::nullopt;
    return code;
}

std::string languageCodeOrIdentifier(std::string_view identifier) {
    return languageCode(identifier).value_or(std::string(identifier));
}

}  // namespace ovara::locale_id
