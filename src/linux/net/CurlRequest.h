#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace ovara::net {

struct HttpResponse {
    long status = 0;      // HTTP status; 0 when no answer came
    std::string body;
    std::string error;    // why no usable answer came, empty otherwise
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

// Bounds for one request. `cancel`, when given, aborts the transfer as soon
// as it turns true (checked several times a second).
struct HttpLimits {
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds totalTimeout{10000};
    std::size_t maxBodyBytes = 1 << 20;
    const std::atomic<bool>* cancel = nullptr;
};

// Blocking requests for background threads. Only web addresses are fetched
// (https, or plain http to this machine; see WebAddress.h), others fail at
// once; redirects lead to https only.
HttpResponse httpGet(const std::string& url, const HttpLimits& limits = {});
HttpResponse httpPostJson(const std::string& url, const std::string& json, const HttpLimits& limits = {});

}  // namespace ovara::net
