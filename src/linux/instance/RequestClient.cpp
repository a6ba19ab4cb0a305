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

// Used only when the test's Waiting gives no pause of its own.
constexpr std::chrono::milliseconds kRetryPause{10};

TimePoint steadyNow() { return Clock::now(); }

bool pollReady(int fd, short events, TimePoint until) {
    while (true) {
        // Recomputed on each pass so an EINTR retry never waits past until; rounding up turns 0.4
        // ms left into a 1 ms wait, and a deadline already passed makes one check without waiting.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        if (result > 0) return true;
        // Timeout or any error other than EINTR counts as not ready.
        if (result == 0 || errno != EINTR) return false;
    }
}

// Reads what has come without waiting; false once the connection has ended
// (closed, broken, or shut by us and read to its end).
bool readAvailable(int fd, std::string& received) {
    while (true) {
        char buffer[128];
        // MSG_DONTWAIT never blocks; the loop drains everything already queued.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // Zero means the peer closed, so false; EAGAIN means still open with nothing more now, so
        // true.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// The order matters: the done answer wins, then taken with another answer is a failure, taken
// alone a success with a warning, an answer alone a refusal, and nothing at all appends
// `unanswered`.
RequestOutcome outcome(const Request& request, const Heard& heard, const std::string& unanswered) {
    const std::string said = "'" + request.asTyped + "'";
    if (heard.answer == kDoneAnswer) return {true, std::nullopt};
    if (heard.taken && heard.answer) return {false, "Ovara carried out " + said + ", but " + *heard.answer};
    if (heard.taken) return {true, "Ovara carried out " + said + " but stopped answering before it was done"};
    if (heard.answer) return {false, "Ovara did not carry out " + said + ": " + *heard.answer};
    return {false, "Ovara is running but did not answer " + said + "; nothing was done" + unanswered};
}

}  // namespace

RequestOutcome sendRequest(const std::string& socketPath, const Request& request, const Waiting& waiting) {
    const auto now = waiting.now ? waiting.now : steadyNow;
    const auto ready = waiting.ready ? waiting.ready : pollReady;
    const std::string silent = " (it said nothing for " +
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waiting.silence).count()) +
                               " s)";
    const auto failed = [&](const std::string& why) { return outcome(request, Heard{}, why); };
    // Starts now, so the connect retries below also spend the silence allowance.
    auto lastHeard = now();
    const auto address = socketAddress(socketPath);
    if (!address) return failed(": the socket's path is too long");

    UniqueFd fd;
    while (true) {
        // A new socket on each try, since POSIX leaves a socket's state unspecified after a failed
        // connect.
        fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd.valid()) return failed(std::string(": ") + std::strerror(errno));
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
        const int error = errno;
        // Not there yet, not listening yet, or its queue is full for a moment.
        const bool transient = error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR;
        if (!transient) return failed(std::string(": ") + std::strerror(error));
        // Still unreachable after the full silence since the start: reported with the last connect
        // error.
        if (now() - lastHeard >= waiting.silence) return failed(std::string(" (") + std::strerror(error) + ")");
        if (waiting.pause) waiting.pause();
        else std::this_thread::sleep_for(kRetryPause);
    }

    // The newline ends the request; requestIn on the other side reads up to it.
    const std::string line = request.line + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, which fails the request, instead
        // of a signal.
        const ssize_t wrote = ::send(fd.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote >= 0) {
            sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (errno == EINTR) continue;
        // Waits for room only until silence has passed since anything was last heard.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !ready(fd.get(), POLLOUT, lastHeard + waiting.silence)) {
            return failed(silent);
        }
    }

    std::string received;
    Heard heard;
    while (!heard.answer) {
        const bool open = readAvailable(fd.get(), received);
        // Any whole line consumed, a waiting line included, resets the silence clock.
        if (hear(received, heard)) lastHeard = now();
        if (heard.answer || !open) break;
        if (ready(fd.get(), POLLIN, lastHeard + waiting.silence)) continue;
        // Given up. Shut first: from here on the running Ovara can neither
        // take the request on nor tell us it did; then what it said before.
        ::shutdown(fd.get(), SHUT_RDWR);
        // Reads what came before the shutdown, so a taken line sent just before it still counts.
        readAvailable(fd.get(), received);
        hear(received, heard);
        return outcome(request, heard, silent);
    }
    // Reached with an answer or a closed connection; closed without one leaves the message to
    // outcome's unanswered case.
    return outcome(request, heard, "");
}

}  // namespace ovara::instance
