#pragma once

#include <functional>
#include <utility>

#include "runtime/Observable.h"

namespace ovara {

// An observable field whose change handler runs after every assignment, also
// of an equal value (which notifies nobody).
template <class T>
class HandledObservable : public Observable<T> {
public:
    using Observable<T>::Observable;

    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }

    bool set(T value) {
        bool notified = Observable<T>::set(std::move(value));
        if (handler_) handler_();
        return notified;
    }
    HandledObservable& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    template <class Fn>
    bool modify(Fn&& fn) {
        T copy = this->peek();
        std::forward<Fn>(fn)(copy);
        return set(std::move(copy));
    }

private:
    std::function<void()> handler_;
};

}  // namespace ovara
