/*
 * Stores the language pair in preferences as raw language codes and reads it back. Each key falls
 * back on its own when its stored code is missing or unrecognised.
 */
#include "app/LanguagePair.h"

#include <string>

#include "runtime/Log.h"

namespace ovara {

void LanguagePair::save(PreferencesStore& preferences) const {
    preferences.setString(kLanguageFromKey, std::string(language::rawValue(from)));
    preferences.setString(kLanguageToKey, std::string(language::rawValue(to)));
}

LanguagePair LanguagePair::savedOrDefault(const PreferencesStore& preferences) {
    auto read = [&](const char* key, SupportedLanguage fallback) {
        if (auto code = preferences.stringValue(key)) {
            // A recognised code is used as is. An unknown one is logged with its key and the
            // fallback chosen, while a missing key falls back without a log line.
            if (auto l = language::fromRawValue(*code)) return *l;
            log::warning(log::Category::app, "preference " + log::quoted(key) + " names an unknown language " +
                                                 log::quoted(*code) + "; using " + std::string(language::rawValue(fallback)));
        }
        return fallback;
    };
    return {read(kLanguageFromKey, SupportedLanguage::english), read(kLanguageToKey, SupportedLanguage::portuguese)};
}

}  // namespace ovara
