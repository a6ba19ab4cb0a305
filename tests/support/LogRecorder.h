#pragma once

#include <string>
#include <vector>

#include "runtime/Log.h"

// Main thread. Collects the warnings logged while it lives, for tests that
// check a failure was reported (once, with its context).
namespace ovara::testing {

class LogRecorder final : public log::Sink {
public:
    LogRecorder() { log::installSink(this); }
    ~LogRecorder() override { log::installSink(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    bool enabled(log::Category, log::Level level) const override { return level >= log::Level::warning; }
    void write(log::Category category, log::Level, std::string_view message) override {
        lines.push_back(std::string(log::categoryName(category)) + ": " + std::string(message));
    }

    std::vector<std::string> lines;
};

}  // namespace ovara::testing
