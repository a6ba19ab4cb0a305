#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "runtime/UniqueFd.h"

namespace ovara::apertium {

// A spawned program, killed and reaped when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(ChildProcess&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
    ChildProcess& operator=(ChildProcess&& o) noexcept {
        if (this != &o) {
            terminate();
            pid_ = std::exchange(o.pid_, -1);
        }
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { terminate(); }

    pid_t pid() const { return pid_; }
    // Kills (SIGKILL) and reaps the process.
    void terminate();
    // Reaps without killing; returns the exit status when the process ended.
    std::optional<int> wait();
    // Whether the process has ended (reaping it if so); never blocks.
    bool hasExited();

private:
    pid_t pid_ = -1;
};

using Argv = std::vector<std::string>;

// A chain of programs, each one's output feeding the next, started without a
// shell. `input` writes to the first program, `output` reads from the last;
// both ends are sockets so a dead pipeline gives errors, never SIGPIPE.
struct SpawnedChain {
    UniqueFd input;
    UniqueFd output;
    std::vector<ChildProcess> processes;
};
// Throws std::runtime_error when a program cannot be started.
SpawnedChain spawnChain(const std::vector<Argv>& commands);

// Runs one program to its end and returns its standard output, or none when
// it cannot start, fails or outlives the timeout. `workingDirectory`, when
// given, is the program's current directory. A stop request kills it.
std::optional<std::string> runForOutput(const Argv& command, std::chrono::milliseconds timeout,
                                        const std::string& workingDirectory = {}, std::stop_token stop = {});

}  // namespace ovara::apertium
