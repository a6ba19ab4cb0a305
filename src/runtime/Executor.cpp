/*
 * Runs queued std::function blocks on worker threads: each executor owns a mutex-guarded FIFO
 * whose work() loop its threads run. SerialQueue has one named thread, so its blocks run in order,
 * while BackgroundExecutor spreads them over a pool. Destruction calls stop(), lets the workers
 * finish what is already queued, then joins them.
 */
#include "runtime/Executor.h"

#include <pthread.h>

namespace ovara {

namespace detail {

void BlockQueue::push(std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    wake_.notify_one();
}

std::function<void()> BlockQueue::next() {
    std::unique_lock lock(mutex_);
    // The predicate absorbs spurious wakeups; after stop(), queued blocks are still handed out
    // before the empty function that ends work().
    wake_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
    if (blocks_.empty()) return {};
    auto block = std::move(blocks_.front());
    blocks_.pop_front();
    return block;
}

void BlockQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

}  // namespace detail

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { blocks_.work(); });
    // Thread names are limited to 15 characters; keep the tail, which is the distinctive part.
    std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(thread_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    blocks_.stop();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::execute(std::function<void()> block) { blocks_.push(std::move(block)); }

void SerialQueue::drain() {
    // A block on this queue waiting for its own sentinel could never finish, so drain() returns at
    // once on the queue's thread.
    if (isCurrent()) return;
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    execute([&] {
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

BackgroundExecutor::BackgroundExecutor(unsigned threads) {
    // Zero workers would leave every block queued forever.
    if (threads == 0) threads = 1;
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { blocks_.work(); });
}

BackgroundExecutor::~BackgroundExecutor() {
    blocks_.stop();
    for (auto& t : threads_) t.join();
}

void BackgroundExecutor::execute(std::function<void()> block) { blocks_.push(std::move(block)); }

}  // namespace ovara
