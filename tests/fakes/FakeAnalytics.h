/*
 * Stands in for the analytics client in tests: initialize keeps each configuration's app
 * identifier and send appends every event with its parameters, in call order and without
 * deduplication, so a test can compare the recorded lists directly.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Analytics.h"

namespace ovara::fakes {

// Records what the application tells the analytics client.
class FakeAnalytics final : public Analytics {
public:
    struct Event {
        std::string name;
        AnalyticsParameters parameters;
        // Defaulted equality compares name and parameters, so whole events can be checked against
        // expected ones.
        friend bool operator==(const Event&, const Event&) = default;
    };

    void initialize(const AnalyticsConfiguration& configuration) override {
        initializations.push_back(configuration.appIdentifier);
    }
    void send(const std::string& name, const AnalyticsParameters& parameters) override {
        events.push_back({name, parameters});
    }

    // Returns copies of the matching events in send order; an unknown name gives an empty vector.
    std::vector<Event> eventsNamed(const std::string& name) const {
        std::vector<Event> found;
        for (const auto& e : events) {
            if (e.name == name) found.push_back(e);
        }
        return found;
    }

    std::vector<std::string> initializations;
    std::vector<Event> events;
};

}  // namespace ovara::fakes
