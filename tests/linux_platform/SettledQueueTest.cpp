/*
 * Checks SettledQueue against a session whose settling is the OR of two observable flags, on a
 * virtual main queue. While nothing is settling, a callback given to whenSettled runs at once, and
 * callbacks run in the order they were given. While something is settling, callbacks wait. They
 * run only from a later turn of the queue, which reads settling() again when it runs, never inside
 * the write that changed a flag. A callback that starts something holds back those behind it, and
 * destroying the SettledQueue drops any look still posted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main/SettledQueue.h"
#include "runtime/Observable.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;

namespace {

// The session's settling as the application reads it: a start under way, or
// a restart still to come.
struct Session {
    // Both flags start false, so a fresh Fixture is settled and callbacks run at once.
    Observable<bool> starting{false};
    Observable<bool> restartDue{false};
    bool settling() const { return starting.get() || restartDue.get(); }
};

struct Fixture {
    VirtualMainQueue queue;
    Session session;
    // Declared after queue and session, so it is built after them and destroyed before them; the
    // predicate reads the session afresh each time it is asked.
    SettledQueue settled{queue, [this] { return session.settling(); }};
    std::vector<std::string> ran;

    std::function<void()> noting(std::string name) {
        // The name is moved into the lambda, so each callback keeps its own copy.
        return [this, name = std::move(name)] { ran.push_back(name); };
    }
};

}  // namespace

TEST(SettledQueue, RunsAtOnceWhenSettledInTheOrderTheyCame) {
    Fixture f;
    f.settled.whenSettled([&] {
        f.ran.push_back("first");
        f.settled.whenSettled(f.noting("added by the first"));
        f.ran.push_back("first, after adding");
    });
    // Traced: "first" runs at once and queues its own callback, which runs only once "first, after
    // adding" is noted; "second" is given after that drain, so it comes last.
    f.settled.whenSettled(f.noting("second"));
    EXPECT_EQ(f.ran, (std::vector<std::string>{"first", "first, after adding", "added by the first", "second"}))
        << "one added while the first runs comes after it, not inside it";
}

TEST(SettledQueue, WaitsUntilSettledAndRunsFromTheQueueNotInsideTheWrite) {
    Fixture f;
    f.session.starting.set(true);
    f.settled.whenSettled(f.noting("first"));
    f.settled.whenSettled(f.noting("second"));
    // Thirty virtual seconds with a start still under way release nothing: time alone does not
    // settle.
    f.queue.advanceSeconds(30);
    EXPECT_TRUE(f.ran.empty()) << "a start under way";

    // The start ends and the source change it met schedules its restart, in one turn.
    f.session.starting.set(false);
    EXPECT_TRUE(f.ran.empty()) << "not inside the write";
    f.session.restartDue.set(true);
    // When the posted look runs, restartDue is already true, so settling() still holds and both
    // wait.
    f.queue.runUntilIdle();
    EXPECT_TRUE(f.ran.empty()) << "the change that ended the start was not the whole of it";

    f.session.restartDue.set(false);
    f.queue.runUntilIdle();
    EXPECT_EQ(f.ran, (std::vector<std::string>{"first", "second"}));
}

TEST(SettledQueue, OneThatStartsSomethingHoldsBackThoseAfterIt) {
    Fixture f;
    f.session.starting.set(true);
    f.settled.whenSettled([&] {
        f.ran.push_back("a toggle that starts");
        // Starting again from inside a callback makes settling true mid-drain, so the drain stops
        // after this one.
        f.session.starting.set(true);
    });
    f.settled.whenSettled(f.noting("the next toggle"));
    f.session.starting.set(false);
    f.queue.runUntilIdle();
    EXPECT_EQ(f.ran, std::vector<std::string>{"a toggle that starts"});
    f.settled.whenSettled(f.noting("a later one"));
    f.queue.runUntilIdle();
    EXPECT_EQ(f.ran.size(), 1u) << "none passes the ones that wait";

    f.session.starting.set(false);
    f.queue.runUntilIdle();
    EXPECT_EQ(f.ran, (std::vector<std::string>{"a toggle that starts", "the next toggle", "a later one"}));
}

TEST(SettledQueue, NothingRunsOnceItIsGone) {
    VirtualMainQueue queue;
    Session session;
    bool ran = false;
    auto settled = std::make_unique<SettledQueue>(queue, [&] { return session.settling(); });
    session.starting.set(true);
    settled->whenSettled([&] { ran = true; });
    session.starting.set(false);  // a look from the queue is due
    // The look posted by the write above is still on the queue when the SettledQueue goes.
    settled.reset();
    queue.runUntilIdle();
    EXPECT_FALSE(ran);
}
