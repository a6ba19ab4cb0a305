#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace ovara {

// A block of work that can be cancelled until it runs. Debounced actions keep
// one in a field and cancel it when a newer one is scheduled.
class WorkItem {
public:
    explicit WorkItem(std::function<void()> block) : block_(std::move(block)) {}

    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Runs the block once unless the item was cancelled first.
    void perform() {
        if (isCancelled() || performed_.exchange(true)) return;
        if (block_) block_();
    }

private:
    std::function<void()> block_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> performed_{false};
};

using WorkItemPtr = std::shared_ptr<WorkItem>;

inline WorkItemPtr makeWorkItem(std::function<void()> block) {
    return std::make_shared<WorkItem>(std::move(block));
}

}  // namespace ovara
