#pragma once

#include <QObject>
#include <thread>

#include "runtime/MainQueue.h"

namespace ovara::qt {

// The main queue on the Qt event loop of the thread that creates it.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(std::function<void()> block) override;
    void postAfter(Duration delay, WorkItemPtr item) override;
    using MainQueue::postAfter;
    TimePoint now() const override { return Clock::now(); }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

private:
    QObject context_;
    std::thread::id mainThread_;
};

}  // namespace ovara::qt
