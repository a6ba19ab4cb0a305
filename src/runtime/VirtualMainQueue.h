#pragma once

#include <cstdint>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "runtime/MainQueue.h"

namespace ovara {

// A main queue on a virtual clock. Nothing runs until the test drives it:
// runUntilIdle() runs what is due now, advance() moves the clock and runs
// every item that falls due on the way, in time order (posting order for
// equal times), including items posted while it runs.
class VirtualMainQueue final : public MainQueue {
public:
    VirtualMainQueue();
    ~VirtualMainQueue() override;

    void post(std::function<void()> block) override;
    void postAfter(Duration delay, WorkItemPtr item) override;
    using MainQueue::postAfter;
    TimePoint now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    bool isMainThread() const override;

    // Runs everything due at the current time. Returns how many blocks ran.
    std::size_t runUntilIdle();
    void advance(Duration by);
    void advanceSeconds(double s) { advance(seconds(s)); }
    // Runs due work until `done` holds or the clock has moved by `limit`.
    bool runUntil(const std::function<bool()>& done, Duration limit = std::chrono::seconds(60));
    // Queued blocks that are not cancelled.
    std::size_t pendingCount() const;

private:
    struct Entry {
        TimePoint due;
        std::uint64_t order;
        std::function<void()> block;
        WorkItemPtr item;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due > b.due || (a.due == b.due && a.order > b.order);
        }
    };
    bool runOneDue(TimePoint limit);

    mutable std::mutex mutex_;
    std::priority_queue<Entry, std::vector<Entry>, Later> entries_;
    std::uint64_t nextOrder_ = 0;
    TimePoint now_;
    std::thread::id mainThread_;
};

}  // namespace ovara
