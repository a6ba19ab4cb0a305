#pragma once

#include <functional>
#include <vector>

#include "runtime/Executor.h"

namespace ovara::testing {

// Holds background work until the test runs it, so a test can act while a
// block is "still running" elsewhere. Test thread only.
class HeldExecutor final : public Executor {
public:
    void execute(std::function<void()> block) override { held_.push_back(std::move(block)); }
    void runAll() {
        while (!held_.empty()) {
            auto block = std::move(held_.front());
            held_.erase(held_.begin());
            block();
        }
    }
    bool idle() const { return held_.empty(); }

private:
    std::vector<std::function<void()>> held_;
};

}  // namespace ovara::testing
