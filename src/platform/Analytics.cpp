/*
 * Reads the analytics settings from the preferences store: a missing identifier becomes an empty
 * string, and a missing or empty endpoint counts as unset.
 */
#include "platform/Analytics.h"

#include "platform/PreferencesStore.h"

namespace ovara {

namespace analytics_settings {

AnalyticsConfiguration configuration(const PreferencesStore& preferences) {
    return {preferences.stringValue(kAppIdentifierKey).value_or("")};
}

std::optional<std::string> endpoint(const PreferencesStore& preferences) {
    auto url = preferences.stringValue(kEndpointKey);
    if (!url || url->empty()) return std::nullopt;
    return url;
}

}  // namespace analytics_settings

}  // namespace ovara
