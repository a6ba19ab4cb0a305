/*
 * Tests the change-notification rules of Observable and of withObservationTracking. A plain
 * Observable notifies on set only when the new value compares unequal to the old, so NaN, never
 * equal to itself, always notifies. std::function, which has no ==, notifies even for the same
 * callable, and NotifyEveryWrite forces notification for any type. withObservationTracking watches
 * the fields its first function read and calls its handler once, on the first real change to any
 * of them. A subscription from observe lasts as long as its handle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "runtime/Observable.h"
#include "runtime/WorkItem.h"

using namespace ovara;

namespace {

// Writes `second` after `first` and reports whether an observer was told.
template <class Field, class T>
bool notifiesOnSecondWrite(T first, T second) {
    // Subscribes after constructing with first, so only the single set of second can be counted.
    Field field{first};
    int notifications = 0;
    auto sub = field.observe([&] { ++notifications; });
    field.set(second);
    return notifications == 1;
}

}  // namespace

TEST(ObservationRule, WritesNotifyOnlyWhenTheyShould) {
    using Action = std::function<void()>;
    using Pending = std::optional<std::tuple<std::string, bool, int>>;
    const double nan = std::nan("");
    auto sameItem = makeWorkItem([] {});
    Action noop = [] {};
    const Pending tuple = std::make_tuple(std::string("hi"), false, 1);

    struct Case {
        const char* what;
        bool notifies;
        bool actual;
    };
    // Each row pairs the expected outcome with the measured one, and the loop reports the row's
    // label on a mismatch.
    const Case cases[] = {
        {"equal Bool", false, notifiesOnSecondWrite<Observable<bool>>(true, true)},
        {"changed Bool", true, notifiesOnSecondWrite<Observable<bool>>(true, false)},
        {"equal String", false, notifiesOnSecondWrite<Observable<std::string>>(std::string("a"), std::string("a"))},
        {"changed Int", true, notifiesOnSecondWrite<Observable<int>>(1, 2)},
        {"equal optional", false,
         notifiesOnSecondWrite<Observable<std::optional<int>>>(std::optional<int>(), std::optional<int>())},
        {"NaN over NaN", true, notifiesOnSecondWrite<Observable<double>>(nan, nan)},
        {"NaN over a number", true, notifiesOnSecondWrite<Observable<double>>(0.5, nan)},
        {"same action again", true, notifiesOnSecondWrite<Observable<Action>>(noop, noop)},
        {"same work item again", true,
         notifiesOnSecondWrite<Observable<WorkItemPtr, NotifyEveryWrite>>(sameItem, sameItem)},
        {"equal tuple again", true, notifiesOnSecondWrite<Observable<Pending, NotifyEveryWrite>>(tuple, tuple)},
        {"empty tuple again", true,
         notifiesOnSecondWrite<Observable<Pending, NotifyEveryWrite>>(Pending(), Pending())},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.notifies) << c.what;
}

TEST(ObservationRule, ValueIsStoredEvenWithoutNotification) {
    Observable<double> field{std::nan("")};
    field.set(0.25);
    EXPECT_EQ(field.peek(), 0.25);
    struct Tagged {
        int v;
        int tag;
        // Tagged compares only v, so writing {1,2} over {1,1} is an equal write.
        bool operator==(const Tagged& o) const { return v == o.v; }  // tag ignored by equality
    };
    Observable<Tagged> tagged{Tagged{1, 1}};
    // set returns false and notifies no one, yet peek shows tag 2, so the new value is stored
    // anyway.
    EXPECT_FALSE(tagged.set(Tagged{1, 2}));
    EXPECT_EQ(tagged.peek().tag, 2);
}

TEST(ObservationTracking, FiresOnceForTheFirstChangeOfAFieldItRead) {
    Observable<int> read{1}, unread{1};
    int changes = 0;
    // Only read is read under tracking, so unread changing does not count. Neither does read set
    // to its equal value. After the change to 2 the registration is spent, so 3 does not fire
    // again.
    withObservationTracking([&] { (void)read.get(); }, [&] { ++changes; });
    unread.set(2);
    EXPECT_EQ(changes, 0);
    read.set(1);  // equal: no change
    EXPECT_EQ(changes, 0);
    read.set(2);
    read.set(3);
    EXPECT_EQ(changes, 1);
}

TEST(ObservationTracking, RearmingFromTheHandlerFollowsEveryChange) {
    Observable<int> level{0};
    Observable<bool> rarely{false};
    std::vector<int> applied;
    // Each change reruns arm, which reads both fields again and registers afresh. The first run
    // plus 100 changes gives 101 applied values.
    std::function<void()> arm = [&] {
        withObservationTracking(
            [&] {
                applied.push_back(level.get());
                (void)rarely.get();
            },
            [&] { arm(); });
    };
    arm();
    for (int i = 1; i <= 100; ++i) level.set(i);
    EXPECT_EQ(applied.size(), 101u);
    EXPECT_EQ(applied.back(), 100);
    // Re-arming must not pile up stale registrations on the field that never changed.
    int observers = 0;
    auto probe = rarely.observe([&] { ++observers; });
    rarely.set(true);
    // applied growing by exactly one, to 102, shows a single tracking registration was left on
    // rarely after the 100 re-arms.
    EXPECT_EQ(applied.size(), 102u);
    EXPECT_EQ(observers, 1);
}

TEST(ObservationTracking, SubscriptionEndsWithItsHandle) {
    Observable<int> field{0};
    int calls = 0;
    {
        // The subscription ends at the closing brace, so the write of 2 after it is not seen.
        auto sub = field.observe([&] { ++calls; });
        field.set(1);
    }
    field.set(2);
    EXPECT_EQ(calls, 1);
}
