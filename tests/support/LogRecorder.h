#pragma once

#include <string>
#include <vector>

#include "runtime/Log.h"

// Main thread. Collects the warnings (or, when asked, every line from a lower
// level up) logged while it lives, for tests that check a failure was
// reported (once, with its context) or that a line was not written.
namespace ovara::testing {

class LogRecorder final : public log::Sink {
public:
    explicit LogRecorder(log::Level minimum = log::Level::warning) : minimum_(minimum) { log::installSink(this); }
    ~LogRecorder() override { log::installSink(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    bool enabled(log::Category, log::Level level) const override { return level >= minimum_; }
    void write(log::Category category, log::Level, std::string_view message) override {
        lines.push_back(std::string(log::categoryName(category)) + ": " + std::string(message));
    }

    std::vector<std::string> lines;

private:
    log::Level minimum_;
};

}  // namespace ovara::testing
