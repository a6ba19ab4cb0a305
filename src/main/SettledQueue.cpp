// Main thread.
#include "main/SettledQueue.h"

namespace ovara {

SettledQueue::SettledQueue(MainQueue& queue, std::function<bool()> settling)
    : queue_(queue), settling_(std::move(settling)) {}

void SettledQueue::whenSettled(std::function<void()> then) {
    waiting_.push_back(std::move(then));
    run();
}

void SettledQueue::run() {
    if (running_) return;  // the loop below goes on
    running_ = true;
    while (!waiting_.empty()) {
        bool settling = false;
        // Looked at again from the queue, never inside the write that
        // notified: the change that settles the session may not be whole yet.
        watch_ = withObservationTracking([&] { settling = settling_(); },
                                         [this] { queue_.post(lifetime_.weakly([this] { run(); })); });
        if (settling) break;
        watch_ = {};
        const auto next = std::move(waiting_.front());
        waiting_.pop_front();
        next();
    }
    running_ = false;
}

}  // namespace ovara
