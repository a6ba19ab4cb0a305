// Main thread.
#include "ui/common/FrameDriver.h"

#include <algorithm>

namespace ovara::ui {

FrameDriver::FrameDriver(MainQueue& queue, Duration interval)
    : queue_(queue), interval_(interval > Duration::zero() ? interval : seconds(1.0 / 60.0)) {}

FrameDriver::~FrameDriver() {
    if (scheduled_) scheduled_->cancel();
}

void FrameDriver::request(Client* client) {
    if (std::find(active_.begin(), active_.end(), client) == active_.end()) active_.push_back(client);
    // A client that needs frames sooner than the pending tick must not wait for it.
    if (scheduled_ && wantedInterval() < scheduledDelay_) {
        scheduled_->cancel();
        scheduled_.reset();
    }
    schedule(interval_);
}

Duration FrameDriver::wantedInterval() const {
    Duration wanted = Duration::max();
    for (const Client* c : active_) wanted = std::min(wanted, std::max(interval_, c->frameInterval()));
    return wanted == Duration::max() ? interval_ : wanted;
}

void FrameDriver::remove(Client* client) {
    std::erase(active_, client);
    if (active_.empty() && scheduled_) {
        scheduled_->cancel();
        scheduled_.reset();
    }
}

void FrameDriver::schedule(Duration delay) {
    if (scheduled_ || active_.empty()) return;
    scheduledDelay_ = delay;
    scheduled_ = queue_.postAfter(delay, [this] { tick(); });
}

void FrameDriver::tick() {
    scheduled_.reset();
    ++frames_;
    const TimePoint t = now();
    // A client may add or remove clients while it runs, so walk a copy and
    // skip the ones that left meanwhile.
    const std::vector<Client*> clients = active_;
    for (Client* c : clients) {
        if (std::find(active_.begin(), active_.end(), c) == active_.end()) continue;
        if (!c->frame(t)) std::erase(active_, c);
    }
    schedule(wantedInterval());
}

}  // namespace ovara::ui
