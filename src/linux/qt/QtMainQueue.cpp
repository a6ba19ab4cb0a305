/*
 * Runs work on the event loop of the constructing thread through a private QObject; postAfter arms
 * its timer there, posting the arming first when called from another thread.
 */
#include "linux/qt/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>
#include <chrono>

namespace ovara::qt {

QtMainQueue::QtMainQueue() : mainThread_(std::this_thread::get_id()) {}

QtMainQueue::~QtMainQueue() { destroyLiveTasks(); }

void QtMainQueue::post(std::function<void()> block) {
    // Queued invocations on a context object are dropped when it is destroyed.
    QMetaObject::invokeMethod(&context_, std::move(block), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(Duration delay, WorkItemPtr item) {
    // A negative delay becomes zero, so the timer fires on the next loop pass.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    auto arm = [this, ms, item] {
        QTimer::singleShot(ms, Qt::PreciseTimer, &context_, [item] { item->perform(); });
    };
    if (isMainThread()) {
        arm();
    } else {
        post(std::move(arm));
    }
}

}  // namespace ovara::qt
