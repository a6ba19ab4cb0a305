// Main thread only.
#include "runtime/Observable.h"

#include <algorithm>
#include <exception>
#include <string>

#include "runtime/Log.h"
#include "runtime/MainThread.h"

namespace ovara {

namespace {

// The fields read by the innermost running tracking scope, if any.
thread_local std::vector<std::shared_ptr<detail::FieldCore>>* currentScope = nullptr;

// Makes a tracking scope current for its lifetime, also when apply throws.
class ScopeRecording {
public:
    explicit ScopeRecording(std::vector<std::shared_ptr<detail::FieldCore>>& accessed)
        : outer_(std::exchange(currentScope, &accessed)) {}
    ~ScopeRecording() { currentScope = outer_; }
    ScopeRecording(const ScopeRecording&) = delete;
    ScopeRecording& operator=(const ScopeRecording&) = delete;
    std::vector<std::shared_ptr<detail::FieldCore>>* outer() const { return outer_; }

private:
    std::vector<std::shared_ptr<detail::FieldCore>>* outer_;
};

void detach(detail::Observer& observer) {
    observer.live = false;
    for (const auto& weak : observer.fields) {
        if (auto field = weak.lock()) {
            std::erase_if(field->observers, [&](const auto& o) { return o.get() == &observer; });
        }
    }
    observer.fields.clear();
}

void addUnique(std::vector<std::shared_ptr<detail::FieldCore>>& fields, const std::shared_ptr<detail::FieldCore>& f) {
    if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
}

}  // namespace

void Subscription::cancel() {
    if (!observer_) return;
    OVARA_ASSERT_MAIN_THREAD();
    detach(*observer_);
    observer_.reset();
}

Subscription ObservableBase::observe(std::function<void()> onChange) {
    OVARA_ASSERT_MAIN_THREAD();
    auto observer = std::make_shared<detail::Observer>();
    observer->onChange = std::move(onChange);
    observer->fields.push_back(core_);
    core_->observers.push_back(observer);
    return Subscription(std::move(observer));
}

void ObservableBase::recordAccess() const {
    OVARA_ASSERT_MAIN_THREAD();
    if (currentScope) addUnique(*currentScope, core_);
}

bool ObservableBase::notify() {
    OVARA_ASSERT_MAIN_THREAD();
    // Work on a snapshot held alive locally: observers added by this write's
    // observers wait for the next write, and cancelled ones are skipped by
    // their mark. Nothing below touches `this`, which an observer may destroy.
    const auto core = core_;
    if (core->observers.empty()) return true;
    const auto snapshot = core->observers;
    for (const auto& observer : snapshot) {
        if (!observer->live) continue;
        if (observer->oneShot) detach(*observer);
        try {
            observer->onChange();
        } catch (const std::exception& e) {
            // One failing view must not keep the change from the others.
            log::warning(log::Category::app, std::string("an observer failed on a change and was skipped: ") + e.what());
        } catch (...) {
            log::warning(log::Category::app, "an observer failed on a change with an unknown error and was skipped");
        }
    }
    return !core->destroyed;
}

Subscription withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange) {
    std::vector<std::shared_ptr<detail::FieldCore>> accessed;
    {
        ScopeRecording recording(accessed);
        apply();
        if (auto* outer = recording.outer()) {
            for (const auto& f : accessed) addUnique(*outer, f);
        }
    }
    if (accessed.empty()) return {};
    auto observer = std::make_shared<detail::Observer>();
    observer->onChange = std::move(onChange);
    observer->oneShot = true;
    for (const auto& field : accessed) {
        observer->fields.push_back(field);
        field->observers.push_back(observer);
    }
    return Subscription(std::move(observer));
}

}  // namespace ovara
