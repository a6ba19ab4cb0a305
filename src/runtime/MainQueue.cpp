/*
 * Destroys coroutine frames still adopted when the queue dies, snapshotting and clearing the set
 * on each pass because destroying frames can change it.
 */
#include "runtime/MainQueue.h"

#include <vector>

namespace ovara {

MainQueue::~MainQueue() { destroyLiveTasks(); }

void MainQueue::destroyLiveTasks() {
    while (!liveTasks_.empty()) {
        std::vector<void*> roots(liveTasks_.begin(), liveTasks_.end());
        liveTasks_.clear();
        for (void* address : roots) std::coroutine_handle<>::from_address(address).destroy();
    }
}

}  // namespace ovara
