#pragma once

#include <functional>
#include <mutex>

namespace ovara {

// An optional callback that one thread installs or clears while others call
// it. The call copies the function under the lock and runs it outside.
template <class... Args>
class Callback {
public:
    using Function = std::function<void(Args...)>;

    Callback() = default;
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    void set(Function fn) {
        std::lock_guard lock(mutex_);
        fn_ = std::move(fn);
    }
    void clear() { set(nullptr); }
    Function get() const {
        std::lock_guard lock(mutex_);
        return fn_;
    }
    explicit operator bool() const { return static_cast<bool>(get()); }
    // Calls the callback when one is installed; returns whether it was.
    template <class... CallArgs>
    bool operator()(CallArgs&&... args) const {
        Function fn = get();
        if (!fn) return false;
        fn(std::forward<CallArgs>(args)...);
        return true;
    }

private:
    mutable std::mutex mutex_;
    Function fn_;
};

}  // namespace ovara
