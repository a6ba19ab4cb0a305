// Main thread.
#include "linux/instance/RequestServer.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/Log.h"

namespace ovara::instance {

namespace {

// Later starts waiting to be accepted; beyond it their connect() is refused
// for a moment and they try again.
constexpr int kBacklog = 16;

std::string seconds(Duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

// Whether the peer has closed its end for good. One that has only shut its
// sending side still reads the answer.
bool peerClosed(int fd) {
    pollfd entry{fd, 0, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0;
}

// Whether the peer has read all that was sent to it.
bool allRead(int fd) {
    int unread = 0;
    return ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
}

// A line this short is queued whole or not at all: the kernel takes a small
// write to a local socket in one piece or refuses it.
bool sendWhole(int fd, std::string_view line) {
    return ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(line.size());
}

bool sendLine(int fd, std::string_view word) { return sendWhole(fd, std::string(word) + "\n"); }

}  // namespace

struct RequestServer::Open {
    UniqueFd fd;
    QSocketNotifier* notifier = nullptr;  // a child of notifiers_
    std::string received;
    WorkItemPtr deadline;
    // Once its line has come.
    std::optional<std::string> request;
};

bool RequestServer::Reply::takeOnOrDrop() const {
    const auto open = open_.lock();
    return open && server_->takeOn(open.get());
}

void RequestServer::Reply::operator()(const std::optional<std::string>& failure) const {
    // Held while it is answered and closed.
    if (const auto open = open_.lock()) server_->answer(open.get(), failure);
}

RequestServer::RequestServer(const QString& path) : path_(path) {
    const QByteArray local = QFile::encodeName(path);
    const auto address = socketAddress(local.toStdString());
    if (!address) {
        error_ = "the path is too long for a socket";
        return;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error_ = std::strerror(errno);
        return;
    }
    // The caller holds the lock: a socket file there is a crashed run's.
    ::unlink(local.constData());
    // The folder is the user's own; the file is closed to others as well.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(local.constData(), 0600) != 0 || ::listen(fd.get(), kBacklog) != 0) {
        error_ = std::strerror(errno);
        ::unlink(local.constData());
        return;
    }
    listening_ = std::move(fd);
}

RequestServer::~RequestServer() {
    if (acceptRetry_) acceptRetry_->cancel();
    if (keepAlive_) keepAlive_->cancel();
    for (const auto& open : open_) {
        open->deadline->cancel();
        open->notifier->setEnabled(false);  // before its descriptor closes
    }
    waiting_.clear();
    running_ = nullptr;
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
    auto made = std::make_shared<Open>();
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
    // A later start that waited in the kernel's queue has sent its line
    // already: read now, those accepted together queue up in the order they
    // connected, whatever order the event loop would report them in.
    readFrom(open);
}

void RequestServer::readFrom(Open* open) {
    if (open->request) {
        readAfterRequest(open);
        return;
    }
    char buffer[kLongestRequest + 1];
    while (true) {
        const ssize_t got = ::recv(open->fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            open->received.append(buffer, static_cast<std::size_t>(got));
            if ((open->request = requestIn(open->received))) {
                open->received.clear();
                // From here on it waits for its turn, however long that takes.
                open->deadline->cancel();
                waiting_.push_back(open);
                runNext();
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

void RequestServer::readAfterRequest(Open* open) {
    // One read per turn of the event loop: what follows a request is no request.
    char buffer[kLongestRequest];
    const ssize_t got = ::recv(open->fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))) return;
    // The end of what it sends. One still waiting its turn that has closed
    // for good is dropped now; the one being carried out is checked before
    // it acts (Reply::takeOnOrDrop), and one that only shut its sending side
    // still gets its answer.
    if (open != running_ && gaveUp(open)) return;
    open->notifier->setEnabled(false);  // nothing more to read
}

void RequestServer::runNext() {
    if (runningNext_) return;  // the loop below goes on
    runningNext_ = true;
    while (!running_ && !waiting_.empty()) {
        Open* next = waiting_.front();
        waiting_.pop_front();
        if (gaveUp(next)) continue;
        running_ = next;
        const auto found =
            std::find_if(open_.begin(), open_.end(), [next](const auto& each) { return each.get() == next; });
        // Answered only once it ran, so that the answer is true.
        handler_(*next->request, Reply(this, *found));
    }
    runningNext_ = false;
    keepAliveWhileWaiting();
}

void RequestServer::keepAliveWhileWaiting() {
    if (keepAlive_ || (!running_ && waiting_.empty())) return;
    keepAlive_ = queue_->postAfter(limits_.keepAlive, [this] {
        keepAlive_.reset();
        keepAlive();
    });
}

void RequestServer::keepAlive() {
    // One that has not read the last line yet has something to hear already.
    const auto remind = [](Open* open) {
        if (allRead(open->fd.get())) sendLine(open->fd.get(), kWaitingLine);
    };
    if (running_) remind(running_);
    for (Open* open : waiting_) remind(open);
    keepAliveWhileWaiting();
}

bool RequestServer::takeOn(Open* open) {
    // Sent, it is in the later start's queue, which that start reads even
    // once it has given up; a start that gave up has shut its end, and
    // then nothing can be sent.
    if (!peerClosed(open->fd.get()) && sendLine(open->fd.get(), kTakenLine)) return true;
    drop(open);
    runNext();
    return false;
}

bool RequestServer::gaveUp(Open* open) {
    if (!peerClosed(open->fd.get())) return false;
    drop(open);
    return true;
}

void RequestServer::drop(Open* open) {
    stray("a later start gave up waiting for the answer to " + log::quoted(*open->request) + "; not carried out");
    close(open);
}

void RequestServer::answer(Open* open, const std::optional<std::string>& failure) {
    sendWhole(open->fd.get(), answerLine(failure));
    if (failure) stray("a later start asked for " + log::quoted(*open->request) + ": " + *failure);
    close(open);
    runNext();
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
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), open), waiting_.end());
    if (running_ == open) running_ = nullptr;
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
