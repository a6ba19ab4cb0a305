// Any thread.
#include "linux/instance/RequestClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "runtime/UniqueFd.h"

namespace ovara::instance {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRetryPause{10};

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false when it passed.
bool ready(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (result > 0) return true;
        if (result == 0 || errno != EINTR) return false;
    }
}

}  // namespace

std::optional<std::string> sendRequest(const std::string& socketPath, const std::string& request,
                                       std::chrono::milliseconds wait, const std::function<void()>& pause) {
    const std::string noAnswer = "Ovara is running but did not answer the request '" + request + "'";
    const auto deadline = Clock::now() + wait;
    const auto address = socketAddress(socketPath);
    if (!address) return noAnswer;

    UniqueFd fd;
    while (true) {
        fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd.valid()) return noAnswer + ": " + std::strerror(errno);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
        const int error = errno;
        // Not there yet, not listening yet, or its queue is full for a moment.
        const bool transient = error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR;
        if (!transient) return noAnswer + ": " + std::strerror(error);
        if (Clock::now() >= deadline) return noAnswer + " (" + std::strerror(error) + ")";
        if (pause) pause();
        else std::this_thread::sleep_for(kRetryPause);
    }

    const std::string line = request + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t wrote = ::send(fd.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote >= 0) {
            sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (errno == EINTR) continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !ready(fd.get(), POLLOUT, deadline)) return noAnswer;
    }

    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < kLongestAnswer) {
        char buffer[128];
        const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) return noAnswer;  // closed without a word
        if (errno == EINTR) continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !ready(fd.get(), POLLIN, deadline)) return noAnswer;
    }
    answer = answer.substr(0, answer.find('\n'));
    if (answer == kDoneAnswer) return std::nullopt;
    return "Ovara did not carry out the request '" + request + "': " + answer;
}

}  // namespace ovara::instance
