#pragma once

// The owner's thread (a session's worker).
#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "linux/apertium/ApertiumProcess.h"

namespace ovara::apertium {

// One persistent, null-flushing Apertium pipeline for one mode. Each request
// is a text in stream format ending in NUL; the answer ends in NUL too. A
// pipeline that dies or overruns its time is torn down and started again on
// the next request. Not thread-safe: one owner thread.
class ApertiumPipeline {
public:
    explicit ApertiumPipeline(std::vector<Argv> commands) : commands_(std::move(commands)) {}
    ~ApertiumPipeline() { stop(); }
    ApertiumPipeline(const ApertiumPipeline&) = delete;
    ApertiumPipeline& operator=(const ApertiumPipeline&) = delete;

    // Sends one encoded request (ending in "\0") and returns the answer
    // without its NUL. Throws std::runtime_error on failure, on timeout, and
    // at once when `stop` is requested (nobody wants the answer any more).
    std::string request(const std::string& encoded, std::chrono::steady_clock::time_point deadline,
                        std::stop_token stop = {});

    bool isRunning() const { return chain_.input.valid(); }
    // Starts the programs unless they run. Throws std::runtime_error, also
    // when `stop` is requested before all have started.
    void start(std::stop_token stop = {});
    // Kills the programs (the next request starts them again).
    void stop();
    // Process ids of the running programs (for tests that kill one).
    std::vector<pid_t> processIds() const;

private:
    // Reaps ended programs; true when one had ended.
    bool anyProcessEnded();
    // Whether anything (data or the end) arrives on the output within the wait.
    bool outputStirsWithin(std::chrono::milliseconds wait);

    std::vector<Argv> commands_;
    SpawnedChain chain_;
    std::string pending_;  // bytes read past the last answer
};

}  // namespace ovara::apertium
