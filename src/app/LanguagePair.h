#pragma once

#include "values/SupportedLanguage.h"
#include "platform/PreferencesStore.h"

namespace ovara {

inline constexpr const char* kLanguageFromKey = "languageFrom";
inline constexpr const char* kLanguageToKey = "languageTo";

// The chosen source and target language; the only language choice saved
// between runs. Nothing keeps the two apart.
struct LanguagePair {
    SupportedLanguage from = SupportedLanguage::english;
    SupportedLanguage to = SupportedLanguage::portuguese;

    friend bool operator==(const LanguagePair&, const LanguagePair&) = default;

    // Writes "languageFrom", then "languageTo".
    void save(PreferencesStore& preferences) const;
    // Each key read on its own: a missing or unknown code gives English
    // (source) or Portuguese (target). Writes nothing.
    static LanguagePair savedOrDefault(const PreferencesStore& preferences);
};

}  // namespace ovara
