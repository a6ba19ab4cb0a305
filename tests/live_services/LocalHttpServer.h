#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovara::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for tests: records every
// request, answers GETs from the bodies set with serve() or the redirects set
// with redirect() (404 otherwise) and POSTs with 204. When holding, it accepts connections and reads requests but
// answers none until release() — an endpoint that never replies.
class LocalHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string contentType;
        std::string body;
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::string url(const std::string& path) const;
    void serve(const std::string& path, std::string body);
    // Answers GETs of the path with 302 Found to the location.
    void redirect(const std::string& path, std::string location);
    void hold() { holding_ = true; }
    void release();

    std::vector<Request> requests() const;
    // Waits, up to the timeout, until `count` requests have arrived.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // A port on 127.0.0.1 that nothing listens on.
    static int closedPort();

private:
    void acceptLoop();
    void handle(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holding_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::string> redirects_;
    std::vector<Request> requests_;
    std::vector<int> heldClients_;
    std::thread thread_;
};

}  // namespace ovara::testing
