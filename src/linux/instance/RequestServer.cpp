// Main thread.
#include "linux/instance/RequestServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/Log.h"

namespace ovara::instance {

namespace {

constexpr std::size_t kLongestRequest = 64;
// Later starts waiting to be accepted; beyond it their connect() is refused
// for a moment and they try again.
constexpr int kBacklog = 16;

std::string seconds(Duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The answer is one line, and never "ok" for a failure.
std::string answerLine(const std::optional<std::string>& failure) {
    if (!failure) return "ok\n";
    std::string line = *failure;
    std::replace(line.begin(), line.end(), '\n', ' ');
    if (trimmed(line).empty() || trimmed(line) == "ok") line = "not carried out";
    return line + "\n";
}

}  // namespace

struct RequestServer::Open {
    UniqueFd fd;
    QSocketNotifier* notifier = nullptr;  // a child of notifiers_
    std::string received;
    WorkItemPtr deadline;
};

RequestServer::RequestServer(const QString& path) : path_(path) {
    const QByteArray local = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(local.size()) >= sizeof(address.sun_path)) {
        error_ = "the path is too long for a socket";
        return;
    }
    std::memcpy(address.sun_path, local.constData(), static_cast<std::size_t>(local.size()));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error_ = std::strerror(errno);
        return;
    }
    // The caller holds the lock: a socket file there is a crashed run's.
    ::unlink(local.constData());
    // The folder is the user's own; the file is closed to others as well.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(local.constData(), 0600) != 0 || ::listen(fd.get(), kBacklog) != 0) {
        error_ = std::strerror(errno);
        ::unlink(local.constData());
        return;
    }
    listening_ = std::move(fd);
}

RequestServer::~RequestServer() {
    if (acceptRetry_) acceptRetry_->cancel();
    for (const auto& open : open_) {
        open->deadline->cancel();
        open->notifier->setEnabled(false);  // before its descriptor closes
    }
    open_.clear();
    acceptor_.reset();
    if (listening_.valid()) {
        listening_.reset();
        ::unlink(QFile::encodeName(path_).constData());
    }
}

void RequestServer::serve(MainQueue& queue, Handler handler, RequestLimits limits) {
    if (!listening_.valid() || queue_) return;
    queue_ = &queue;
    handler_ = std::move(handler);
    limits_ = limits;
    // Level-triggered: connections already waiting are taken on the next turn of the event loop.
    acceptor_ = std::make_unique<QSocketNotifier>(listening_.get(), QSocketNotifier::Read);
    QObject::connect(acceptor_.get(), &QSocketNotifier::activated, &notifiers_, [this] { acceptPending(); });
}

void RequestServer::acceptPending() {
    while (open_.size() < limits_.mostOpen) {
        UniqueFd fd(::accept4(listening_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (fd.valid()) {
            adopt(std::move(fd));
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) break;
        if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;  // that one connection
        // Out of files or memory: the waiting connections stay queued until
        // there is room again; the socket stays.
        if (!acceptFailureLogged_) {
            acceptFailureLogged_ = true;
            log::warning(log::Category::app, std::string("cannot accept a later start's request: ") +
                                                 std::strerror(error) + "; trying again every " +
                                                 seconds(limits_.acceptPause) + " (said once)");
        }
        acceptRetry_ = queue_->postAfter(limits_.acceptPause, [this] {
            acceptRetry_.reset();
            acceptPending();
        });
        break;
    }
    updateAccepting();
}

void RequestServer::updateAccepting() {
    if (acceptor_) acceptor_->setEnabled(!acceptRetry_ && open_.size() < limits_.mostOpen);
}

void RequestServer::adopt(UniqueFd fd) {
    auto made = std::make_unique<Open>();
    Open* open = made.get();
    open->fd = std::move(fd);
    auto notifier = std::make_unique<QSocketNotifier>(open->fd.get(), QSocketNotifier::Read);
    open->notifier = notifier.release();
    open->notifier->setParent(&notifiers_);  // owned from here on
    open->deadline = queue_->postAfter(limits_.idle, [this, open] {
        stray("a connection to the one-instance socket sent no request within " + seconds(limits_.idle) +
              "; closed");
        close(open);
    });
    open_.push_back(std::move(made));
    QObject::connect(open->notifier, &QSocketNotifier::activated, &notifiers_, [this, open] { readFrom(open); });
    // A later start that waited in the queue has sent its line already: it
    // is carried out now, so that waiting requests run in the order they came.
    readFrom(open);
}

void RequestServer::readFrom(Open* open) {
    char buffer[kLongestRequest + 1];
    while (true) {
        const ssize_t got = ::recv(open->fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            open->received.append(buffer, static_cast<std::size_t>(got));
            const auto end = open->received.find('\n');
            if (end != std::string::npos && end <= kLongestRequest) {
                carryOut(open, trimmed(open->received.substr(0, end)));
                return;
            }
            // A peer that never ends its line is not one of ours.
            if (open->received.size() > kLongestRequest) {
                stray("a connection to the one-instance socket sent no line end in " +
                      std::to_string(kLongestRequest) + " bytes; closed");
                close(open);
                return;
            }
            continue;
        }
        const int error = got < 0 ? errno : 0;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EWOULDBLOCK) close(open);  // hung up, or broken
        return;
    }
}

void RequestServer::carryOut(Open* open, const std::string& request) {
    // Answered only once it ran, so that the answer is true.
    const std::optional<std::string> failure = handler_(request);
    const std::string answer = answerLine(failure);
    ::send(open->fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(open);
    if (failure) stray("a later start asked for " + log::quoted(request) + ": " + *failure);
}

void RequestServer::close(Open* open) {
    const auto found =
        std::find_if(open_.begin(), open_.end(), [open](const auto& each) { return each.get() == open; });
    if (found == open_.end()) return;
    open->deadline->cancel();
    // Its own signal may be running: it goes once that has returned.
    QObject::disconnect(open->notifier, nullptr, &notifiers_, nullptr);
    open->notifier->setEnabled(false);
    open->notifier->deleteLater();
    open_.erase(found);
    updateAccepting();
}

void RequestServer::stray(const std::string& what) {
    if (straysLogged_ > limits_.loggedStrays) return;
    ++straysLogged_;
    if (straysLogged_ <= limits_.loggedStrays) {
        log::warning(log::Category::app, what);
    } else {
        log::warning(log::Category::app, "more stray connections to the one-instance socket are not logged");
    }
}

}  // namespace ovara::instance
