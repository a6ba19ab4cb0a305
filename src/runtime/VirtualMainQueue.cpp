/*
 * Simulates the main queue on a virtual clock. Entries sit in a priority queue ordered by due
 * time, then posting number, and now_ moves only when a driver method runs a later entry or jumps
 * the clock. runUntilIdle, advance and runUntil all go through runOneDue, which pops one entry due
 * no later than a limit, moves now_ up to its due time and runs it outside the lock, so the entry
 * may post more work.
 */
#include "runtime/VirtualMainQueue.h"

#include <algorithm>

namespace ovara {

namespace {
// Far from the steady clock's epoch, so "distant past" arithmetic stays sane.
constexpr TimePoint kVirtualStart{std::chrono::hours(24 * 1000)};
}

VirtualMainQueue::VirtualMainQueue() : now_(kVirtualStart), mainThread_(std::this_thread::get_id()) {}

VirtualMainQueue::~VirtualMainQueue() {
    decltype(entries_) dropped;
    {
        std::lock_guard lock(mutex_);
        std::swap(dropped, entries_);
    }
    while (!dropped.empty()) dropped.pop();
    destroyLiveTasks();
}

void VirtualMainQueue::post(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    entries_.push(Entry{now_, nextOrder_++, std::move(block), nullptr});
}

void VirtualMainQueue::postAfter(Duration delay, WorkItemPtr item) {
    std::lock_guard lock(mutex_);
    // A negative delay is clamped, so the entry is due now and keeps its posting order.
    entries_.push(Entry{now_ + std::max(delay, Duration::zero()), nextOrder_++, nullptr, std::move(item)});
}

TimePoint VirtualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// Fixed origin plus virtual elapsed time: after advance(seconds(5)) this reads the origin plus 5
// s.
std::chrono::system_clock::time_point VirtualMainQueue::wallNow() const {
    // A fixed wall-clock origin keeps tests reproducible.
    return std::chrono::system_clock::time_point{std::chrono::seconds(1'800'000'000)} + (now() - kVirtualStart);
}

bool VirtualMainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

bool VirtualMainQueue::runOneDue(TimePoint limit) {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty() || entries_.top().due > limit) return false;
        // The top is const; moving out of it is safe because it is popped at once.
        entry = std::move(const_cast<Entry&>(entries_.top()));
        entries_.pop();
        // now_ never moves backward; an entry already overdue runs at the current time.
        if (entry.due > now_) now_ = entry.due;
    }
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
    // The target is fixed first, so items posted while running that fall due by it run too. With
    // one item due at 3 s, advance(10 s) runs it at 3 s and then sets the clock to 10 s.
    const TimePoint target = now() + by;
    while (runOneDue(target)) {
    }
    std::lock_guard lock(mutex_);
    now_ = target;
}

bool VirtualMainQueue::runUntil(const std::function<bool()>& done, Duration limit) {
    const TimePoint deadline = now() + limit;
    while (!done()) {
        if (runOneDue(now())) continue;
        TimePoint next = deadline;
        {
            std::lock_guard lock(mutex_);
            if (!entries_.empty()) next = std::min(next, entries_.top().due);
            // Nothing is due before the deadline: the clock jumps to it and done() gives the
            // result.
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
    // A priority queue cannot be iterated, so a copy is popped to count the entries. Plain blocks
    // always count; items count unless cancelled.
    auto copy = entries_;
    std::size_t live = 0;
    for (; !copy.empty(); copy.pop()) {
        if (!copy.top().item || !copy.top().item->isCancelled()) ++live;
    }
    return live;
}

}  // namespace ovara
