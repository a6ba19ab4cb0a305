// Main thread.
#include "main/RequestServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/Log.h"

namespace ovara {

namespace {

// readFrom closes a peer that has more than this many bytes buffered and still no line end, and
// reads a line of at most this many bytes (readLine's limit counts one byte for the terminator,
// hence the +1 there).
constexpr qint64 kLongestRequest = 64;
// Later starts waiting to be accepted; beyond it their connect() waits.
constexpr int kBacklog = 16;

// Whole seconds, truncated: 1500 ms reads "1 s".
std::string seconds(Duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace

// One accepted connection and the posted item that closes it if it stays silent; close() cancels
// that item, so it never runs on a connection already gone.
struct RequestServer::Open {
    QLocalSocket* peer;
    WorkItemPtr deadline;
};

RequestServer::RequestServer(MainQueue& queue, const QString& path, Handler handler, RequestLimits limits)
    : queue_(queue), path_(path), handler_(std::move(handler)), limits_(limits) {
    const QByteArray local = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and a terminating NUL, hence the >= check; the address is
    // zero-filled, so copying only the path's bytes leaves it terminated.
    if (static_cast<std::size_t>(local.size()) >= sizeof(address.sun_path)) {
        error_ = "the path is too long for a socket";
        return;
    }
    std::memcpy(address.sun_path, local.constData(), static_cast<std::size_t>(local.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    // The caller holds the lock: a socket file there is a crashed run's.
    ::unlink(local.constData());
    // The folder is the user's own; the file is closed to others as well.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(local.constData(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
        error_ = std::strerror(errno);
        ::close(fd);
        ::unlink(local.constData());
        return;
    }
    listenFd_ = fd;
    // Fires while a connection waits to be accepted; connected with peers_ as context, so the slot
    // goes when the server does.
    acceptor_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(acceptor_.get(), &QSocketNotifier::activated, &peers_, [this] { acceptPending(); });
}

RequestServer::~RequestServer() {
    if (acceptRetry_) acceptRetry_->cancel();
    // Deadlines are cancelled first so none calls close() on a destroyed server; the peers
    // themselves are deleted with peers_.
    for (const auto& open : open_) open->deadline->cancel();
    open_.clear();
    acceptor_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(QFile::encodeName(path_).constData());
    }
}

void RequestServer::acceptPending() {
    // Accepts until the kernel queue is empty or the cap is reached: with mostOpen 8 and 7 open,
    // one more is taken, then updateAccepting turns the notifier off and the rest wait in the
    // backlog.
    while (open_.size() < limits_.mostOpen) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            adopt(fd);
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
        // While the retry is pending, updateAccepting keeps the notifier off, so the connection
        // still queued does not wake it again and again.
        acceptRetry_ = queue_.postAfter(limits_.acceptPause, [this] {
            acceptRetry_.reset();
            acceptPending();
        });
        break;
    }
    updateAccepting();
}

void RequestServer::updateAccepting() {
    // On only with no retry pending and a free slot; close() calls it so that a freed slot starts
    // accepting again.
    if (acceptor_) acceptor_->setEnabled(!acceptRetry_ && open_.size() < limits_.mostOpen);
}

void RequestServer::adopt(int fd) {
    auto made = std::make_unique<QLocalSocket>();
    // The socket did not take the descriptor, so it is closed here.
    if (!made->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        return;
    }
    QLocalSocket* peer = made.release();
    peer->setParent(&peers_);  // owned from here on
    auto open = std::make_unique<Open>();
    open->peer = peer;
    // Closes the peer if no whole line has arrived within limits_.idle.
    open->deadline = queue_.postAfter(limits_.idle, [this, peer] {
        stray("a connection to the one-instance socket sent no request within " + seconds(limits_.idle) +
              "; closed");
        close(peer);
    });
    open_.push_back(std::move(open));
    QObject::connect(peer, &QLocalSocket::readyRead, &peers_, [this, peer] { readFrom(peer); });
    QObject::connect(peer, &QLocalSocket::disconnected, &peers_, [this, peer] { close(peer); });
}

void RequestServer::readFrom(QLocalSocket* peer) {
    // Nothing is read until a whole line is there.
    if (!peer->canReadLine()) {
        // A peer that never ends its line is not one of ours.
        if (peer->bytesAvailable() > kLongestRequest) {
            stray("a connection to the one-instance socket sent no line end in " + std::to_string(kLongestRequest) +
                  " bytes; closed");
            close(peer);
        }
        return;
    }
    const std::string request = peer->readLine(kLongestRequest + 1).trimmed().toStdString();
    // "ok" goes back and the connection is closed before the handler runs, whatever it makes of
    // the request; its result only decides whether a stray line is logged.
    peer->write("ok\n");
    peer->flush();
    close(peer);
    if (!handler_(request)) {
        stray("a later start asked for " + log::quoted(request) + ", which Ovara does not know; ignored");
    }
}

void RequestServer::close(QLocalSocket* peer) {
    const auto found =
        std::find_if(open_.begin(), open_.end(), [peer](const auto& open) { return open->peer == peer; });
    // A peer already closed is not found, so a second call, from the deadline or a signal, does
    // nothing.
    if (found == open_.end()) return;
    (*found)->deadline->cancel();
    open_.erase(found);
    // Disconnected first so that abort() does not re-enter close() through the disconnected
    // signal; deleteLater because this may run inside one of the peer's own signals.
    QObject::disconnect(peer, nullptr, &peers_, nullptr);
    peer->abort();
    peer->deleteLater();
    updateAccepting();
}

void RequestServer::stray(const std::string& what) {
    // With loggedStrays 5: calls 1 to 5 log their line, the 6th logs that no more are logged, and
    // from the 7th on the counter stays at 6 and nothing is logged.
    if (straysLogged_ > limits_.loggedStrays) return;
    ++straysLogged_;
    if (straysLogged_ <= limits_.loggedStrays) {
        log::warning(log::Category::app, what);
    } else {
        log::warning(log::Category::app, "more stray connections to the one-instance socket are not logged");
    }
}

}  // namespace ovara
