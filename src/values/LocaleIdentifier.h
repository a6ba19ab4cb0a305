#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovara::locale_id {

// The language code of a BCP 47 or POSIX locale identifier ("en" for
// "en-US", "en_GB" or "en"), lower-cased; nothing when it does not start
// with a 2-3 letter language subtag.
std::optional<std::string> languageCode(std::string_view identifier);

// The language code, or the whole identifier when it has none.
std::string languageCodeOrIdentifier(std::string_view identifier);

}  // namespace ovara::locale_id
