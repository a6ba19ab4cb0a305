#pragma once

#include <string>

#include "platform/Analytics.h"

// Any thread.
namespace ovara::net {

// The JSON body of one event: {"app":..., "event":..., "parameters":{...}},
// UTF-8 throughout. Bytes that are not UTF-8 arrive as U+FFFD, so the body is
// always valid JSON.
std::string analyticsPayloadJson(const std::string& appIdentifier, const std::string& name,
                                 const AnalyticsParameters& parameters);

}  // namespace ovara::net
