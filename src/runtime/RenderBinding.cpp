// Main thread only.
#include "runtime/RenderBinding.h"

#include <utility>

#include "runtime/MainThread.h"

namespace ovara {

struct RenderBinding::State : std::enable_shared_from_this<State> {
    explicit State(MainQueue& q) : queue(q) {}

    MainQueue& queue;
    std::function<void()> onInvalidated;  // what a posted re-render does
    Subscription scope;
    bool pending = false;

    void track(const std::function<void()>& pass) {
        OVARA_ASSERT_MAIN_THREAD();
        // Ended first, so writes made by the pass itself do not invalidate it.
        scope.cancel();
        pending = false;
        scope = withObservationTracking(pass, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->invalidate();
        });
    }

    void invalidate() {
        OVARA_ASSERT_MAIN_THREAD();
        pending = true;
        // Held weakly: the binding may be gone, or have rendered meanwhile,
        // by the time the queue runs this.
        queue.post([weak = weak_from_this()] {
            OVARA_ASSERT_MAIN_THREAD();  // a main queue that runs blocks elsewhere is no main queue
            auto self = weak.lock();
            if (!self || !self->pending) return;
            self->pending = false;
            self->onInvalidated();
        });
    }
};

RenderBinding::RenderBinding(MainQueue& queue, std::function<void()> render)
    : state_(std::make_shared<State>(queue)) {
    state_->onInvalidated = [state = state_.get(), render = std::move(render)] { state->track(render); };
    state_->onInvalidated();
}

RenderBinding::RenderBinding(Deferred, MainQueue& queue, std::function<void()> requestRender)
    : state_(std::make_shared<State>(queue)) {
    OVARA_ASSERT_MAIN_THREAD();
    state_->onInvalidated = std::move(requestRender);
}

void RenderBinding::track(const std::function<void()>& pass) { state_->track(pass); }

bool RenderBinding::isPending() const { return state_ && state_->pending; }

}  // namespace ovara
