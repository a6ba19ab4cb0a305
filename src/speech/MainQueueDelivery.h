#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "runtime/MainQueue.h"
#include "runtime/MainThread.h"

namespace ovara {

// Lets a platform thread hand work for a back end to the main queue. The
// block runs only if the back end still exists when it runs; the check and
// the call both happen on the main thread, where the back end is destroyed.
template <class Owner>
class MainQueueDelivery {
public:
    MainQueueDelivery(MainQueue& queue, Owner* owner, std::weak_ptr<void> ownerToken)
        : queue_(queue), owner_(owner), ownerToken_(std::move(ownerToken)) {}

    MainQueue& queue() const { return queue_; }

    void post(std::function<void(Owner&)> fn) const { queue_.post(guarded(std::move(fn))); }
    WorkItemPtr postAfter(Duration delay, std::function<void(Owner&)> fn) const {
        return queue_.postAfter(delay, guarded(std::move(fn)));
    }

private:
    std::function<void()> guarded(std::function<void(Owner&)> fn) const {
        return [token = ownerToken_, owner = owner_, fn = std::move(fn)] {
            OVARA_ASSERT_MAIN_THREAD();
            if (!token.expired()) fn(*owner);
        };
    }

    MainQueue& queue_;
    Owner* owner_;
    std::weak_ptr<void> ownerToken_;
};

}  // namespace ovara
