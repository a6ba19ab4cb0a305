// Main thread. Text rules of transcript intake and the translation queue, on
// ICU's grapheme break rules, character properties and normalisation.
#include "app/AppStateText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "runtime/Log.h"
#include "values/Utf8.h"

namespace ovara::transcript_text {

namespace {

// The platform's whitespace-and-newline set: space, line and paragraph
// separators, U+0009...U+000D and U+0085.
bool isTrimmable(const utf8::CodePoint& p) {
    if (!p.valid) return false;  // broken bytes are content: nothing is dropped
    const char32_t c = p.value;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// ICU's data is built into the library, so these fail only with a broken
// installation; the rules then fall back to plainer ones and say so once.
void reportIcuFailure(std::atomic<bool>& said, const char* what, UErrorCode status) {
    log::warnOnce(said, log::Category::app,
                  std::string("ICU ") + what + " unavailable (" + u_errorName(status) + "); using a simpler rule");
}

std::size_t codePointCount(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && count < limit; ++count) i += utf8::decode(text, i).length;
    return count;
}

}  // namespace

std::string trimmed(std::string_view text) {
    std::size_t begin = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::CodePoint p = utf8::decode(text, i);
        if (!isTrimmable(p)) {
            begin = std::min(begin, i);
            end = i + p.length;
        }
        i += p.length;
    }
    if (begin >= end) return {};
    return std::string(text.substr(begin, end - begin));
}

std::size_t graphemeCount(std::string_view text, std::size_t limit) {
    if (text.empty() || limit == 0) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // Broken bytes read as U+FFFD, one per maximal ill-formed piece, like utf8::decode.
    icu::LocalUTextPointer utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
    icu::LocalUBreakIteratorPointer clusters(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_SUCCESS(status)) ubrk_setUText(clusters.getAlias(), utext.getAlias(), &status);
    if (U_FAILURE(status)) {
        static std::atomic<bool> said{false};
        reportIcuFailure(said, "grapheme break rules", status);
        return codePointCount(text, limit);
    }
    std::size_t count = 0;
    ubrk_first(clusters.getAlias());
    while (count < limit && ubrk_next(clusters.getAlias()) != UBRK_DONE) ++count;
    return count;
}

bool isPunctuationOnly(std::string_view text) {
    // The set is ASCII, and no byte of a longer UTF-8 sequence is ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::string_view(".!?,;: ").find(c) != std::string_view::npos; });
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
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
        auto decomposed = [&](std::string_view s) {
            return nfd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size()))),
                                  status);
        };
        const icu::UnicodeString left = decomposed(a), right = decomposed(b);
        if (U_SUCCESS(status)) return left == right;
    }
    static std::atomic<bool> said{false};
    reportIcuFailure(said, "normalisation", status);
    return false;  // the bytes differ
}

}  // namespace ovara::transcript_text
