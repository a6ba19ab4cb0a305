#include "linux/net/CurlAnalytics.h"

#include "platform/WebAddress.h"
#include "linux/net/CurlRequest.h"

namespace ovara::net {

CurlAnalytics::CurlAnalytics(std::optional<std::string> endpoint, std::size_t maxBacklog)
    : endpoint_(std::move(endpoint)), maxBacklog_(maxBacklog) {
    if (endpoint_ && isWebAddress(*endpoint_)) thread_ = std::thread([this] { run(); });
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
        if (!thread_.joinable() || appIdentifier_.empty()) return;
        if (backlog_.size() >= maxBacklog_) {
            ++dropped_;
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
            if (stopping_) return;
            payload = std::move(backlog_.front());
            backlog_.pop_front();
        }
        if (!httpPostJson(*endpoint_, payload, limits).ok()) ++dropped_;
    }
}

}  // namespace ovara::net
