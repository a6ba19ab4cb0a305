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

// Main thread for the calls; posts go out on a thread of its own.
// Analytics over HTTP: each event is a JSON POST to the configured endpoint.
// send() only queues. Without a usable endpoint (https, or http to this
// machine) or an application identifier nothing is sent; failed posts are
// dropped, and so are events beyond a small backlog while the endpoint is slow.
// Each kind of loss is logged once.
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

    const std::string endpoint_;  // checked and normalised; empty when none is usable
    const std::size_t maxBacklog_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string appIdentifier_;
    std::deque<std::string> backlog_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> dropped_{0};
    std::atomic<bool> toldOverflow_{false};
    std::atomic<bool> toldFailure_{false};
    std::thread thread_;
};

}  // namespace ovara::net
