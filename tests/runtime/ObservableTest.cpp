// Main thread: observation is bound to it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "runtime/Observable.h"
#include "runtime/WorkItem.h"
#include "support/LogRecorder.h"

using namespace ovara;

namespace {

// Writes `second` after `first` and reports whether an observer was told.
template <class Field, class T>
bool notifiesOnSecondWrite(T first, T second) {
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
        bool operator==(const Tagged& o) const { return v == o.v; }  // tag ignored by equality
    };
    Observable<Tagged> tagged{Tagged{1, 1}};
    EXPECT_FALSE(tagged.set(Tagged{1, 2}));
    EXPECT_EQ(tagged.peek().tag, 2);
}

TEST(ObservationTracking, FiresOnceForTheFirstChangeOfAFieldItRead) {
    Observable<int> read{1}, unread{1};
    int changes = 0;
    auto scope = withObservationTracking([&] { (void)read.get(); }, [&] { ++changes; });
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
    Subscription scope;
    std::function<void()> arm = [&] {
        scope = withObservationTracking(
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
    EXPECT_EQ(applied.size(), 102u);
    EXPECT_EQ(observers, 1);
    // The last scope still watches; its handle ends it.
    scope.cancel();
    level.set(-1);
    EXPECT_EQ(applied.size(), 102u);
}

namespace {

// A view that observes a field and reaches into itself when told: if its
// closure ran after the view was gone, AddressSanitizer would report it.
struct View {
    enum class Binding { subscription, trackingScope };
    View(Observable<int>& field, Binding binding) : field(field) {
        if (binding == Binding::subscription) {
            handle = field.observe([this] { seen.push_back(this->field.peek()); });
        } else {
            handle = withObservationTracking([this] { (void)this->field.get(); },
                                             [this] { seen.push_back(this->field.peek()); });
        }
    }
    Observable<int>& field;
    std::vector<int> seen;
    Subscription handle;
};

// Exposes the owner-only write handler, as AppState's handled fields do.
struct HandledInt : Observable<int> {
    using Observable<int>::Observable;
    using Observable<int>::operator=;
    using Observable<int>::setWriteHandler;
};

}  // namespace

TEST(ObservationHandles, ObservationEndsWithItsHandle) {
    for (auto binding : {View::Binding::subscription, View::Binding::trackingScope}) {
        SCOPED_TRACE(binding == View::Binding::subscription ? "subscription" : "tracking scope");
        Observable<int> field{0};
        {
            View gone(field, binding);
        }
        field.set(1);  // must not reach the destroyed view

        View view(field, binding);
        Subscription moved = std::move(view.handle);
        EXPECT_FALSE(view.handle.isActive());
        EXPECT_TRUE(moved.isActive());
        field.set(2);  // the moved handle still observes
        EXPECT_EQ(view.seen, std::vector<int>{2});
        moved = Subscription();  // assigning over ends it
        field.set(3);
        EXPECT_EQ(view.seen, std::vector<int>{2});
    }
}

TEST(SafeNotification, AnObserverRemovedByAnEarlierOneDoesNotRun) {
    // A view destroyed by another observer of the same write, the way a
    // window closed by a state change takes its views with it.
    for (auto binding : {View::Binding::subscription, View::Binding::trackingScope}) {
        Observable<int> field{0};
        std::unique_ptr<View> view;
        auto closer = field.observe([&] { view.reset(); });
        view = std::make_unique<View>(field, binding);
        field.set(1);
        EXPECT_EQ(view, nullptr);
    }
}

TEST(SafeNotification, ObserversAddedOrCancelledDuringAWriteChangeOnlyLaterWrites) {
    Observable<int> field{0};
    std::vector<std::string> calls;
    Subscription first, second, added;
    first = field.observe([&] {
        calls.push_back("first");
        first.cancel();  // leaves while being called
        if (!added.isActive()) added = field.observe([&] { calls.push_back("added"); });
    });
    second = field.observe([&] { calls.push_back("second"); });
    field.set(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    field.set(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "added"}));
}

TEST(SafeNotification, AWriteFromAnObserverNotifiesEveryoneOfBothValues) {
    Observable<int> field{0};
    std::vector<int> seenByA, seenByB;
    auto a = field.observe([&] {
        seenByA.push_back(field.peek());
        if (field.peek() == 1) field.set(2);
    });
    auto b = field.observe([&] { seenByB.push_back(field.peek()); });
    field.set(1);
    EXPECT_EQ(seenByA, (std::vector<int>{1, 2}));
    EXPECT_EQ(seenByB.size(), 2u);  // B learns of both writes, and sees the last value
    EXPECT_EQ(seenByB.back(), 2);
}

TEST(SafeNotification, AFieldDestroyedByItsObserverIsNotTouchedAgain) {
    auto field = std::make_unique<HandledInt>(0);
    int handled = 0, later = 0;
    field->setWriteHandler([&] { ++handled; });
    auto destroyer = field->observe([&] { field.reset(); });
    auto after = field->observe([&] { ++later; });
    field->set(1);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(later, 1);     // observers of that write still hear of it
    EXPECT_EQ(handled, 0);   // but the gone field's handler does not run
    destroyer.cancel();      // handles outlive their field safely
}

TEST(SafeNotification, AFailingObserverIsLoggedAndTheOthersStillRun) {
    ovara::testing::LogRecorder log;
    Observable<int> field{0};
    int others = 0;
    auto failing = field.observe([] { throw std::runtime_error("bad glyph cache"); });
    auto other = field.observe([&] { ++others; });
    field.set(1);
    EXPECT_EQ(others, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("bad glyph cache"), std::string::npos);
}

TEST(ObservationRule, TheWriteHandlerRunsForEveryWriteThroughAnyReference) {
    HandledInt field{0};
    int handled = 0, notified = 0;
    field.setWriteHandler([&] { ++handled; });
    auto sub = field.observe([&] { ++notified; });
    Observable<int>& plain = field;  // how generic code and views hold a field
    plain.set(0);
    plain = 1;
    plain.modify([](int& v) { v += 1; });
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(notified, 2);
}
