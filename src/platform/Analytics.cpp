#include "platform/Analytics.h"

#include <cstdio>

#include "platform/PreferencesStore.h"
#include "platform/WebAddress.h"

namespace ovara {

namespace analytics_settings {

AnalyticsConfiguration configuration(const PreferencesStore& preferences) {
    return {preferences.stringValue(kAppIdentifierKey).value_or("")};
}

std::optional<std::string> endpoint(const PreferencesStore& preferences) {
    auto url = preferences.stringValue(kEndpointKey);
    if (!url) return std::nullopt;
    if (!isWebAddress(*url)) return std::nullopt;
    return url;
}

}  // namespace analytics_settings

std::string jsonStringLiteral(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += static_cast<char>(c);  // UTF-8 passes through unchanged
                }
        }
    }
    out += '"';
    return out;
}

std::string analyticsPayloadJson(const std::string& appIdentifier, const std::string& name,
                                 const AnalyticsParameters& parameters) {
    std::string json = "{\"app\":" + jsonStringLiteral(appIdentifier) + ",\"event\":" + jsonStringLiteral(name) +
                       ",\"parameters\":{";
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (!first) json += ',';
        first = false;
        json += jsonStringLiteral(key) + ':' + jsonStringLiteral(value);
    }
    json += "}}";
    return json;
}

}  // namespace ovara
