#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "runtime/Task.h"

namespace ovara {

// `co_await withContinuation<T>(queue, start)`: calls start(resume) and
// suspends until resume(value) is called, from any thread, once. The task
// resumes on the main queue. A second call of resume is ignored.
template <class T>
class ContinuationAwaiter {
    struct Slot {
        ResumeOnce once;
        std::optional<T> value;
    };

public:
    using Resume = std::function<void(T)>;
    ContinuationAwaiter(MainQueue& queue, std::function<void(Resume)> start)
        : queue_(queue), start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        control_ = h.promise().control;
        auto slot = slot_;
        MainQueue* queue = &queue_;
        start_([slot, queue, h](T value) {
            if (!slot->once.claim()) return;
            slot->value.emplace(std::move(value));
            queue->post([h] { h.resume(); });
        });
    }
    T await_resume() {
        if (control_ && control_->isCancelled()) throw TaskCancelled{};
        return std::move(*slot_->value);
    }

private:
    MainQueue& queue_;
    std::function<void(Resume)> start_;
    std::shared_ptr<TaskControl> control_;
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

template <class T>
ContinuationAwaiter<T> withContinuation(MainQueue& queue, std::function<void(std::function<void(T)>)> start) {
    return {queue, std::move(start)};
}

}  // namespace ovara
