/*
 * Turns version text into a SystemVersion and lets a stored preference choose the version the
 * Linux app reports, falling back to the baseline when the key is missing or its text does not
 * parse.
 */
#include "platform/SystemInfo.h"

#include <charconv>

namespace ovara {

std::optional<SystemVersion> SystemVersion::parse(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (count < 3) {
        auto [next, ec] = std::from_chars(p, end, parts[count]);
        // Rejects an empty part, as in "26." or ".4", and a negative part such as "-1".
        if (ec != std::errc{} || parts[count] < 0) return std::nullopt;
        ++count;
        p = next;
        if (p == end) return SystemVersion{parts[0], parts[1]};
        if (*p != '.') return std::nullopt;
        ++p;
    }
    return std::nullopt;
}

FixedSystemInfo FixedSystemInfo::fromPreferences(const PreferencesStore& preferences) {
    if (auto text = preferences.stringValue(kSystemVersionKey)) {
        if (auto version = SystemVersion::parse(*text)) return FixedSystemInfo(*version);
    }
    return FixedSystemInfo();
}

}  // namespace ovara
