#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ovara {

namespace detail {
struct TrackingToken;
struct FieldCore {
    struct Entry {
        std::uint64_t id;
        std::function<void()> persistent;         // set for subscriptions
        std::shared_ptr<TrackingToken> oneShot;   // set for tracking scopes
    };
    std::vector<Entry> entries;
    void remove(std::uint64_t id);
};
std::uint64_t nextObserverId();
}  // namespace detail

// Removes its observer when destroyed.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::FieldCore> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
    Subscription(Subscription&& o) noexcept : core_(std::move(o.core_)), id_(std::exchange(o.id_, 0)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            core_ = std::move(o.core_);
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    ~Subscription() { cancel(); }
    void cancel();

private:
    std::weak_ptr<detail::FieldCore> core_;
    std::uint64_t id_ = 0;
};

// The observation machinery shared by every observable field. Reads made
// inside withObservationTracking() are recorded; writes notify observers.
// Everything here is main-thread only.
class ObservableBase {
public:
    ObservableBase() = default;
    ObservableBase(const ObservableBase&) = delete;
    ObservableBase& operator=(const ObservableBase&) = delete;

    // Calls onChange after every notifying write until the subscription ends.
    [[nodiscard]] Subscription observe(std::function<void()> onChange);

protected:
    void recordAccess() const;
    void notify();

private:
    friend void withObservationTracking(const std::function<void()>&, std::function<void()>);
    std::shared_ptr<detail::FieldCore> core_ = std::make_shared<detail::FieldCore>();
};

// Runs apply, recording the observable fields it reads. The first later
// notifying write to any of them calls onChange once; then tracking ends.
void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange);

// How a field decides whether a write notifies.
struct NotifyOnChange {};   // types with equality: only when the value differs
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
    const T& peek() const { return value_; }

    // Stores the value in every case; notifies only as the policy says.
    // Returns whether observers were notified.
    bool set(T value) {
        bool differs = true;
        if constexpr (std::is_same_v<Policy, NotifyOnChange> && std::equality_comparable<T>) {
            differs = !(value == value_);
        }
        value_ = std::move(value);
        if (differs) notify();
        return differs;
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // A single read-modify-write that notifies at most once.
    template <class Fn>
    bool modify(Fn&& fn) {
        T copy = value_;
        std::forward<Fn>(fn)(copy);
        return set(std::move(copy));
    }

private:
    T value_{};
};

}  // namespace ovara
