#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/MainThread.h"

// Main thread only. Observable fields, the handles that end an observation,
// and tracking scopes that record which fields a block of code read.
namespace ovara {

namespace detail {
struct FieldCore;
// One registration: a subscription on one field, or a tracking scope on every
// field its block read. Notification holds it alive while it runs, so an
// observer may cancel itself or others; a cancelled one is never called again.
struct Observer {
    std::function<void()> onChange;
    std::vector<std::weak_ptr<FieldCore>> fields;
    bool oneShot = false;
    bool live = true;
};
struct FieldCore {
    std::vector<std::shared_ptr<Observer>> observers;
    bool destroyed = false;  // the field went away, possibly during its own notification
};
}  // namespace detail

// Ends its observation when cancelled, destroyed or assigned over. A handle
// that observes nothing is inactive.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::Observer> observer) : observer_(std::move(observer)) {}
    Subscription(Subscription&& o) noexcept = default;
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            observer_ = std::move(o.observer_);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel();
    // Still observing: not cancelled, and a tracking scope that has not fired.
    bool isActive() const { return observer_ && observer_->live; }

private:
    std::shared_ptr<detail::Observer> observer_;
};

// The observation machinery shared by every observable field. Reads made
// inside withObservationTracking() are recorded; writes notify observers.
class ObservableBase {
public:
    ObservableBase() = default;
    ObservableBase(const ObservableBase&) = delete;
    ObservableBase& operator=(const ObservableBase&) = delete;
    ~ObservableBase() { core_->destroyed = true; }

    // Calls onChange after every notifying write until the subscription ends.
    [[nodiscard]] Subscription observe(std::function<void()> onChange);

protected:
    void recordAccess() const;
    // Calls the observers registered before this write began. Safe against
    // observers that add or cancel observers, write again, or destroy the field.
    // Returns false when the field was destroyed meanwhile.
    [[nodiscard]] bool notify();

private:
    std::shared_ptr<detail::FieldCore> core_ = std::make_shared<detail::FieldCore>();
};

// Runs apply, recording the observable fields it reads. The first later
// notifying write to any of them calls onChange once; then tracking ends.
// Tracking also ends when the returned handle goes, so a view keeps the handle
// and its closure can never run after the view is gone. Reads inside a nested
// scope count for the enclosing one too.
[[nodiscard]] Subscription withObservationTracking(const std::function<void()>& apply,
                                                   std::function<void()> onChange);

// How a field decides whether a write notifies.
struct NotifyOnChange {};    // types with equality: only when the value differs
struct NotifyEveryWrite {};  // actions, work items, tuples, untyped values

template <class T, class Policy = NotifyOnChange>
class Observable : public ObservableBase {
public:
    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}

    const T& get() const {
        recordAccess();
        return value_;
    }
    // Reads without registering observation.
    const T& peek() const {
        OVARA_ASSERT_MAIN_THREAD();
        return value_;
    }

    // Every write, whichever way it is made, stores the value, notifies only
    // as the policy says, then runs the field's write handler, if any.
    // Returns whether observers were notified.
    bool set(T value) { return store(std::move(value)); }
    Observable& operator=(T value) {
        store(std::move(value));
        return *this;
    }
    // A single read-modify-write that notifies at most once.
    template <class Fn>
    bool modify(Fn&& fn) {
        T copy = value_;
        std::forward<Fn>(fn)(copy);
        return store(std::move(copy));
    }

protected:
    // Runs after every write, also of an equal value that notifies nobody.
    // Installed by the field's owner only (see app/AppStateField.h), so that a
    // writer holding any reference to the field cannot bypass it.
    void setWriteHandler(std::function<void()> handler) { writeHandler_ = std::move(handler); }

private:
    // Takes an rvalue reference: a by-value hand-over here makes GCC 12 warn
    // of an uninitialised string in the comparison.
    bool store(T&& value) {
        OVARA_ASSERT_MAIN_THREAD();
        bool differs = true;
        if constexpr (std::is_same_v<Policy, NotifyOnChange> && std::equality_comparable<T>) {
            differs = !(value == value_);
        }
        value_ = std::move(value);
        if (differs && !notify()) return true;  // an observer destroyed this field
        if (writeHandler_) writeHandler_();
        return differs;
    }

    T value_{};
    std::function<void()> writeHandler_;
};

}  // namespace ovara
