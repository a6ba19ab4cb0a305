#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linux/instance/RequestProtocol.h"
#include "values/AudioSource.h"

namespace ovara {

// Main thread, before the application exists. What `ovara` was asked for on
// its command line.
struct CommandLine {
    // Start or stop listening in the running Ovara (or start one that listens).
    bool toggle = false;
    // The audio source for this run (it is never saved), or for the running Ovara.
    std::optional<AudioSource> source;
    // The source's name as it was typed, for what a later start says.
    std::string sourceTyped;
    // Text for standard output, after which the program ends (--help, --version).
    std::optional<std::string> print;
    // What was wrong with the arguments; the program ends with status 2.
    std::optional<std::string> error;

    // The requests a running Ovara is sent for this command line, in order.
    std::vector<instance::Request> requests() const;

    static CommandLine parse(const std::vector<std::string>& arguments, const std::string& version);
};

// The audio source a request ("source Mic") names, if it is one.
std::optional<AudioSource> sourceRequest(const std::string& request);

}  // namespace ovara
