#pragma once

// Any thread, before or without the application: plain POSIX, no Qt objects.
// A later start's side of the one-instance socket.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "linux/instance/RequestServer.h"

namespace ovara::instance {

// How long a later start waits for the running Ovara's answer: longer than
// the server lets a connection idle, so that connections held open ahead of
// this one delay it but do not make it fail.
inline constexpr std::chrono::milliseconds kAnswerWait{10000};
static_assert(kAnswerWait >= 2 * kIdleLimit, "a later start must outwait the idle connections ahead of it");

// Hands `request` to the Ovara listening at `socketPath` and waits until
// `wait` has passed for its answer: nothing when it was carried out, else what
// to tell the user. While the socket is not there yet or not listening (the
// running Ovara took the lock a moment ago) it tries again after `pause`,
// which by default sleeps a few milliseconds.
std::optional<std::string> sendRequest(const std::string& socketPath, const std::string& request,
                                       std::chrono::milliseconds wait,
                                       const std::function<void()>& pause = nullptr);

}  // namespace ovara::instance
