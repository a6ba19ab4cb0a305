#pragma once

// Any thread, before or without the application: plain POSIX, no Qt.
// A later start's side of the one-instance socket.
#include <functional>
#include <optional>
#include <string>

#include "linux/instance/RequestProtocol.h"
#include "runtime/Time.h"

namespace ovara::instance {

// How a later start waits: on the steady clock with poll() and short sleeps,
// unless a test runs it on a clock of its own. Members left empty take those.
struct Waiting {
    // How long the running Ovara may say nothing at all.
    Duration silence = kSilenceLimit;
    std::function<TimePoint()> now = nullptr;
    // Waits until `fd` has one of `events` or `until` (on now()) has passed;
    // whether it has.
    std::function<bool(int fd, short events, TimePoint until)> ready = nullptr;
    // Between tries to connect.
    std::function<void()> pause = nullptr;
};

// What became of a request, for the later start to tell its user.
struct RequestOutcome {
    // The request took effect, and a start of listening it made did not fail:
    // the program ends with status 0.
    bool succeeded = false;
    // What to tell the user: why nothing was done, why the start it made
    // failed, or that Ovara stopped answering after it took the request on.
    std::optional<std::string> message;
};

// Hands `request` to the Ovara listening at `socketPath` and waits for its
// answer for as long as that Ovara keeps saying it is at it. While the socket
// is not there yet or not listening (the running Ovara took the lock a
// moment ago) it tries again. After `waiting.silence` with nothing heard it
// gives up: it shuts the connection, so that a request not yet taken on is
// never carried out, then reads what had come before that, so that one
// taken on just before is known to have taken effect.
RequestOutcome sendRequest(const std::string& socketPath, const Request& request, const Waiting& waiting = {});

}  // namespace ovara::instance
