/*
 * Tests the coroutine Task type against the virtual queue. start schedules the body on the queue
 * instead of running it inline, and sleepFor suspends until virtual time reaches the deadline.
 * Cancelling a handle wakes a pending sleep at once and raises TaskCancelled there, including in a
 * child task the parent is awaiting. Further cases cover waitFor, inBackground resuming on the
 * main thread, withContinuation keeping only its first resume, and frames destroyed along with
 * their queue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Background.h"
#include "runtime/Continuation.h"
#include "runtime/Task.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;
using namespace std::chrono_literals;

namespace {

// A child task: awaited by recordSteps, it sleeps 100 ms and then yields 2 + 3.
Task<int> addLater(MainQueue& queue, int a, int b) {
    co_await sleepFor(queue, 100ms);
    co_return a + b;
}

Task<> recordSteps(MainQueue& queue, std::vector<std::string>& log) {
    log.push_back("begin");
    const int sum = co_await addLater(queue, 2, 3);
    log.push_back("sum " + std::to_string(sum));
    co_await sleepFor(queue, 1s);
    log.push_back("end");
}

// Sets exactly one flag: reached if the sleep completes, or cancelledSeen if TaskCancelled is
// thrown out of the sleep.
Task<> sleepThenMark(MainQueue& queue, Duration d, bool& reached, bool& cancelledSeen) {
    try {
        co_await sleepFor(queue, d);
        reached = true;
    } catch (const TaskCancelled&) {
        cancelledSeen = true;
    }
}

}  // namespace

TEST(Task, StartsFromTheQueueAndSuspendsOnTheVirtualClock) {
    VirtualMainQueue queue;
    std::vector<std::string> log;
    auto handle = recordSteps(queue, log).start(queue);
    EXPECT_TRUE(log.empty()) << "a started task runs from the queue, not inline";
    // runUntilIdle runs only work due now, so the body gets as far as the sleep inside addLater
    // and logs just "begin".
    queue.runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    // After 100 ms the child returns 5. The parent then sleeps 1 s, so it finishes only after the
    // next advance.
    queue.advance(100ms);
    EXPECT_EQ(log.back(), "sum 5");
    EXPECT_FALSE(handle.isFinished());
    queue.advance(1s);
    EXPECT_EQ(log.back(), "end");
    EXPECT_TRUE(handle.isFinished());
}

TEST(Task, CancellationWakesASleepAtOnceAndThrowsThere) {
    VirtualMainQueue queue;
    bool reached = false, cancelled = false;
    auto handle = sleepThenMark(queue, 10s, reached, cancelled).start(queue);
    queue.advance(1s);
    handle.cancel();
    // Cancelling 1 s into a 10 s sleep wakes it without moving the clock. The later 20 s advance
    // shows the sleep never completes afterwards.
    queue.runUntilIdle();  // no clock movement needed
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(reached);
    EXPECT_TRUE(handle.isFinished());
    queue.advance(20s);
    EXPECT_FALSE(reached);
}

TEST(Task, CancelledBeforeItsFirstSleepNeverSleeps) {
    VirtualMainQueue queue;
    bool reached = false, cancelled = false;
    auto handle = sleepThenMark(queue, 10s, reached, cancelled).start(queue);
    // Cancelled before the queue ever ran the body, the body still sees TaskCancelled at its
    // sleep, and no timer is left pending.
    handle.cancel();
    queue.runUntilIdle();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(Task, ChildTaskSharesTheParentsCancellation) {
    VirtualMainQueue queue;
    std::vector<std::string> log;
    auto handle = recordSteps(queue, log).start(queue);
    queue.runUntilIdle();
    // Cancelling the parent while addLater sleeps ends both, so "sum" is never logged and the
    // handle is finished.
    handle.cancel();  // the child addLater is sleeping
    queue.runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    EXPECT_TRUE(handle.isFinished());
}

TEST(Task, WaitForResumesWhenTheOtherTaskFinishes) {
    VirtualMainQueue queue;
    bool reached = false, cancelled = false;
    auto sleeper = sleepThenMark(queue, 2s, reached, cancelled).start(queue);
    bool waited = false;
    // The waiter awaits the sleeper's handle. It is still suspended at 1 s and resumes once the
    // sleeper finishes at 2 s.
    auto waiter = [](MainQueue& q, TaskHandle other, bool& flag) -> Task<> {
        co_await waitFor(q, other);
        flag = true;
    }(queue, sleeper, waited);
    auto waiterHandle = std::move(waiter).start(queue);
    queue.advance(1s);
    EXPECT_FALSE(waited);
    queue.advance(1s);
    EXPECT_TRUE(reached);
    EXPECT_TRUE(waited);
}

TEST(Task, SuspendedTasksAreDestroyedWithTheirQueue) {
    // Under AddressSanitizer a leaked frame would fail this test.
    auto queue = std::make_unique<VirtualMainQueue>();
    bool reached = false, cancelled = false;
    auto handle = sleepThenMark(*queue, 1h, reached, cancelled).start(*queue);
    queue->runUntilIdle();
    queue.reset();
    EXPECT_FALSE(reached);
}

TEST(TaskThreaded, BackgroundWorkResumesOnTheMainQueue) {
    VirtualMainQueue queue;
    std::thread::id workerThread, resumedThread;
    int result = 0;
    {
        // A single-thread executor, scoped so it is torn down once the task has finished.
        BackgroundExecutor executor(1);
        auto body = [](MainQueue& q, Executor& ex, std::thread::id& worker, std::thread::id& resumed,
                       int& out) -> Task<> {
            out = co_await inBackground(q, ex, [&worker] {
                worker = std::this_thread::get_id();
                return 42;
            });
            resumed = std::this_thread::get_id();
        };
        auto handle = body(queue, executor, workerThread, resumedThread, result).start(queue);
        // The worker runs on a real thread: poll the queue, bounded.
        for (int i = 0; i < 1'000'000 && !handle.isFinished(); ++i) {
            queue.runUntilIdle();
            std::this_thread::yield();
        }
        ASSERT_TRUE(handle.isFinished());
    }
    // The closure ran on a worker thread, but the code after the co_await ran on this test thread,
    // the one draining the queue.
    EXPECT_EQ(result, 42);
    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_EQ(resumedThread, std::this_thread::get_id());
}

TEST(Task, ContinuationIgnoresASecondResume) {
    VirtualMainQueue queue;
    std::function<void(int)> resume;
    int got = 0, resumptions = 0;
    auto body = [](MainQueue& q, std::function<void(int)>& r, int& out, int& count) -> Task<> {
        out = co_await withContinuation<int>(q, [&r](std::function<void(int)> fn) { r = std::move(fn); });
        ++count;
    };
    auto handle = body(queue, resume, got, resumptions).start(queue);
    queue.runUntilIdle();
    resume(7);
    // The second resume, with 8, is ignored: the value stays 7 and the code after the await runs
    // once.
    resume(8);
    queue.runUntilIdle();
    EXPECT_EQ(got, 7);
    EXPECT_EQ(resumptions, 1);
}
