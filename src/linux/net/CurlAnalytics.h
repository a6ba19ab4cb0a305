#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Analytics.h"

namespace ovara::net {

// Analytics over HTTP: each event is a JSON POST to the configured endpoint,
// made by a thread of its own. send() only queues. Without an endpoint (https,
// or http to this machine) or an application identifier nothing is sent; failed posts are dropped, and so
// are events beyond a small backlog while the endpoint is slow.
class CurlAnalytics final : public Analytics {
public:
    explicit CurlAnalytics(std::optional<std::string> endpoint, std::size_t maxBacklog = 32);
    // Drops what is still queued and abandons the post in flight.
    ~CurlAnalytics() override;
    CurlAnalytics(const CurlAnalytics&) = delete;
    CurlAnalytics& operator=(const CurlAnalytics&) = delete;

    void initialize(const AnalyticsConfiguration& configuration) override;
    void send(const std::string& name, const AnalyticsParameters& parameters) override;

    // Events given up on: over the backlog, or failed to post.
    std::size_t droppedCount() const { return dropped_.load(); }

private:
    void run();

    const std::optional<std::string> endpoint_;
    const std::size_t maxBacklog_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string appIdentifier_;
    std::deque<std::string> backlog_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> dropped_{0};
    std::thread thread_;
};

}  // namespace ovara::net
