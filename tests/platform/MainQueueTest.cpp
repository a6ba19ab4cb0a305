/*
 * Tests the virtual-clock queue used by other tests. Posted items run only when advance or
 * runUntil moves virtual time to their due time, in due-time order and then posting order.
 * postAfter returns a handle whose cancel keeps the item from running and drops it from the
 * pending count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/VirtualMainQueue.h"

using namespace ovara;
using namespace std::chrono_literals;

TEST(VirtualMainQueue, RunsDueItemsInTimeOrderThenPostingOrder) {
    VirtualMainQueue queue;
    std::vector<std::string> ran;
    queue.postAfter(300ms, [&] { ran.push_back("c@300"); });
    queue.postAfter(100ms, [&] { ran.push_back("a@100"); });
    queue.postAfter(100ms, [&] { ran.push_back("b@100"); });
    queue.post([&] { ran.push_back("now"); });

    // Advancing 200 ms runs the immediate item, then both 100 ms items in the order they were
    // posted; the 300 ms item waits for the next 100 ms.
    queue.advance(200ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a@100", "b@100"}));
    queue.advance(100ms);
    EXPECT_EQ(ran.back(), "c@300");
}

TEST(VirtualMainQueue, ItemsPostedWhileAdvancingRunWhenDue) {
    VirtualMainQueue queue;
    std::vector<int> atMs;
    const auto start = queue.now();
    auto stamp = [&] { atMs.push_back(int((queue.now() - start) / 1ms)); };
    queue.postAfter(100ms, [&] {
        stamp();
        queue.postAfter(50ms, stamp);   // due inside the same advance
        queue.postAfter(500ms, stamp);  // due later
        queue.post(stamp);              // due at once
    });
    queue.advance(200ms);
    // Posts made inside the item at 100 ms run in the same advance when due by 200 ms: the
    // immediate one at 100 and the 50 ms one at 150. The 500 ms one is due at 600, reached by the
    // next 400 ms advance.
    EXPECT_EQ(atMs, (std::vector<int>{100, 100, 150}));
    EXPECT_EQ(queue.now() - start, 200ms);
    queue.advance(400ms);
    EXPECT_EQ(atMs.back(), 600);
}

TEST(VirtualMainQueue, CancelledWorkItemNeverRuns) {
    VirtualMainQueue queue;
    int runs = 0;
    auto item = queue.postAfter(100ms, [&] { ++runs; });
    queue.advance(50ms);
    item->cancel();
    queue.advance(100ms);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(VirtualMainQueue, ReplacingADebouncedItemRunsOnlyTheLast) {
    VirtualMainQueue queue;
    WorkItemPtr pending;
    std::vector<int> fired;
    // Debounce: each schedule cancels the pending item before posting a new 500 ms one. Item 2,
    // posted at 300 ms, fires at 800 ms, and item 1 never fires.
    auto schedule = [&](int n) {
        if (pending) pending->cancel();
        pending = queue.postAfter(500ms, [&fired, n] { fired.push_back(n); });
    };
    schedule(1);
    queue.advance(300ms);
    schedule(2);
    queue.advance(499ms);
    EXPECT_TRUE(fired.empty());
    queue.advance(1ms);
    EXPECT_EQ(fired, std::vector<int>{2});
}

TEST(VirtualMainQueue, RunUntilStopsAtTheConditionOrTheLimit) {
    VirtualMainQueue queue;
    bool done = false;
    queue.postAfter(2s, [&] { done = true; });
    // With a 1 s limit the 2 s item is not reached and runUntil returns false; the 5 s limit of
    // the second call gets there.
    EXPECT_FALSE(queue.runUntil([&] { return done; }, 1s));
    EXPECT_TRUE(queue.runUntil([&] { return done; }, 5s));
}
