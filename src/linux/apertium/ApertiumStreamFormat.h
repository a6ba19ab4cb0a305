#pragma once

// Any thread (pure functions).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovara::apertium {

// Turns caption text into one request of Apertium's stream format, closed
// with "\n\0" and ending in a blank that carries `tag`, so the answer can be
// told apart from any other. No character of the text reaches Apertium's
// analysers with a meaning of its own: the stream format's special
// characters (and '~', which generation eats) travel inside blanks, hex
// coded; NUL, control characters and noncharacters (U+FFFF is NUL inside
// lt-proc) become spaces; broken UTF-8 is dropped.
std::string encodeRequest(std::string_view text, std::uint64_t tag);

// Turns one answer (without its NUL) back into plain text: the hex-coded
// characters restored, escapes undone, the marks of unknown or untranslated
// words ('*', '#', '@' before a word) dropped, runs of spaces made one,
// surrounding white space trimmed. None when the answer does not carry `tag`
// alone: it belongs to another request, and the stream is out of step.
std::optional<std::string> decodeAnswer(std::string_view answer, std::uint64_t tag);

}  // namespace ovara::apertium
