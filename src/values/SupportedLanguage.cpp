/*
 * Holds each supported language's stored code, speech-recognition locale, two-letter label and
 * English name in one constant table, indexed directly by the enum value. The accessors read one
 * column of a language's row, allCases lists the languages in table order, and fromRawValue turns
 * a stored code back into a language by scanning the rows.
 */
#include "values/SupportedLanguage.h"

namespace ovara::language {

namespace {

struct Row {
    SupportedLanguage language;
    std::string_view code;
    std::string_view speechLocale;
    std::string_view shortName;
    std::string_view displayName;
};

constexpr std::array<Row, kCount> kTable{{
    {SupportedLanguage::arabic, "ar", "ar-SA", "AR", "Arabic"},
    {SupportedLanguage::chineseSimplified, "zh-Hans", "zh-CN", "ZH", "Chinese (Simplified)"},
    {SupportedLanguage::dutch, "nl", "nl-NL", "NL", "Dutch"},
    {SupportedLanguage::english, "en", "en-US", "EN", "English"},
    {SupportedLanguage::french, "fr", "fr-FR", "FR", "French"},
    {SupportedLanguage::german, "de", "de-DE", "DE", "German"},
    {SupportedLanguage::hindi, "hi", "hi-IN", "HI", "Hindi"},
    {SupportedLanguage::indonesian, "id", "id-ID", "ID", "Indonesian"},
    {SupportedLanguage::italian, "it", "it-IT", "IT", "Italian"},
    {SupportedLanguage::japanese, "ja", "ja-JP", "JA", "Japanese"},
    {SupportedLanguage::korean, "ko", "ko-KR", "KO", "Korean"},
    {SupportedLanguage::polish, "pl", "pl-PL", "PL", "Polish"},
    {SupportedLanguage::portuguese, "pt-BR", "pt-BR", "PT", "Portuguese"},
    {SupportedLanguage::russian, "ru", "ru-RU", "RU", "Russian"},
    {SupportedLanguage::spanish, "es", "es-ES", "ES", "Spanish"},
    {SupportedLanguage::thai, "th", "th-TH", "TH", "Thai"},
    {SupportedLanguage::turkish, "tr", "tr-TR", "TR", "Turkish"},
    {SupportedLanguage::ukrainian, "uk", "uk-UA", "UK", "Ukrainian"},
    {SupportedLanguage::vietnamese, "vi", "vi-VN", "VI", "Vietnamese"},
}};

// Indexing by enum value requires kTable to list languages in exactly the enum's order; a row out
// of place would hand one language another's codes and names.
const Row& row(SupportedLanguage language) { return kTable[static_cast<std::size_t>(language)]; }

}  // namespace

const std::array<SupportedLanguage, kCount>& allCases() {
    static const std::array<SupportedLanguage, kCount> cases = [] {
        std::array<SupportedLanguage, kCount> out{};
        for (std::size_t i = 0; i < kCount; ++i) out[i] = kTable[i].language;
        return out;
    }();
    return cases;
}

// The stored code can differ from the speech locale, e.g. zh-Hans versus zh-CN, so neither should
// stand in for the other.
std::string_view rawValue(SupportedLanguage l) { return row(l).code; }
std::string_view speechLocaleIdentifier(SupportedLanguage l) { return row(l).speechLocale; }
std::string_view shortName(SupportedLanguage l) { return row(l).shortName; }
std::string_view displayName(SupportedLanguage l) { return row(l).displayName; }

// Matches only the stored code column: "pt" or "en-US" return nothing, while "pt-BR" finds
// Portuguese.
std::optional<SupportedLanguage> fromRawValue(std::string_view code) {
    for (const auto& r : kTable) {
        if (r.code == code) return r.language;
    }
    return std::nullopt;
}

}  // namespace ovara::language
