#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "runtime/Executor.h"

namespace ovara {

// Runs blocks one at a time, in order, on a shared background executor.
// The destructor skips blocks that have not begun and waits for the one
// running, so blocks may use their owner's members.
class SerialRunner {
public:
    explicit SerialRunner(Executor& executor) : executor_(executor) {}
    ~SerialRunner() { close(); }
    SerialRunner(const SerialRunner&) = delete;
    SerialRunner& operator=(const SerialRunner&) = delete;

    void run(std::function<void()> block) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            blocks_.push_back(std::move(block));
            if (pumping_) return;
            pumping_ = true;
        }
        executor_.execute([this] { pump(); });
    }

    // Waits until every block given so far has run.
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !pumping_; });
    }

    // Drops what has not begun and waits for the running block.
    void close() {
        std::unique_lock lock(mutex_);
        closed_ = true;
        blocks_.clear();
        idle_.wait(lock, [this] { return !pumping_; });
    }

private:
    void pump() {
        for (;;) {
            std::function<void()> block;
            {
                std::lock_guard lock(mutex_);
                if (blocks_.empty()) {
                    pumping_ = false;
                    idle_.notify_all();
                    return;
                }
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            block();
        }
    }

    Executor& executor_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> blocks_;
    bool pumping_ = false;
    bool closed_ = false;
};

}  // namespace ovara
