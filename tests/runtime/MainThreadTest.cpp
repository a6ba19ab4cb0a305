// Main thread; each case makes one call from a thread of its own.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "runtime/MainThread.h"
#include "runtime/Observable.h"
#include "runtime/RenderBinding.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;

TEST(MainThread, TheTestsOwnThreadIsTheMainOneAndOthersAreNot) {
    EXPECT_TRUE(main_thread::isCurrent());
    bool elsewhere = true;
    std::thread([&] { elsewhere = main_thread::isCurrent(); }).join();
    EXPECT_FALSE(elsewhere);
}

// Debug and sanitizer builds stop at a call from the wrong thread, naming it.
TEST(MainThreadDeathTest, ObservationAndBindingsCalledFromAnotherThreadStop) {
    if (!OVARA_CHECKS_THREADS) GTEST_SKIP() << "thread checks are compiled out of release builds";
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    Observable<int> field{1};
    VirtualMainQueue queue;
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"set", [&] { field.set(2); }},
        {"get", [&] { (void)field.get(); }},
        {"peek", [&] { (void)field.peek(); }},
        {"observe", [&] { auto s = field.observe([] {}); }},
        {"binding", [&] { RenderBinding binding(queue, [&] { (void)field.get(); }); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_DEATH(std::thread(call).join(), "called off the main thread") << name;
    }
}
