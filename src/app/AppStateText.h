#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovara::transcript_text {

// Strips leading and trailing white space and newlines: Unicode space
// separators, U+2028, U+2029, U+0009...U+000D and U+0085. Inner space stays.
std::string trimmed(std::string_view text);

// User-perceived characters (extended grapheme clusters), counted up to
// `limit` (counting stops there).
std::size_t graphemeCount(std::string_view text, std::size_t limit = SIZE_MAX);

// The exactly seven characters that do not make a text usable: ".!?,;: ".
bool isPunctuationOnly(std::string_view text);

// Trimmed text of at least 2 characters with one outside the punctuation set.
bool isUsable(std::string_view trimmedText);

// Pieces between U+0020 spaces, empty pieces left out.
std::size_t wordCount(std::string_view text);

// Equal under Unicode canonical equivalence (compared in decomposed form).
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace ovara::transcript_text
