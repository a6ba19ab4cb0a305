#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovara {

// Somewhere to run blocks off the main thread.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void execute(std::function<void()> block) = 0;
};

namespace detail {
// The FIFO of blocks that worker threads wait on.
class BlockQueue {
public:
    void push(std::function<void()> block);
    // The next block; an empty function once stopped and drained.
    std::function<void()> next();
    void stop();
    // Runs blocks until stopped and drained.
    void work() {
        while (auto block = next()) block();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> blocks_;
    bool stopping_ = false;
};
}  // namespace detail

// A named thread that runs blocks one at a time in the order given. The
// destructor finishes the blocks already queued, then joins.
class SerialQueue final : public Executor {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void execute(std::function<void()> block) override;
    // Blocks until everything queued before this call has run.
    void drain();
    const std::string& label() const { return label_; }
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    std::string label_;
    detail::BlockQueue blocks_;
    std::thread thread_;
};

// A small pool for independent background work (availability checks,
// downloads, HTTP requests). The destructor finishes queued work, then joins.
class BackgroundExecutor final : public Executor {
public:
    explicit BackgroundExecutor(unsigned threads = 2);
    ~BackgroundExecutor() override;
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

    void execute(std::function<void()> block) override;

private:
    detail::BlockQueue blocks_;
    std::vector<std::thread> threads_;
};

// Runs blocks inline on the calling thread; for tests of code that takes an
// executor but whose threading is not under test.
class InlineExecutor final : public Executor {
public:
    void execute(std::function<void()> block) override { block(); }
};

}  // namespace ovara
