#pragma once

// Any thread (pure functions). The one UTF-8 decoder of the program, built on
// ICU's macros so every layer reads broken bytes the same way.
#include <cstddef>
#include <string_view>

namespace ovara::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct CodePoint {
    char32_t value;      // kReplacement where the bytes are not well formed
    std::size_t length;  // bytes taken, at least 1 inside the text
    bool valid;
};

// The code point at byte `offset` (< text.size()). Ill-formed input yields
// one replacement per maximal ill-formed piece (the Unicode practice), so a
// truncated sequence counts once and nothing is skipped silently.
CodePoint decode(std::string_view text, std::size_t offset);

}  // namespace ovara::utf8
