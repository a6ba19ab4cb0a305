/*
 * Declares extern Unicode tables, each array paired with its count constant: decompositions into
 * one or two code points, combining classes over code-point ranges, and grapheme-extend ranges
 * given by first and last code point.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovara::unicode_tables {

// Sorted by code point. `second` is 0 for a single-code-point decomposition.
struct Decomposition {
    char32_t codePoint;
    char32_t first;
    char32_t second;
};
struct CombiningClassRange {
    char32_t first;
    char32_t last;
    std::uint8_t combiningClass;
};
struct CodePointRange {
    char32_t first;
    char32_t last;
};

extern const Decomposition kDecompositions[];
extern const std::size_t kDecompositionCount;
extern const CombiningClassRange kCombiningClasses[];
extern const std::size_t kCombiningClassCount;
extern const CodePointRange kGraphemeExtend[];
extern const std::size_t kGraphemeExtendCount;

}  // namespace ovara::unicode_tables
