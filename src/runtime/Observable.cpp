#include "runtime/Observable.h"

#include <algorithm>
#include <atomic>

namespace ovara {

namespace detail {

struct TrackingToken {
    bool fired = false;
    std::function<void()> onChange;
    std::vector<std::weak_ptr<FieldCore>> fields;
    std::uint64_t id = 0;
};

void FieldCore::remove(std::uint64_t id) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; }),
                  entries.end());
}

std::uint64_t nextObserverId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// The fields read by the innermost running tracking scope, if any.
thread_local std::vector<std::shared_ptr<FieldCore>>* currentScope = nullptr;
}

}  // namespace detail

void Subscription::cancel() {
    if (id_ == 0) return;
    if (auto core = core_.lock()) core->remove(id_);
    id_ = 0;
}

Subscription ObservableBase::observe(std::function<void()> onChange) {
    const auto id = detail::nextObserverId();
    core_->entries.push_back({id, std::move(onChange), nullptr});
    return Subscription(core_, id);
}

void ObservableBase::recordAccess() const {
    if (auto* scope = detail::currentScope) {
        if (std::find(scope->begin(), scope->end(), core_) == scope->end()) scope->push_back(core_);
    }
}

void ObservableBase::notify() {
    // Observers may subscribe or unsubscribe while being called: work on a copy.
    const auto entries = core_->entries;
    for (const auto& entry : entries) {
        if (entry.persistent) {
            entry.persistent();
        } else if (entry.oneShot && !entry.oneShot->fired) {
            auto token = entry.oneShot;
            token->fired = true;
            for (auto& weak : token->fields) {
                if (auto field = weak.lock()) field->remove(token->id);
            }
            if (token->onChange) token->onChange();
        }
    }
}

void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange) {
    std::vector<std::shared_ptr<detail::FieldCore>> accessed;
    auto* outer = detail::currentScope;
    detail::currentScope = &accessed;
    try {
        apply();
    } catch (...) {
        detail::currentScope = outer;
        throw;
    }
    detail::currentScope = outer;
    // Reads inside a nested scope count for the outer one as well.
    if (outer) {
        for (auto& f : accessed) {
            if (std::find(outer->begin(), outer->end(), f) == outer->end()) outer->push_back(f);
        }
    }
    if (accessed.empty()) return;
    auto token = std::make_shared<detail::TrackingToken>();
    token->onChange = std::move(onChange);
    token->id = detail::nextObserverId();
    for (auto& field : accessed) {
        token->fields.push_back(field);
        field->entries.push_back({token->id, nullptr, token});
    }
}

}  // namespace ovara
