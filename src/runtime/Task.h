#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/MainQueue.h"

namespace ovara {

// Thrown at a suspension point of a cancelled task.
struct TaskCancelled : std::exception {
    const char* what() const noexcept override { return "task cancelled"; }
};

// State shared by a running task, its awaited children and its handles.
class TaskControl {
public:
    void cancel() {
        if (cancelled_.exchange(true)) return;
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            wake = std::move(onCancel_);
        }
        if (wake) wake();
    }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    bool isFinished() const { return finished_.load(std::memory_order_acquire); }

    // The current suspension point's way to wake up early when cancelled.
    void setOnCancel(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        onCancel_ = std::move(wake);
    }
    void clearOnCancel() { setOnCancel(nullptr); }

    // Called on the main queue when the task's top-level body has ended.
    void finish() {
        finished_.store(true, std::memory_order_release);
        std::vector<std::function<void()>> waiters;
        {
            std::lock_guard lock(mutex_);
            waiters.swap(waiters_);
        }
        for (auto& w : waiters) w();
    }
    // Runs `fn` on the main thread once the task has finished (at once if it has).
    void whenFinished(std::function<void()> fn) {
        {
            std::lock_guard lock(mutex_);
            if (!finished_.load()) {
                waiters_.push_back(std::move(fn));
                return;
            }
        }
        fn();
    }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::function<void()> onCancel_;
    std::vector<std::function<void()>> waiters_;
};

// A handle on a started task: identity, cancellation and completion.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskControl> control) : control_(std::move(control)) {}

    void cancel() const {
        if (control_) control_->cancel();
    }
    bool isCancelled() const { return control_ && control_->isCancelled(); }
    bool isFinished() const { return !control_ || control_->isFinished(); }
    bool valid() const { return control_ != nullptr; }
    explicit operator bool() const { return valid(); }
    const std::shared_ptr<TaskControl>& control() const { return control_; }

    friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.control_ == b.control_; }

private:
    std::shared_ptr<TaskControl> control_;
};

namespace detail {

struct PromiseBase {
    std::shared_ptr<TaskControl> control = std::make_shared<TaskControl>();
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    MainQueue* detachedOn = nullptr;  // set when started as a top-level task

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <class Promise>
struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
        auto& p = h.promise();
        if (p.continuation) return p.continuation;
        if (p.detachedOn) {
            // A top-level task owns its frame: end it here.
            MainQueue* queue = p.detachedOn;
            auto control = p.control;
            queue->releaseTask(h);
            h.destroy();
            control->finish();
        }
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

}  // namespace detail

namespace detail {

// What Task<T> and Task<void> share: ownership of the frame, awaiting it
// from another task, and starting it as a top-level task.
template <class Promise>
class TaskBase {
public:
    TaskBase(TaskBase&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    TaskBase& operator=(TaskBase&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~TaskBase() { reset(); }

    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
        handle_.promise().control = parent.promise().control;
        handle_.promise().continuation = parent;
        return handle_;
    }

    // Starts the task as a top-level task: its first step runs from the queue.
    // The result is dropped; failures and cancellation end it quietly.
    TaskHandle start(MainQueue& queue) && {
        auto h = std::exchange(handle_, {});
        auto control = h.promise().control;
        h.promise().detachedOn = &queue;
        queue.adoptTask(h);
        queue.post([h] { h.resume(); });
        return TaskHandle(control);
    }

protected:
    explicit TaskBase(std::coroutine_handle<Promise> h) : handle_(h) {}
    Promise& promise() { return handle_.promise(); }
    void rethrowIfFailed() {
        if (promise().exception) std::rethrow_exception(promise().exception);
    }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<Promise> handle_;
};

template <class T>
struct TaskPromise;
template <class T>
struct ValuePromise : PromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};
template <>
struct ValuePromise<void> : PromiseBase {
    void return_void() {}
};

}  // namespace detail

// A coroutine that runs on the main queue. It is lazy: it runs when awaited
// (sharing the awaiting task's cancellation) or when started on a queue.
template <class T = void>
class [[nodiscard]] Task : public detail::TaskBase<typename detail::TaskPromise<T>> {
    using Base = detail::TaskBase<detail::TaskPromise<T>>;

public:
    using promise_type = detail::TaskPromise<T>;

    T await_resume() {
        this->rethrowIfFailed();
        if constexpr (!std::is_void_v<T>) return std::move(*this->promise().value);
    }

private:
    friend promise_type;
    explicit Task(std::coroutine_handle<promise_type> h) : Base(h) {}
};

namespace detail {
template <class T>
struct TaskPromise : ValuePromise<T> {
    Task<T> get_return_object() { return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this)); }
    FinalAwaiter<TaskPromise> final_suspend() noexcept { return {}; }
};
}  // namespace detail

// Resumes a suspended coroutine at most once, from whichever path comes first.
struct ResumeOnce {
    std::atomic<bool> used{false};
    bool claim() { return !used.exchange(true); }
};

// `co_await sleepFor(queue, d)`: suspends for `d` on the queue's clock. A
// cancelled task wakes at once and the await throws TaskCancelled.
class SleepAwaiter {
public:
    SleepAwaiter(MainQueue& queue, Duration delay) : queue_(queue), delay_(delay) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        control_ = h.promise().control;
        if (control_->isCancelled()) return false;
        auto once = std::make_shared<ResumeOnce>();
        auto item = makeWorkItem([h, once] {
            if (once->claim()) h.resume();
        });
        MainQueue* queue = &queue_;
        control_->setOnCancel([queue, item, h, once] {
            item->cancel();
            queue->post([h, once] {
                if (once->claim()) h.resume();
            });
        });
        queue_.postAfter(delay_, item);
        return true;
    }
    void await_resume() {
        if (control_) control_->clearOnCancel();
        if (control_ && control_->isCancelled()) throw TaskCancelled{};
    }

private:
    MainQueue& queue_;
    Duration delay_;
    std::shared_ptr<TaskControl> control_;
};

inline SleepAwaiter sleepFor(MainQueue& queue, Duration delay) { return {queue, delay}; }

// `co_await checkCancellation()`: throws TaskCancelled when the task was cancelled.
struct CancellationCheck {
    bool cancelled = false;
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        cancelled = h.promise().control->isCancelled();
        return false;
    }
    void await_resume() const {
        if (cancelled) throw TaskCancelled{};
    }
};
inline CancellationCheck checkCancellation() { return {}; }

// `co_await isTaskCancelled()`: true when the task was cancelled; never throws.
struct CancellationQuery {
    bool cancelled = false;
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        cancelled = h.promise().control->isCancelled();
        return false;
    }
    bool await_resume() const noexcept { return cancelled; }
};
inline CancellationQuery isTaskCancelled() { return {}; }

// `co_await waitFor(queue, handle)`: resumes on the queue once the other task
// has finished. The awaiting task's own cancellation ends the wait.
class TaskWaitAwaiter {
public:
    TaskWaitAwaiter(MainQueue& queue, TaskHandle other) : queue_(queue), other_(std::move(other)) {}
    bool await_ready() const noexcept { return other_.isFinished(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        control_ = h.promise().control;
        auto once = std::make_shared<ResumeOnce>();
        MainQueue* queue = &queue_;
        control_->setOnCancel([queue, h, once] {
            queue->post([h, once] {
                if (once->claim()) h.resume();
            });
        });
        other_.control()->whenFinished([queue, h, once] {
            queue->post([h, once] {
                if (once->claim()) h.resume();
            });
        });
    }
    void await_resume() {
        if (control_) control_->clearOnCancel();
        if (control_ && control_->isCancelled()) throw TaskCancelled{};
    }

private:
    MainQueue& queue_;
    TaskHandle other_;
    std::shared_ptr<TaskControl> control_;
};
inline TaskWaitAwaiter waitFor(MainQueue& queue, TaskHandle other) { return {queue, std::move(other)}; }

}  // namespace ovara
