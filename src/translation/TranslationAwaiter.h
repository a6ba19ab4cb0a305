/*
 * Turns one callback-style platform translation into a coroutine suspension. await_suspend starts
 * the request and registers a cancel hook, and both post back to the main queue. Whichever of the
 * two arrives first resumes the coroutine through the shared Slot. await_resume then returns the
 * outcome, or throws TaskCancelled when cancellation won or the task was cancelled anyway.
 */
#pragma once

#include <memory>
#include <optional>

#include "runtime/Task.h"
#include "platform/TranslationServices.h"

namespace ovara {

// `co_await translateOn(queue, session, text)`: runs one platform request and
// resumes on the main queue with its outcome. A cancelled task wakes at once
// (throwing TaskCancelled) instead of waiting for a late answer.
class TranslationAwaiter {
    // Both callbacks share this slot, so a late callback still finds live state, and once lets
    // only the first of the two resume the coroutine.
    struct Slot {
        ResumeOnce once;
        std::optional<TranslationOutcome> outcome;
    };

public:
    TranslationAwaiter(MainQueue& queue, TranslationSessionPtr session, std::string text)
        : queue_(queue), session_(std::move(session)), text_(std::move(text)) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        control_ = h.promise().control;
        // When the task is already cancelled, returning false resumes at once, and because no
        // outcome is stored await_resume throws.
        if (control_->isCancelled()) return false;
        auto slot = slot_;
        MainQueue* queue = &queue_;
        control_->setOnCancel([queue, h, slot] {
            queue->post([h, slot] {
                if (slot->once.claim()) h.resume();
            });
        });
        session_->translate(text_, [queue, h, slot](TranslationOutcome outcome) {
            queue->post([h, slot, outcome = std::move(outcome)]() mutable {
                if (!slot->once.claim()) return;
                slot->outcome.emplace(std::move(outcome));
                h.resume();
            });
        });
        return true;
    }
    TranslationOutcome await_resume() {
        if (control_) control_->clearOnCancel();
        // Cancellation wins even when an answer has also arrived.
        if (!slot_->outcome || (control_ && control_->isCancelled())) throw TaskCancelled{};
        return std::move(*slot_->outcome);
    }

private:
    MainQueue& queue_;
    TranslationSessionPtr session_;
    std::string text_;
    std::shared_ptr<TaskControl> control_;
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

inline TranslationAwaiter translateOn(MainQueue& queue, TranslationSessionPtr session, std::string text) {
    return {queue, std::move(session), std::move(text)};
}

}  // namespace ovara
