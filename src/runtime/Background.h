#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "runtime/Executor.h"
#include "runtime/Log.h"
#include "runtime/Task.h"

namespace ovara {

// `co_await inBackground(queue, executor, fn)`: runs fn on the executor and
// resumes on the main queue with its result (or its exception). Cancellation
// does not interrupt fn; it is seen when the task resumes. fn runs on the
// executor's thread; everything else here on the main thread.
template <class Fn>
class BackgroundAwaiter {
    using R = std::invoke_result_t<Fn&>;
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
    };

public:
    BackgroundAwaiter(MainQueue& queue, Executor& executor, Fn fn)
        : queue_(queue), executor_(executor), fn_(std::move(fn)) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        control_ = h.promise().control;
        auto outcome = outcome_;
        MainQueue* queue = &queue_;
        executor_.execute([fn = std::move(fn_), outcome, queue, h]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    outcome->value.emplace(true);
                } else {
                    outcome->value.emplace(fn());
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
            queue->post([h] { h.resume(); });
        });
    }
    R await_resume() {
        if (control_ && control_->isCancelled()) {
            // Nobody waits for the failure any more: say it here, once.
            if (outcome_->error) logDropped(outcome_->error);
            throw TaskCancelled{};
        }
        if (outcome_->error) std::rethrow_exception(outcome_->error);
        if constexpr (!std::is_void_v<R>) return std::move(*outcome_->value);
    }

private:
    static void logDropped(const std::exception_ptr& error) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log::warning(log::Category::app, "background work failed after its task was cancelled: " + what);
    }

    MainQueue& queue_;
    Executor& executor_;
    Fn fn_;
    std::shared_ptr<TaskControl> control_;
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
};

template <class Fn>
BackgroundAwaiter<Fn> inBackground(MainQueue& queue, Executor& executor, Fn fn) {
    return {queue, executor, std::move(fn)};
}

}  // namespace ovara
