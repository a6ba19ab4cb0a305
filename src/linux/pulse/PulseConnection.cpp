/*
 * Owns a threaded PulseAudio main loop and one context. It connects without autospawn and retries
 * on a timer while the server is unreachable. When the context becomes ready, it subscribes to
 * server and source events and fetches the server's defaults; from then on, changes reach
 * listeners as connected, disconnected, default-sink-changed, default-source-changed or
 * source-removed events. The blocking queries (defaults, source, sink) first wait for readiness,
 * then start an operation and wait on the main loop's condition until its callback signals or the
 * time runs out. Methods ending in Locked expect the main loop's lock, which libpulse holds while
 * it runs callbacks on the loop's thread.
 */
#include "linux/pulse/PulseConnection.h"

#include <sys/time.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "runtime/Log.h"

namespace ovara::pulse {
namespace {

// An absolute deadline: the current time plus the delay in microseconds. A 2 s delay gives now +
// 2000000 µs.
timeval deadlineAfter(Duration delay) {
    timeval tv{};
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()));
    return tv;
}

// Sinks and sources describe themselves with the same fields.
template <class Info>
DeviceSpec commonSpec(const Info& info) {
    // Null names become empty strings, which callers read as "none".
    DeviceSpec spec;
    spec.name = info.name ? info.name : "";
    spec.index = info.index;
    spec.sampleSpec = info.sample_spec;
    spec.channelMap = info.channel_map;
    return spec;
}

DeviceSpec deviceSpec(const pa_sink_info& info) {
    DeviceSpec spec = commonSpec(info);
    spec.monitorSource = info.monitor_source_name ? info.monitor_source_name : "";
    return spec;
}

DeviceSpec deviceSpec(const pa_source_info& info) { return commonSpec(info); }

ServerDefaults serverDefaults(const pa_server_info& info) {
    return ServerDefaults{info.default_sink_name ? info.default_sink_name : "",
                          info.default_source_name ? info.default_source_name : ""};
}

// Lives on query's stack. A callback fills result, sets done and signals to wake the waiting
// thread.
template <class Result>
struct Query {
    PulseConnection* connection = nullptr;
    bool done = false;
    std::optional<Result> result;
};

// Sink and source lookups answer alike: one entry, then the end of the list.
template <class Info>
void onDeviceInfo(pa_context*, const Info* info, int eol, void* userdata) {
    // Both sink and source lookups use a DeviceSpec result. The entry call fills it. The
    // end-of-list call sets done, and so does an error call, because libpulse then passes a
    // negative eol.
    auto* q = static_cast<Query<DeviceSpec>*>(userdata);
    if (info && !eol) q->result = deviceSpec(*info);
    if (eol) q->done = true;
    q->connection->signal();
}

}  // namespace

// The context is created and its connect started under the lock before the loop thread starts. A
// loop that cannot be created or started throws std::runtime_error.
PulseConnection::PulseConnection(std::optional<std::string> server, std::string applicationName)
    : server_(std::move(server)), applicationName_(std::move(applicationName)), mainloop_(pa_threaded_mainloop_new()) {
    if (!mainloop_) throw std::runtime_error("pa_threaded_mainloop_new failed");
    pa_threaded_mainloop_set_name(mainloop_.get(), "ovara-pulse");
    {
        auto held = lock();
        connectLocked();
    }
    if (pa_threaded_mainloop_start(mainloop_.get()) < 0) throw std::runtime_error("pa_threaded_mainloop_start failed");
}

// closing_ is set first so that callbacks and timers firing during teardown do nothing. The
// listeners are cleared so that none hears a final event. The loop itself is freed only after the
// lock's scope has ended.
PulseConnection::~PulseConnection() {
    {
        auto held = lock();
        closing_ = true;
        listeners_.clear();
        if (reconnectTimer_) {
            pa_threaded_mainloop_get_api(mainloop_.get())->time_free(reconnectTimer_);
            reconnectTimer_ = nullptr;
        }
        context_.reset();
    }
    mainloop_.reset();
}

// Null while the context is still connecting or has failed.
pa_context* PulseConnection::readyContext() const { return ready_ ? context_.get() : nullptr; }

// Each call discards the old context and starts afresh. A context that cannot be created, or a
// connect that fails at once, schedules a retry.
void PulseConnection::connectLocked() {
    if (closing_) return;
    ready_ = false;
    context_.reset();
    ProplistPtr props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, applicationName_.c_str());
    context_.reset(pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_.get()),
                                                applicationName_.c_str(), props.get()));
    if (!context_) return scheduleReconnectLocked();
    pa_context_set_state_callback(context_.get(), &PulseConnection::onContextState, this);
    pa_context_set_subscribe_callback(context_.get(), &PulseConnection::onSubscription, this);
    // Without NOAUTOSPAWN a missing server would be spawned behind our back.
    if (pa_context_connect(context_.get(), server_ ? server_->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        scheduleReconnectLocked();
    }
}

// One timer is reused: it is restarted if it exists, otherwise created.
void PulseConnection::scheduleReconnectLocked() {
    if (closing_) return;
    auto* api = pa_threaded_mainloop_get_api(mainloop_.get());
    const timeval when = deadlineAfter(kReconnectInterval);
    if (reconnectTimer_) {
        api->time_restart(reconnectTimer_, &when);
        return;
    }
    reconnectTimer_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* a, pa_time_event* e, const timeval*, void* self) {
            auto* connection = static_cast<PulseConnection*>(self);
            // Each firing disarms the timer; scheduleReconnectLocked arms it again.
            a->time_restart(e, nullptr);  // disarm until needed again
            if (connection->closing_ || connection->ready_) return;
            const auto state = connection->context_ ? pa_context_get_state(connection->context_.get())
                                                    : PA_CONTEXT_FAILED;
            // A context that is still connecting or connected is left alone.
            if (PA_CONTEXT_IS_GOOD(state)) return;  // an attempt is already under way
            connection->connectLocked();
        },
        this);
}

void PulseConnection::onContextState(pa_context* c, void* userdata) {
    auto* self = static_cast<PulseConnection*>(userdata);
    // Callbacks from a context that has since been replaced are ignored.
    if (c != self->context_.get()) return;
    switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            self->ready_ = true;
            // Clearing the flag lets the next outage be logged again.
            if (std::exchange(self->toldFailure_, false)) {
                log::info(log::Category::audio, "connected to the sound server again");
            }
            // Server changes bring new defaults; source removals go straight to the listeners.
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
            // A subscribe without a completion callback never finishes its operation.
            pa_operation_unref(pa_context_subscribe(
                c, mask, [](pa_context*, int, void* s) { static_cast<PulseConnection*>(s)->signal(); }, self));
            // true makes the first answer announce connected instead of comparing defaults.
            self->refreshDefaultsLocked(true);
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            self->ready_ = false;
            self->logFailureLocked();
            // disconnected is sent only after a connected was announced, so a failed first attempt
            // stays silent.
            if (self->wasReady_) {
                self->wasReady_ = false;
                self->notifyLocked(ServerEvent::disconnected, PA_INVALID_INDEX);
            }
            self->scheduleReconnectLocked();
            break;
        }
        default: break;
    }
    // Wakes any ensureReady waiter whatever the new state.
    self->signal();
}

void PulseConnection::logFailureLocked() {
    // Once per outage: retries every second would otherwise fill the log.
    if (toldFailure_ || closing_) return;
    toldFailure_ = true;
    const int error = context_ ? pa_context_errno(context_.get()) : PA_ERR_UNKNOWN;
    const std::string where = server_ ? *server_ : std::string("the default server");
    log::warning(log::Category::audio, std::string(wasReady_ ? "lost the sound server " : "cannot reach the sound server ") +
                                           where + " (" + pa_strerror(error) + "); trying again every second");
}

// With announceConnected, the first answer sets wasReady_ and sends connected with the fresh
// defaults instead of change events. Otherwise each side is compared: a new default sink alone
// yields only defaultSinkChanged.
void PulseConnection::refreshDefaultsLocked(bool announceConnected) {
    if (!context_ || !ready_) return;
    if (announceConnected) announcePending_ = true;
    pa_operation* op = pa_context_get_server_info(
        context_.get(),
        [](pa_context* c, const pa_server_info* info, void* userdata) {
            auto* self = static_cast<PulseConnection*>(userdata);
            // An answer arriving during shutdown, or one from a replaced context, is dropped.
            if (!info || self->closing_ || c != self->context_.get()) return;
            const ServerDefaults previous = self->defaults_;
            self->defaults_ = serverDefaults(*info);
            if (std::exchange(self->announcePending_, false)) {
                self->wasReady_ = true;
                self->notifyLocked(ServerEvent::connected, PA_INVALID_INDEX);
                return;
            }
            if (previous.sink != self->defaults_.sink) {
                self->notifyLocked(ServerEvent::defaultSinkChanged, PA_INVALID_INDEX);
            }
            if (previous.source != self->defaults_.source) {
                self->notifyLocked(ServerEvent::defaultSourceChanged, PA_INVALID_INDEX);
            }
        },
        this);
    // Only the reference is dropped; the operation still runs and calls back.
    if (op) pa_operation_unref(op);
}

void PulseConnection::onSubscription(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index,
                                     void* userdata) {
    auto* self = static_cast<PulseConnection*>(userdata);
    if (c != self->context_.get()) return;
    // The event type packs a facility and a kind, which the two masks separate.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        self->refreshDefaultsLocked(false);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        self->notifyLocked(ServerEvent::sourceRemoved, index);
    }
}

// The listeners are copied first so that listeners_ may change while they run without disturbing
// the iteration. Each listener gets the defaults as last fetched.
void PulseConnection::notifyLocked(ServerEvent event, std::uint32_t index) {
    std::vector<Listener> listeners;
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    for (const auto& listener : listeners) listener(event, index, defaults_);
}

int PulseConnection::addListener(Listener listener) {
    auto held = lock();
    // Ids only grow, so a removed id never names a later listener.
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void PulseConnection::removeListener(int id) {
    auto held = lock();
    listeners_.erase(id);
}

// Returns at once when done already holds. On the loop's own thread it returns false rather than
// waiting, because that thread is the one that must signal. The timer lives on this stack and is
// freed before returning, so its callback cannot touch a dead Timer.
bool PulseConnection::waitLocked(const std::function<bool()>& done, Duration timeout) {
    if (done()) return true;
    if (pa_threaded_mainloop_in_thread(mainloop_.get())) return false;
    struct Timer {
        PulseConnection* self;
        bool fired = false;
    } timer{this};
    auto* api = pa_threaded_mainloop_get_api(mainloop_.get());
    const timeval when = deadlineAfter(timeout);
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* t = static_cast<Timer*>(userdata);
            t->fired = true;
            t->self->signal();
        },
        &timer);
    while (!done() && !timer.fired) pa_threaded_mainloop_wait(mainloop_.get());
    api->time_free(event);
    return done();
}

// A missing context or a zero errno becomes PA_ERR_CONNECTIONREFUSED, so callers never receive 0
// as a failure.
int PulseConnection::lastError() const {
    auto held = lock();
    const int error = context_ ? pa_context_errno(context_.get()) : 0;
    return error ? error : PA_ERR_CONNECTIONREFUSED;
}

// Returns 0 when ready and PA_ERR_CONNECTIONREFUSED while closing. Otherwise it waits until the
// context is ready, fails or runs out of time. The result is 0, the context's errno, or
// PA_ERR_TIMEOUT when no errno is set.
int PulseConnection::ensureReady(Duration timeout) {
    auto held = lock();
    if (ready_) return 0;
    if (closing_) return PA_ERR_CONNECTIONREFUSED;
    const auto state = context_ ? pa_context_get_state(context_.get()) : PA_CONTEXT_FAILED;
    if (!PA_CONTEXT_IS_GOOD(state)) connectLocked();  // try now rather than at the next retry
    waitLocked(
        [this] {
            if (ready_) return true;
            return !context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()));
        },
        timeout);
    if (ready_) return 0;
    const int error = context_ ? pa_context_errno(context_.get()) : 0;
    return error ? error : PA_ERR_TIMEOUT;
}

template <class Result, class Start>
std::optional<Result> PulseConnection::query(Duration timeout, Start start) {
    const auto begin = Clock::now();
    if (ensureReady(timeout) != 0) return std::nullopt;
    auto held = lock();
    if (!ready_) return std::nullopt;
    Query<Result> q;
    q.connection = this;
    OperationPtr op(start(context_.get(), &q));
    if (!op) return std::nullopt;
    const Duration left = timeout - (Clock::now() - begin);
    waitLocked([&] { return q.done || pa_operation_get_state(op.get()) != PA_OPERATION_RUNNING; },
               left > Duration::zero() ? left : Duration::zero());
    // A still-running operation is cancelled so that its callback cannot touch q after this frame
    // has returned.
    if (pa_operation_get_state(op.get()) == PA_OPERATION_RUNNING) pa_operation_cancel(op.get());
    return q.result;
}

std::optional<ServerDefaults> PulseConnection::defaults(Duration timeout) {
    return query<ServerDefaults>(timeout, [](pa_context* c, Query<ServerDefaults>* q) {
        return pa_context_get_server_info(
            c,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* q = static_cast<Query<ServerDefaults>*>(userdata);
                // done is set even without info, so an error answer ends the wait with no result.
                if (info) q->result = serverDefaults(*info);
                q->done = true;
                q->connection->signal();
            },
            q);
    });
}

std::optional<DeviceSpec> PulseConnection::source(const std::string& name, Duration timeout) {
    // name is captured by reference; the lambda runs inside query, while name is still alive.
    return query<DeviceSpec>(timeout, [&name](pa_context* c, Query<DeviceSpec>* q) {
        return pa_context_get_source_info_by_name(c, name.c_str(), &onDeviceInfo<pa_source_info>, q);
    });
}

std::optional<DeviceSpec> PulseConnection::sink(const std::string& name, Duration timeout) {
    return query<DeviceSpec>(timeout, [&name](pa_context* c, Query<DeviceSpec>* q) {
        return pa_context_get_sink_info_by_name(c, name.c_str(), &onDeviceInfo<pa_sink_info>, q);
    });
}

}  // namespace ovara::pulse
