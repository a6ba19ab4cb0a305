#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "runtime/Task.h"
#include "linux/qt/QtMainQueue.h"

using namespace ovara;
using ovara::qt::QtMainQueue;

namespace {

int argc = 1;
char arg0[] = "ovara-tests";
char* argv[] = {arg0, nullptr};

// Runs the event loop until `done` holds, bounded.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace

TEST(QtMainQueueThreaded, BlocksFromOtherThreadsRunOnTheMainThreadInOrder) {
    QCoreApplication app(argc, argv);
    qt::QtMainQueue queue;
    std::vector<int> ran;
    std::thread::id where;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) queue.post([&ran, &where, i] {
            ran.push_back(i);
            where = std::this_thread::get_id();
        });
    });
    poster.join();
    ASSERT_TRUE(spinUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(QtMainQueueThreaded, DelayedItemsFromAnyThreadRunUnlessCancelled) {
    QCoreApplication app(argc, argv);
    qt::QtMainQueue queue;
    bool ran = false, cancelledRan = false;
    WorkItemPtr cancelled;
    std::thread poster([&] {
        queue.postAfter(std::chrono::milliseconds(20), [&] { ran = true; });
        cancelled = queue.postAfter(std::chrono::milliseconds(10), [&] { cancelledRan = true; });
        cancelled->cancel();
    });
    poster.join();
    ASSERT_TRUE(spinUntil([&] { return ran; }));
    EXPECT_FALSE(cancelledRan);
}
