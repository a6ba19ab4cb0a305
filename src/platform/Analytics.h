#pragma once

#include <map>
#include <optional>
#include <string>

namespace ovara {

class PreferencesStore;

using AnalyticsParameters = std::map<std::string, std::string>;

// What the analytics client is initialised with: the application identifier
// (a UUID string) and nothing else.
struct AnalyticsConfiguration {
    std::string appIdentifier;
};

// The usage-analytics client. send() returns at once; callers never wait for
// an event or look at its outcome.
class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void initialize(const AnalyticsConfiguration& configuration) = 0;
    virtual void send(const std::string& name, const AnalyticsParameters& parameters) = 0;
};

// Where analytics go is the user's or the packager's choice: nothing is built
// in. Both values come from the preferences store; without them nothing is sent.
namespace analytics_settings {
inline constexpr const char* kAppIdentifierKey = "analyticsAppIdentifier";
inline constexpr const char* kEndpointKey = "analyticsEndpoint";

AnalyticsConfiguration configuration(const PreferencesStore& preferences);
// The endpoint URL, when one is set and it is http or https.
std::optional<std::string> endpoint(const PreferencesStore& preferences);
}  // namespace analytics_settings

// The JSON body of one event: {"app":..., "event":..., "parameters":{...}}.
std::string analyticsPayloadJson(const std::string& appIdentifier, const std::string& name,
                                 const AnalyticsParameters& parameters);
// The text as a JSON string literal, quotes included.
std::string jsonStringLiteral(const std::string& text);

}  // namespace ovara
