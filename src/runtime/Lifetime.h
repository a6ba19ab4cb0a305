#pragma once

#include <memory>
#include <utility>

namespace ovara {

// Lets callbacks hold their owner weakly: the owner keeps a Lifetime member,
// and callbacks made with weakly() do nothing once the owner is gone. Checked
// on the thread that runs the callback, which is the main thread for every
// callback that touches its owner.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    std::weak_ptr<void> token() const { return token_; }

    template <class Fn>
    auto weakly(Fn fn) const {
        return [weak = token(), fn = std::move(fn)](auto&&... args) mutable {
            if (weak.expired()) return;
            fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

}  // namespace ovara
