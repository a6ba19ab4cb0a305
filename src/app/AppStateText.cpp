#include "app/AppStateText.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/AppStateUnicodeTables.h"

namespace ovara::transcript_text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing it; malformed bytes read as U+FFFD.
char32_t decode(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) {
        ++i;
        return kReplacement;
    }
    char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += length;
    return cp;
}

std::u32string decodeAll(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(decode(s, i));
    return out;
}

bool isTrimmable(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isGraphemeExtend(char32_t c) {
    using unicode_tables::kGraphemeExtend;
    auto end = kGraphemeExtend + unicode_tables::kGraphemeExtendCount;
    auto it = std::upper_bound(kGraphemeExtend, end, c,
                               [](char32_t v, const unicode_tables::CodePointRange& r) { return v < r.first; });
    return it != kGraphemeExtend && c <= (it - 1)->last;
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

enum class Jamo { none, leading, vowel, trailing, lv, lvt };
Jamo jamo(char32_t c) {
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) return Jamo::leading;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return Jamo::vowel;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return Jamo::trailing;
    if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? Jamo::lv : Jamo::lvt;
    return Jamo::none;
}

// Whether a cluster boundary lies between `previous` and `next`.
bool isBoundary(char32_t previous, char32_t next, std::size_t regionalRun) {
    if (previous == '\r' && next == '\n') return false;
    if (previous == '\r' || previous == '\n' || next == '\r' || next == '\n') return true;
    if (isGraphemeExtend(next) || next == 0x200D) return false;
    if (previous == 0x200D) return false;  // joined sequences such as family emoji
    Jamo a = jamo(previous), b = jamo(next);
    if (a == Jamo::leading && b != Jamo::none && b != Jamo::trailing) return false;
    if ((a == Jamo::lv || a == Jamo::vowel) && (b == Jamo::vowel || b == Jamo::trailing)) return false;
    if ((a == Jamo::lvt || a == Jamo::trailing) && b == Jamo::trailing) return false;
    if (isRegionalIndicator(previous) && isRegionalIndicator(next)) return regionalRun % 2 == 0;
    return true;
}

std::uint8_t combiningClass(char32_t c) {
    using unicode_tables::kCombiningClasses;
    auto end = kCombiningClasses + unicode_tables::kCombiningClassCount;
    auto it = std::upper_bound(kCombiningClasses, end, c,
                               [](char32_t v, const unicode_tables::CombiningClassRange& r) { return v < r.first; });
    if (it == kCombiningClasses || c > (it - 1)->last) return 0;
    return (it - 1)->combiningClass;
}

void decomposeInto(char32_t c, std::u32string& out) {
    constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
    if (c >= kSBase && c <= 0xD7A3) {
        char32_t index = c - kSBase;
        out.push_back(kLBase + index / (21 * 28));
        out.push_back(kVBase + (index % (21 * 28)) / 28);
        if (index % 28) out.push_back(kTBase + index % 28);
        return;
    }
    using unicode_tables::kDecompositions;
    auto end = kDecompositions + unicode_tables::kDecompositionCount;
    auto it = std::lower_bound(kDecompositions, end, c,
                               [](const unicode_tables::Decomposition& d, char32_t v) { return d.codePoint < v; });
    if (it == end || it->codePoint != c) {
        out.push_back(c);
        return;
    }
    decomposeInto(it->first, out);
    if (it->second) decomposeInto(it->second, out);
}

std::u32string decomposed(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (char32_t c : decodeAll(s)) decomposeInto(c, out);
    // Canonical ordering: stable sort of each run of non-starters.
    for (std::size_t i = 0; i < out.size();) {
        if (combiningClass(out[i]) == 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < out.size() && combiningClass(out[j]) != 0) ++j;
        std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(j),
                         [](char32_t a, char32_t b) { return combiningClass(a) < combiningClass(b); });
        i = j;
    }
    return out;
}

}  // namespace

std::string trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    // Find the first and last code points outside the set, by byte offsets.
    std::size_t i = 0;
    bool found = false;
    std::size_t lastEnd = 0;
    while (i < text.size()) {
        std::size_t start = i;
        char32_t c = decode(text, i);
        if (!isTrimmable(c)) {
            if (!found) begin = start;
            found = true;
            lastEnd = i;
        }
    }
    if (!found) return {};
    end = lastEnd;
    return std::string(text.substr(begin, end - begin));
}

std::size_t graphemeCount(std::string_view text, std::size_t limit) {
    std::size_t count = 0, regionalRun = 0;
    char32_t previous = 0;
    bool first = true;
    for (std::size_t i = 0; i < text.size() && count < limit;) {
        char32_t c = decode(text, i);
        if (first || isBoundary(previous, c, regionalRun)) ++count;
        regionalRun = isRegionalIndicator(c) ? regionalRun + 1 : 0;
        previous = c;
        first = false;
    }
    return count;
}

bool isPunctuationOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::string_view(".!?,;: ").find(c) != std::string_view::npos; });
}

bool isUsable(std::string_view trimmedText) {
    return graphemeCount(trimmedText, 2) >= 2 && !isPunctuationOnly(trimmedText);
}

std::size_t wordCount(std::string_view text) {
    std::size_t count = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Decompose only from an ASCII character at or before the first
    // difference: it is a starter on a code point boundary, so nothing before
    // it can reorder or combine with what follows, and the bytes before it
    // are the same in both.
    std::size_t mismatch = 0;
    while (mismatch < a.size() && mismatch < b.size() && a[mismatch] == b[mismatch]) ++mismatch;
    auto asciiAt = [](std::string_view s, std::size_t k) {
        return k < s.size() && static_cast<unsigned char>(s[k]) < 0x80;
    };
    std::size_t start = mismatch;
    while (start > 0 && !(asciiAt(a, start) && asciiAt(b, start))) --start;
    return decomposed(a.substr(start)) == decomposed(b.substr(start));
}

}  // namespace ovara::transcript_text
