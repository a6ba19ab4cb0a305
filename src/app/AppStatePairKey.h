#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string_view>

#include "values/SupportedLanguage.h"

namespace ovara {

// A directed pair: English to German and German to English differ.
struct AppStatePairKey {
    SupportedLanguage from = SupportedLanguage::english;
    SupportedLanguage to = SupportedLanguage::english;

    friend bool operator==(const AppStatePairKey&, const AppStatePairKey&) = default;
    friend auto operator<=>(const AppStatePairKey&, const AppStatePairKey&) = default;
};

}  // namespace ovara

// Hashes the language code of `from`, then that of `to`.
template <>
struct std::hash<ovara::AppStatePairKey> {
    std::size_t operator()(const ovara::AppStatePairKey& key) const noexcept {
        std::hash<std::string_view> h;
        std::size_t seed = h(ovara::language::rawValue(key.from));
        return seed ^ (h(ovara::language::rawValue(key.to)) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};
