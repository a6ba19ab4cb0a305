#pragma once

#include <chrono>
#include <coroutine>
#include <functional>
#include <unordered_set>

#include "runtime/Time.h"
#include "runtime/WorkItem.h"

namespace ovara {

// The main thread's queue. All session state lives on it; other threads hand
// their results to it with post(). post() and postAfter() are thread-safe.
class MainQueue {
public:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    virtual ~MainQueue();

    // Runs the block on the main thread after the work already queued.
    virtual void post(std::function<void()> block) = 0;
    // Runs the item on the main thread once the delay has passed, unless it is
    // cancelled first.
    virtual void postAfter(Duration delay, WorkItemPtr item) = 0;
    virtual TimePoint now() const = 0;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    virtual bool isMainThread() const = 0;

    WorkItemPtr postAfter(Duration delay, std::function<void()> block) {
        auto item = makeWorkItem(std::move(block));
        postAfter(delay, item);
        return item;
    }

    // Detached coroutines started on this queue. Frames still suspended when
    // the queue goes away are destroyed with it instead of leaking.
    void adoptTask(std::coroutine_handle<> root) { liveTasks_.insert(root.address()); }
    void releaseTask(std::coroutine_handle<> root) { liveTasks_.erase(root.address()); }

protected:
    // Subclasses call this from their destructor after dropping queued blocks.
    void destroyLiveTasks();

private:
    std::unordered_set<void*> liveTasks_;
};

}  // namespace ovara
