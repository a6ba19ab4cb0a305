#include "values/Utf8.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace ovara::utf8 {

CodePoint decode(std::string_view text, std::size_t offset) {
    // A sequence is at most four bytes; looking no further keeps the offsets
    // in ICU's 32-bit range for any text size.
    const std::string_view piece = text.substr(offset, U8_MAX_LENGTH);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<std::int32_t>(piece.size()), c);
    const auto taken = static_cast<std::size_t>(i);
    if (c < 0) return {kReplacement, taken, false};
    return {static_cast<char32_t>(c), taken, true};
}

}  // namespace ovara::utf8
