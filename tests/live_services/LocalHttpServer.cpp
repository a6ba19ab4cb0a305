/*
 * Provides a small HTTP/1.1 server on the loopback address for tests. One background thread
 * accepts connections and answers them one at a time with canned bodies, redirects, 404s or 204s,
 * recording every request it reads. Test threads set bodies and redirects and read the recorded
 * requests under the same mutex, and waitForRequests sleeps on a condition variable that is
 * notified after each request. In hold mode, connections are read and recorded but parked
 * unanswered until release() or destruction closes them.
 */
#include "live_services/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace ovara::testing {

namespace {

int bindLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back.
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind");
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

std::string lower(std::string text) {
    // The unsigned char cast keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void writeAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; on any
        // error, the rest of the text is dropped.
        auto n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
    listener_ = bindLoopback(port_);
    listen(listener_, 16);
    // Started last, once the listener is ready.
    thread_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
    stopping_ = true;
    // The loop notices stopping_ within one 50 ms poll, so the join waits about that long plus any
    // request being handled.
    thread_.join();
    // Held clients are closed after the join, so none can be parked afterwards.
    release();
    close(listener_);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::serve(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[path] = std::move(body);
}

void LocalHttpServer::redirect(const std::string& path, std::string location) {
    std::lock_guard lock(mutex_);
    redirects_[path] = std::move(location);
}

void LocalHttpServer::release() {
    holding_ = false;
    std::vector<int> held;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and closed outside it; clearing holding_ first sends later
        // connections straight to normal answers.
        held.swap(heldClients_);
    }
    for (int fd : held) close(fd);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Returns false if fewer than count requests were recorded within the timeout.
bool LocalHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

int LocalHttpServer::closedPort() {
    int port = 0;
    // The port is free again after the close, so a connection to it finds no listener.
    close(bindLoopback(port));
    return port;
}

void LocalHttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd fd{listener_, POLLIN, 0};
        // Polling with a 50 ms limit instead of blocking in accept lets the loop see stopping_.
        if (poll(&fd, 1, 50) <= 0) continue;
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) handle(client);
    }
}

void LocalHttpServer::handle(int client) {
    std::string data;
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    char buffer[4096];
    // Reads until the headers and Content-Length bytes of body are in, the peer closes, or 2
    // seconds pass without data; for example, headers ending at offset 100 with Content-Length 20
    // need 100 + 4 + 20 = 124 bytes.
    while (true) {
        pollfd fd{client, POLLIN, 0};
        if (poll(&fd, 1, 2000) <= 0) break;
        auto n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                auto at = lower(data.substr(0, headerEnd)).find("content-length:");
                // The offset found in the lowercase copy is valid in the original, and 15 skips
                // "content-length:"; without that header the body length stays 0.
                if (at != std::string::npos) contentLength = std::stoul(data.substr(at + 15));
            }
        }
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
    }
    Request request;
    // Without a header end, all the data read is treated as the head.
    const std::string head = data.substr(0, std::min(headerEnd, data.size()));
    auto space = head.find(' ');
    request.method = head.substr(0, space);
    // From "GET /appcast.xml HTTP/1.1" the method is GET and the path is /appcast.xml.
    if (space != std::string::npos) request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    auto type = lower(head).find("content-type:");
    if (type != std::string::npos) {
        auto end = head.find("\r\n", type);
        // 13 skips "content-type:"; the next line trims leading spaces.
        request.contentType = head.substr(type + 13, end - type - 13);
        request.contentType.erase(0, request.contentType.find_first_not_of(' '));
    }
    // The body is cut to Content-Length; with headers incomplete, it stays empty.
    if (headerEnd != std::string::npos) request.body = data.substr(headerEnd + 4, contentLength);

    std::string response;
    {
        std::lock_guard lock(mutex_);
        // Recorded before answering, so held requests are counted as well.
        requests_.push_back(request);
        if (holding_) {
            heldClients_.push_back(client);
            // Setting client to -1 keeps it from being answered and closed below.
            client = -1;
        } else if (auto moved = redirects_.find(request.path); request.method == "GET" && moved != redirects_.end()) {
            // Redirects apply only to GET and take precedence over a body served at the same path.
            response = "HTTP/1.1 302 Found\r\nLocation: " + moved->second +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else if (request.method == "GET") {
            auto found = bodies_.find(request.path);
            response = found == bodies_.end()
                           ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                           : "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
                                 std::to_string(found->second.size()) + "\r\nConnection: close\r\n\r\n" + found->second;
        } else {
            // Any method other than GET, such as a POST, gets 204 with no body.
            response = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
    }
    // Notified after the lock is released, once the request is in requests_.
    changed_.notify_all();
    if (client >= 0) {
        writeAll(client, response);
        close(client);
    }
}

}  // namespace ovara::testing
