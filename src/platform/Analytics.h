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
// The platform's client decides whether an endpoint is one it may post to.
namespace analytics_settings {
inline constexpr const char* kAppIdentifierKey = "analyticsAppIdentifier";
inline constexpr const char* kEndpointKey = "analyticsEndpoint";

AnalyticsConfiguration configuration(const PreferencesStore& preferences);
// The endpoint URL as set, when one is set.
std::optional<std::string> endpoint(const PreferencesStore& preferences);
}  // namespace analytics_settings

}  // namespace ovara
