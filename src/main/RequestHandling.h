#pragma once

// Main thread. What the running Ovara does with later starts' requests, as
// the one-instance socket's server hands them over.
#include <functional>
#include <optional>
#include <string>

#include "linux/instance/RequestServer.h"
#include "values/AudioSource.h"

namespace ovara {

// What the running Ovara does for a later start's requests.
struct RequestActions {
    // Calls `then` once the session has settled: no start of listening under
    // way and no restart still to come. At once when it has.
    std::function<void(std::function<void()> then)> whenSettled;
    // False while onboarding shows: there is no session to start, stop or
    // choose the source of yet.
    std::function<bool()> sessionShown;
    // Nothing while listening, else why not, for the user (the error of the
    // start that failed).
    std::function<std::optional<std::string>()> whyNotListening;
    // Starts or stops listening, as the hotkey does.
    std::function<void()> toggle;
    std::function<void(AudioSource)> chooseSource;
};

// Carries out `request` ("toggle", "source Mic") once the session has settled,
// unless the later start that sent it has given up by then, and answers
// through `reply`: nothing when done, else why not. A toggle that starts
// listening is answered once that start has ended, with its error if it failed.
void carryOutRequest(const std::string& request, const RequestActions& actions, instance::RequestServer::Reply reply);

}  // namespace ovara
