#pragma once

// Any thread; each object belongs to one thread at a time, but for
// StopSignal, which the stop request raises from the requesting thread.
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
    // Sends SIGKILL without reaping: programs killed together die side by side.
    void kill();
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

// A descriptor that turns readable once `stop` is requested (at once if it
// was already), to poll beside a child's: a wait on the child then ends
// without a slice of its own. -1 for a token that can never stop.
// Throws std::runtime_error when no descriptor can be made.
class StopSignal {
public:
    explicit StopSignal(std::stop_token stop);
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    int fd() const { return fd_.get(); }

private:
    struct Raise {
        int fd;
        void operator()() const noexcept;
    };
    UniqueFd fd_;
    std::optional<std::stop_callback<Raise>> raise_;  // after fd_: unregistered before it closes
};

// A chain of programs, each one's output feeding the next, started without a
// shell. `input` writes to the first program, `output` reads from the last;
// both ends are sockets so a dead pipeline gives errors, never SIGPIPE.
struct SpawnedChain {
    UniqueFd input;
    UniqueFd output;
    std::vector<ChildProcess> processes;

    // Sends every program SIGKILL without reaping: reaped as the chain goes,
    // they end side by side rather than one after another.
    void kill();
};
// Throws std::runtime_error when a program cannot be started, or when `stop`
// is requested before the last one is (those started are killed).
SpawnedChain spawnChain(const std::vector<Argv>& commands, std::stop_token stop = {});

// Runs one program to its end and returns its standard output, or none when
// it cannot start, fails or outlives the timeout. `workingDirectory`, when
// given, is the program's current directory. A stop request kills it.
std::optional<std::string> runForOutput(const Argv& command, std::chrono::milliseconds timeout,
                                        const std::string& workingDirectory = {}, std::stop_token stop = {});

}  // namespace ovara::apertium
