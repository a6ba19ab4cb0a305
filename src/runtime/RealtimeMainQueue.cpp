/*
 * Keeps posted blocks and delayed work items in an unsorted vector under one mutex, each with a
 * due time on the steady clock and a posting number. post and postAfter add an entry and wake any
 * waiter. runOne, driven by runFor or runUntil, picks the earliest due entry, with ties going to
 * the earlier post, and runs it outside the lock.
 */
#include "runtime/RealtimeMainQueue.h"

#include <algorithm>

namespace ovara {

// isMainThread compares against the constructing thread, so the queue must be built on the thread
// that drives it.
RealtimeMainQueue::RealtimeMainQueue() : mainThread_(std::this_thread::get_id()) {}

RealtimeMainQueue::~RealtimeMainQueue() {
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
    }
    // Entries are destroyed after the lock is released, so a captured object whose destructor
    // posts cannot deadlock on mutex_.
    dropped.clear();
    destroyLiveTasks();
}

void RealtimeMainQueue::post(std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({Clock::now(), nextOrder_++, std::move(block), nullptr});
    }
    wake_.notify_all();
}

void RealtimeMainQueue::postAfter(Duration delay, WorkItemPtr item) {
    {
        std::lock_guard lock(mutex_);
        // A negative delay is clamped to zero, so the item is due at once and not before earlier
        // posts.
        entries_.push_back({Clock::now() + std::max(delay, Duration::zero()), nextOrder_++, nullptr, std::move(item)});
    }
    wake_.notify_all();
}

// Waits until the earliest entry is due (or the deadline), then runs it.
bool RealtimeMainQueue::runOne(TimePoint deadline) {
    Entry entry;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            auto best = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                return a.due < b.due || (a.due == b.due && a.order < b.order);
            });
            const auto now = Clock::now();
            if (best != entries_.end() && best->due <= now) {
                entry = std::move(*best);
                entries_.erase(best);
                break;
            }
            // The due check comes first, so an entry due exactly at the deadline still runs.
            if (now >= deadline) return false;
            const TimePoint until = best == entries_.end() ? deadline : std::min(deadline, best->due);
            // Returns on a notify, a timeout or a spurious wakeup; the loop then scans the entries
            // again.
            wake_.wait_until(lock, until);
        }
    }
    if (entry.item) entry.item->perform();
    else if (entry.block) entry.block();
    return true;
}

void RealtimeMainQueue::runFor(Duration duration) {
    const auto deadline = Clock::now() + duration;
    while (runOne(deadline)) {
    }
}

bool RealtimeMainQueue::runUntil(const std::function<bool()>& done, Duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        // Nothing was due before the deadline; done() is checked one last time for the result.
        if (!runOne(deadline)) return done();
    }
    return true;
}

}  // namespace ovara
