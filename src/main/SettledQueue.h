#pragma once

// Main thread. Blocks that wait for the session to settle: each runs once it
// has, in the order they came, and only while it still has; a block that
// starts something (a toggle that starts listening) holds back those after it.
#include <deque>
#include <functional>

#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"
#include "runtime/Observable.h"

namespace ovara {

class SettledQueue {
public:
    // `settling` says whether the session is still on its way somewhere; read
    // inside withObservationTracking(), its changes are observed.
    SettledQueue(MainQueue& queue, std::function<bool()> settling);
    SettledQueue(const SettledQueue&) = delete;
    SettledQueue& operator=(const SettledQueue&) = delete;

    // Calls `then` at once when the session has settled and nothing waits
    // before it, else from the main queue once it has.
    void whenSettled(std::function<void()> then);

private:
    void run();

    MainQueue& queue_;
    std::function<bool()> settling_;
    std::deque<std::function<void()>> waiting_;
    bool running_ = false;
    Subscription watch_;
    Lifetime lifetime_;
};

}  // namespace ovara
