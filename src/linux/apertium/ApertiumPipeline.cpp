// The owner's thread (a session's worker).
#include "linux/apertium/ApertiumPipeline.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ovara::apertium {

void ApertiumPipeline::start(std::stop_token stop) {
    if (isRunning()) return;
    pending_.clear();
    chain_ = spawnChain(commands_, std::move(stop));
}

void ApertiumPipeline::stop() {
    chain_.kill();
    chain_ = SpawnedChain{};
    pending_.clear();
}

std::vector<pid_t> ApertiumPipeline::processIds() const {
    std::vector<pid_t> ids;
    for (const auto& p : chain_.processes) ids.push_back(p.pid());
    return ids;
}

bool ApertiumPipeline::anyProcessEnded() {
    bool ended = false;
    for (auto& process : chain_.processes) ended = process.hasExited() || ended;
    return ended;
}

bool ApertiumPipeline::outputStirsWithin(std::chrono::milliseconds wait) {
    // With no request outstanding a healthy pipeline stays silent; more NULs
    // or the end of the output mean its programs are flushing on the way out.
    pollfd p{chain_.output.get(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

std::string ApertiumPipeline::request(const std::string& encoded, std::chrono::steady_clock::time_point deadline,
                                     std::stop_token stop) {
    // Any failure leaves the stream out of step: tear it down.
    auto fail = [this](const std::string& why) -> std::runtime_error {
        this->stop();
        return std::runtime_error(why);
    };
    if (stop.stop_requested()) throw fail("the translation was given up");
    start(stop);
    if (anyProcessEnded()) throw fail("an Apertium program ended");
    const StopSignal stopped(stop);

    std::size_t written = 0;
    char buffer[8192];
    for (;;) {
        if (auto nul = pending_.find('\0'); nul != std::string::npos && written == encoded.size()) {
            std::string answer = pending_.substr(0, nul);
            pending_.erase(0, nul + 1);
            // A program that dies makes its successors flush a NUL of their own
            // and end: that answer is not the translation. An empty answer to a
            // text is the sign; more output after it confirms it.
            bool suspicious = answer.find_first_not_of(" \n") == std::string::npos &&
                              encoded.find_first_not_of(std::string(" \n\0", 3)) != std::string::npos;
            if (anyProcessEnded() || (suspicious && outputStirsWithin(std::chrono::milliseconds(200)))) {
                throw fail("an Apertium program ended");
            }
            return answer;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw fail("Apertium did not answer in time");

        // Write and read together so a long text cannot fill both pipes.
        pollfd fds[3] = {{chain_.output.get(), POLLIN, 0}, {stopped.fd(), POLLIN, 0}, {chain_.input.get(), POLLOUT, 0}};
        nfds_t count = written < encoded.size() ? 3 : 2;
        int r = ::poll(fds, count, static_cast<int>(left.count()));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw fail(std::string("poll: ") + std::strerror(errno));
        }
        if (r == 0) continue;
        if (fds[1].revents & POLLIN) throw fail("the translation was given up");
        if (count == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::send(chain_.input.get(), encoded.data() + written, encoded.size() - written,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) throw fail("Apertium stopped reading");
            if (n > 0) written += static_cast<std::size_t>(n);
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            ssize_t n = ::recv(chain_.output.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) throw fail("Apertium ended");
            if (n < 0 && errno != EAGAIN && errno != EINTR) throw fail("Apertium output failed");
            if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

}  // namespace ovara::apertium
