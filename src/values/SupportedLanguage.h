#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovara {

// The 19 languages Ovara recognises and translates, in menu order.
enum class SupportedLanguage {
    arabic,
    chineseSimplified,
    dutch,
    english,
    french,
    german,
    hindi,
    indonesian,
    italian,
    japanese,
    korean,
    polish,
    portuguese,
    russian,
    spanish,
    thai,
    turkish,
    ukrainian,
    vietnamese,
};

namespace language {

inline constexpr std::size_t kCount = 19;
const std::array<SupportedLanguage, kCount>& allCases();

// The language code used wherever a language is stored, compared or sent.
std::string_view rawValue(SupportedLanguage language);
inline std::string_view id(SupportedLanguage language) { return rawValue(language); }
std::string_view speechLocaleIdentifier(SupportedLanguage language);
std::string_view shortName(SupportedLanguage language);
std::string_view displayName(SupportedLanguage language);

// Exact, case-sensitive match of a language code.
std::optional<SupportedLanguage> fromRawValue(std::string_view code);

}  // namespace language

}  // namespace ovara

template <>
struct std::hash<ovara::SupportedLanguage> {
    std::size_t operator()(ovara::SupportedLanguage l) const noexcept {
        return std::hash<std::string_view>{}(ovara::language::rawValue(l));
    }
};
