#pragma once

// Test thread. Reads the display number that `Xvfb -displayfd <fd>` writes
// once it is ready to take clients.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace ovara::testing {

// ":N" once the server has written its number and a newline, or empty when
// nothing complete came within `limit`.
inline std::string readDisplayName(int fd, std::chrono::seconds limit = std::chrono::seconds(15)) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return ":" + number;
        number += c;
    }
    return {};
}

}  // namespace ovara::testing
