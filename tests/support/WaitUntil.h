#pragma once

// Any thread, off any event loop. A bounded wait for what a real process or
// service does, which no clock of the test's drives: looks again every
// `every` until `limit` has passed, and once more at the end.

#include <chrono>
#include <functional>
#include <thread>

namespace ovara::testing {

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace ovara::testing
