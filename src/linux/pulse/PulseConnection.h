#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "runtime/Time.h"
#include "linux/pulse/PulseHandles.h"

namespace ovara::pulse {

// What a listener hears about the server.
enum class ServerEvent {
    connected,             // ready (again); defaults are known
    disconnected,          // the server went away; reconnect attempts follow
    defaultSinkChanged,
    defaultSourceChanged,
    sourceRemoved,         // `index` is the source's index
};

struct ServerDefaults {
    std::string sink;
    std::string source;
};

struct DeviceSpec {
    std::string name;
    std::uint32_t index = PA_INVALID_INDEX;
    pa_sample_spec sampleSpec{};
    pa_channel_map channelMap{};
    std::string monitorSource;  // sinks only
};

// One connection to the PulseAudio server for the whole process: a threaded
// main loop and a context that reconnects by itself (every second) after the
// server goes away. Everything runs under the main loop's lock; listeners are
// called on the main loop's thread with the lock held and must not block.
// Calls from other threads never wait longer than the given timeout, so a
// missing or stuck server gives an error, never a hang.
class PulseConnection {
public:
    static constexpr Duration kDefaultTimeout = std::chrono::milliseconds(1500);
    static constexpr Duration kReconnectInterval = std::chrono::seconds(1);

    // `server` as libpulse takes it (e.g. "unix:/run/.../native"); none = the default.
    explicit PulseConnection(std::optional<std::string> server = std::nullopt,
                             std::string applicationName = "Ovara");
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* mainloop() const { return mainloop_.get(); }
    MainloopLock lock() const { return MainloopLock(mainloop_.get()); }
    // Lock held. Null while not connected.
    pa_context* readyContext() const;

    // These wait on the server: any thread but the main loop's, and never the
    // app's main thread. 0 when ready, else a PA_ERR_* code.
    int ensureReady(Duration timeout = kDefaultTimeout);
    // Fresh answers from the server.
    std::optional<ServerDefaults> defaults(Duration timeout = kDefaultTimeout);
    std::optional<DeviceSpec> source(const std::string& name, Duration timeout = kDefaultTimeout);
    std::optional<DeviceSpec> sink(const std::string& name, Duration timeout = kDefaultTimeout);
    // The last error of the context, or PA_ERR_CONNECTIONREFUSED when there is none.
    int lastError() const;

    // Cached defaults, lock held.
    const ServerDefaults& cachedDefaults() const { return defaults_; }

    using Listener = std::function<void(ServerEvent event, std::uint32_t index, const ServerDefaults& defaults)>;
    int addListener(Listener listener);
    void removeListener(int id);

    // Lock held, not on the main loop's thread: waits until `done` holds or
    // the timeout passes. Callbacks signal the main loop to wake it.
    bool waitLocked(const std::function<bool()>& done, Duration timeout);
    void signal() const { pa_threaded_mainloop_signal(mainloop_.get(), 0); }

private:
    void connectLocked();
    void scheduleReconnectLocked();
    void notifyLocked(ServerEvent event, std::uint32_t index);
    void logFailureLocked();
    void refreshDefaultsLocked(bool announceConnected);
    static void onContextState(pa_context* c, void* self);
    static void onSubscription(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    template <class Result, class Start>
    std::optional<Result> query(Duration timeout, Start start);

    std::optional<std::string> server_;
    std::string applicationName_;
    MainloopPtr mainloop_;
    ContextPtr context_;
    bool ready_ = false;
    bool wasReady_ = false;
    bool closing_ = false;
    bool announcePending_ = false;
    bool toldFailure_ = false;
    pa_time_event* reconnectTimer_ = nullptr;
    ServerDefaults defaults_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

}  // namespace ovara::pulse
