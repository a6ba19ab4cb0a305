#pragma once

#include <pulse/pulseaudio.h>

#include <memory>

namespace ovara::pulse {

// Owning handles for libpulse objects. A context or stream is disconnected
// before its last reference goes; callbacks are cleared first so nothing
// calls back into an owner that is going away.
struct MainloopDeleter {
    void operator()(pa_threaded_mainloop* m) const {
        pa_threaded_mainloop_stop(m);
        pa_threaded_mainloop_free(m);
    }
};
struct ContextDeleter {
    void operator()(pa_context* c) const {
        pa_context_set_state_callback(c, nullptr, nullptr);
        pa_context_set_subscribe_callback(c, nullptr, nullptr);
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct StreamDeleter {
    void operator()(pa_stream* s) const {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_read_callback(s, nullptr, nullptr);
        const auto state = pa_stream_get_state(s);
        if (state == PA_STREAM_READY || state == PA_STREAM_CREATING) pa_stream_disconnect(s);
        pa_stream_unref(s);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* o) const { pa_operation_unref(o); }
};
struct ProplistDeleter {
    void operator()(pa_proplist* p) const { pa_proplist_free(p); }
};

using MainloopPtr = std::unique_ptr<pa_threaded_mainloop, MainloopDeleter>;
using ContextPtr = std::unique_ptr<pa_context, ContextDeleter>;
using StreamPtr = std::unique_ptr<pa_stream, StreamDeleter>;
using OperationPtr = std::unique_ptr<pa_operation, OperationDeleter>;
using ProplistPtr = std::unique_ptr<pa_proplist, ProplistDeleter>;

// Holds the threaded main loop's lock for a scope. The main loop's own
// thread already holds it while it runs callbacks (and may not take it).
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* m) : m_(pa_threaded_mainloop_in_thread(m) ? nullptr : m) {
        if (m_) pa_threaded_mainloop_lock(m_);
    }
    ~MainloopLock() {
        if (m_) pa_threaded_mainloop_unlock(m_);
    }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* m_;
};

}  // namespace ovara::pulse
