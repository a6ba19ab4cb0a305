#pragma once

#include <string>
#include <string_view>

namespace ovara::apertium {

// Turns caption text into one request of Apertium's stream format: the
// format's special characters escaped, NUL, control characters and broken
// UTF-8 removed (a line break or tab becomes a space) so nothing can end the
// request early, and the request closed with "\n\0".
std::string encodeRequest(std::string_view text);

// Turns one answer (without its NUL) back into plain text: escapes undone,
// the marks of unknown or untranslated words ('*', '#', '@' before a word)
// dropped, surrounding white space trimmed.
std::string decodeAnswer(std::string_view answer);

}  // namespace ovara::apertium
