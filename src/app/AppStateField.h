#pragma once

#include <functional>
#include <utility>

#include "runtime/Observable.h"

// Main thread only.
namespace ovara {

// An observable field whose change handler runs after every assignment, also
// of an equal value (which notifies nobody). The handler lives in the field's
// one write path, so writes through a plain Observable<T>& run it too; only
// the owner, holding this type, can install it.
template <class T>
class HandledObservable : public Observable<T> {
public:
    using Observable<T>::Observable;
    using Observable<T>::operator=;

    void setHandler(std::function<void()> handler) { this->setWriteHandler(std::move(handler)); }
};

}  // namespace ovara
