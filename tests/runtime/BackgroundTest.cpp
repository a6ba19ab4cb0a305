// Main thread; the background work runs there too, by hand, so no thread is involved.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/Background.h"
#include "runtime/Task.h"
#include "runtime/VirtualMainQueue.h"
#include "support/LogRecorder.h"

using namespace ovara;

namespace {

// Holds blocks until the test runs them, so no thread is involved.
struct HeldExecutor final : Executor {
    // Only queues the block, so the test decides when it runs relative to cancellation.
    void execute(std::function<void()> block) override { blocks.push_back(std::move(block)); }
    std::vector<std::function<void()>> blocks;
};

Task<> failInBackground(MainQueue& queue, Executor& executor, std::string& seen) {
    try {
        // The background closure throws; inBackground carries the exception back into this task,
        // where the catch records its message.
        co_await inBackground(queue, executor, []() -> int { throw std::runtime_error("disk full"); });
    } catch (const std::runtime_error& e) {
        seen = e.what();
    }
}

}  // namespace

TEST(Background, AFailureIsHandedToItsTaskOrLoggedOnceWhenNobodyWaits) {
    // Run twice. If the task is still waiting, it receives the error and nothing is logged. If it
    // is cancelled before the block runs, the error has no receiver and is logged exactly once,
    // with its message.
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "waited for");
        ovara::testing::LogRecorder log;
        VirtualMainQueue queue;
        HeldExecutor executor;
        std::string seen;
        auto handle = failInBackground(queue, executor, seen).start(queue);
        queue.runUntilIdle();
        ASSERT_EQ(executor.blocks.size(), 1u);
        if (cancelled) handle.cancel();
        executor.blocks.front()();
        queue.runUntilIdle();
        EXPECT_TRUE(handle.isFinished());
        EXPECT_EQ(seen, cancelled ? "" : "disk full");
        ASSERT_EQ(log.lines.size(), cancelled ? 1u : 0u);
        if (cancelled) {
            EXPECT_NE(log.lines[0].find("disk full"), std::string::npos);
        }
    }
}
