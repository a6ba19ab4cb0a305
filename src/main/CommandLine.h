#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linux/instance/RequestServer.h"
#include "values/AudioSource.h"

namespace ovara {

// Main thread, before the application exists. What `ovara` was asked for on
// its command line.
struct CommandLine {
    // Start or stop listening in the running Ovara (or start one that listens).
    bool toggle = false;
    // The audio source for this run (it is never saved), or for the running Ovara.
    std::optional<AudioSource> source;
    // Text for standard output, after which the program ends (--help, --version).
    std::optional<std::string> print;
    // What was wrong with the arguments; the program ends with status 2.
    std::optional<std::string> error;

    // The requests a running Ovara is sent for this command line, in order.
    std::vector<std::string> requests() const;

    static CommandLine parse(const std::vector<std::string>& arguments, const std::string& version);
};

// The audio source a request ("source Mic") names, if it is one.
std::optional<AudioSource> sourceRequest(const std::string& request);

// What the running Ovara does for a later start's requests. Main thread.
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
