/*
 * Queues analytics events on the calling thread and posts them one at a time, oldest first, from a
 * single worker thread that starts only when the endpoint passes the address check. send() turns
 * each event into JSON under the mutex and wakes the worker. The worker waits on the condition
 * variable, takes the front payload and posts it outside the lock. The destructor sets stopping_,
 * wakes the worker and joins it. stopping_ also serves as the transfer's cancel flag, so a post in
 * flight is cut short.
 */
#include "linux/net/CurlAnalytics.h"

#include "linux/net/AnalyticsPayload.h"
#include "linux/net/CurlRequest.h"
#include "linux/net/WebAddress.h"
#include "runtime/Log.h"

namespace ovara::net {

namespace {
// A refused endpoint comes back as the empty url, and an empty endpoint_ keeps the worker thread
// from starting.
std::string usableEndpoint(const std::optional<std::string>& endpoint) {
    if (!endpoint) return {};
    CheckedAddress checked = checkWebAddress(*endpoint);
    if (!checked.ok()) log::warning(log::Category::net, "analytics endpoint " + log::quoted(*endpoint) + " not used: " + checked.refusal);
    return checked.url;
}
}  // namespace

CurlAnalytics::CurlAnalytics(std::optional<std::string> endpoint, std::size_t maxBacklog)
    : endpoint_(usableEndpoint(endpoint)), maxBacklog_(maxBacklog) {
    if (!endpoint_.empty()) thread_ = std::thread([this] { run(); });
}

CurlAnalytics::~CurlAnalytics() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CurlAnalytics::initialize(const AnalyticsConfiguration& configuration) {
    std::lock_guard lock(mutex_);
    appIdentifier_ = configuration.appIdentifier;
}

void CurlAnalytics::send(const std::string& name, const AnalyticsParameters& parameters) {
    {
        std::lock_guard lock(mutex_);
        // Until initialize() has given a non-empty identifier, every event is silently discarded
        // rather than queued.
        if (!thread_.joinable() || appIdentifier_.empty()) return;
        if (backlog_.size() >= maxBacklog_) {
            ++dropped_;
            log::warnOnce(toldOverflow_, log::Category::net,
                          "analytics events dropped: the endpoint is not keeping up (backlog of " +
                              std::to_string(maxBacklog_) + ")");
            return;
        }
        backlog_.push_back(analyticsPayloadJson(appIdentifier_, name, parameters));
    }
    wake_.notify_one();
}

void CurlAnalytics::run() {
    HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(3000);
    limits.totalTimeout = std::chrono::milliseconds(5000);
    limits.maxBodyBytes = 64 * 1024;
    limits.cancel = &stopping_;
    while (true) {
        std::string payload;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !backlog_.empty(); });
            // Stopping is checked before the backlog, so events still queued at shutdown are never
            // posted.
            if (stopping_) return;
            payload = std::move(backlog_.front());
            backlog_.pop_front();
        }
        const HttpResponse response = httpPostJson(endpoint_, payload, limits);
        if (response.ok()) continue;
        ++dropped_;
        // A post that failed because shutdown cancelled it is still counted, but it is not logged.
        if (!stopping_) log::warnOnce(toldFailure_, log::Category::net, "analytics event dropped: " + response.error);
    }
}

}  // namespace ovara::net
