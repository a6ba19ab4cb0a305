#pragma once

#include <chrono>
#include <cstdint>

namespace ovara {

// Monotonic time of the main queue's clock. Every delay, hold and throttle is
// measured on it, so tests can run the app on a virtual clock.
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;

// A moment long before any the app measures, with room for subtraction.
inline constexpr TimePoint kDistantPast{std::chrono::hours(-24 * 365 * 100)};

constexpr Duration seconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

constexpr double toSeconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace ovara
