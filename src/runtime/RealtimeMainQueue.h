#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/MainQueue.h"

namespace ovara {

// A main queue on the real clock that the owning thread drives with
// runFor()/runUntil(); used where real services deliver on their own threads
// and no Qt event loop runs (headless end-to-end runs, service tests).
class RealtimeMainQueue final : public MainQueue {
public:
    RealtimeMainQueue();
    ~RealtimeMainQueue() override;

    void post(std::function<void()> block) override;
    void postAfter(Duration delay, WorkItemPtr item) override;
    using MainQueue::postAfter;
    TimePoint now() const override { return Clock::now(); }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

    // Runs work as it falls due, for the given time.
    void runFor(Duration duration);
    // Runs work until `done` holds (checked after every block) or the timeout ends.
    bool runUntil(const std::function<bool()>& done, Duration timeout);

private:
    struct Entry {
        TimePoint due;
        std::uint64_t order;
        std::function<void()> block;
        WorkItemPtr item;
    };
    bool runOne(TimePoint deadline);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    std::uint64_t nextOrder_ = 0;
    std::thread::id mainThread_;
};

}  // namespace ovara
