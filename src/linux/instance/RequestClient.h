#pragma once

// Any thread, before or without the application: plain POSIX, no Qt.
// A later start's side of the one-instance socket.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "linux/instance/RequestProtocol.h"

namespace ovara::instance {

// Hands `request` to the Ovara listening at `socketPath` and waits until
// `wait` has passed for its answer: nothing when it was carried out, else what
// to tell the user. While the socket is not there yet or not listening (the
// running Ovara took the lock a moment ago) it tries again after `pause`,
// which by default sleeps a few milliseconds. A request that got no answer in
// time is not carried out later: the connection it came on is closed.
std::optional<std::string> sendRequest(const std::string& socketPath, const std::string& request,
                                       std::chrono::milliseconds wait,
                                       const std::function<void()>& pause = nullptr);

}  // namespace ovara::instance
