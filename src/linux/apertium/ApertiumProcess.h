#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ovara::apertium {

// An owned file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(std::exchange(o.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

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
