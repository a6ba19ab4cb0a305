/*
 * A deterministic main queue for tests, where posted blocks and delayed work items share one list
 * with a virtual clock, and nothing runs until a test drives it through runUntilIdle, advance or
 * runUntil. Entries run by due time, then by post order, and running one moves the clock forward
 * to its due time. The lock guards only the list and the clock, so other threads may post, and a
 * running entry may post more.
 */
#include "platform/VirtualMainQueue.h"

#include <algorithm>

namespace ovara {

namespace {
// Far from the steady clock's epoch, so "distant past" arithmetic stays sane.
constexpr TimePoint kVirtualStart{std::chrono::hours(24 * 1000)};
}

VirtualMainQueue::VirtualMainQueue() : now_(kVirtualStart), mainThread_(std::this_thread::get_id()) {}

VirtualMainQueue::~VirtualMainQueue() {
    // Entries are destroyed after the lock is released, so a captured object whose destructor
    // posts does not deadlock on mutex_.
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
    }
    dropped.clear();
    destroyLiveTasks();
}

void VirtualMainQueue::post(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    entries_.push_back({now_, nextOrder_++, std::move(block), nullptr});
}

void VirtualMainQueue::postAfter(Duration delay, WorkItemPtr item) {
    std::lock_guard lock(mutex_);
    // A negative delay is clamped to zero, so an item posted with -5ms is due now and keeps its
    // post order.
    entries_.push_back({now_ + std::max(delay, Duration::zero()), nextOrder_++, nullptr, std::move(item)});
}

TimePoint VirtualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::chrono::system_clock::time_point VirtualMainQueue::wallNow() const {
    // A fixed wall-clock origin keeps tests reproducible.
    return std::chrono::system_clock::time_point{std::chrono::seconds(1'800'000'000)} + (now() - kVirtualStart);
}

bool VirtualMainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

bool VirtualMainQueue::runOneDue(TimePoint limit) {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        auto best = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->due > limit) continue;
            if (best == entries_.end() || it->due < best->due ||
                (it->due == best->due && it->order < best->order)) {
                best = it;
            }
        }
        if (best == entries_.end()) return false;
        entry = std::move(*best);
        entries_.erase(best);
        if (entry.due > now_) now_ = entry.due;
    }
    // The entry runs outside the lock, so it can post. A new entry due at or before the limit runs
    // in the same drain.
    if (entry.item) {
        entry.item->perform();
    } else if (entry.block) {
        entry.block();
    }
    return true;
}

std::size_t VirtualMainQueue::runUntilIdle() {
    std::size_t ran = 0;
    while (runOneDue(now())) ++ran;
    return ran;
}

void VirtualMainQueue::advance(Duration by) {
    const TimePoint target = now() + by;
    while (runOneDue(target)) {
    }
    std::lock_guard lock(mutex_);
    // The clock ends at the target even when the last entry run was due earlier.
    now_ = target;
}

bool VirtualMainQueue::runUntil(const std::function<bool()>& done, Duration limit) {
    const TimePoint deadline = now() + limit;
    while (!done()) {
        if (runOneDue(now())) continue;
        TimePoint next = deadline;
        {
            std::lock_guard lock(mutex_);
            // Jumps to the earliest pending due time, cancelled items included. With a deadline 1s
            // away and one entry at +300ms, now_ becomes +300ms and the entry runs on the next
            // pass.
            for (const auto& e : entries_) next = std::min(next, e.due);
            if (next >= deadline) {
                now_ = deadline;
                return done();
            }
            now_ = next;
        }
    }
    return true;
}

std::size_t VirtualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
        // Cancelled work items stay in the list but are not counted.
        return !e.item || !e.item->isCancelled();
    }));
}

}  // namespace ovara
