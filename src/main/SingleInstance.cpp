/*
 * Keeps one Ovara per display through a lock file and a socket path in a private runtime folder.
 * claim() takes an exclusive non-blocking flock that is held as long as its descriptor stays open,
 * and listen() starts a RequestServer on the socket only for the holder. A later start calls
 * send() to pass one line and counts it done only on an "ok" answer. release() drops the server
 * and the lock so another process can claim them, and resume() claims again and listens with the
 * queue, handler and limits that listen() saved.
 */
#include "main/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>

#include "main/DisplayKey.h"
#include "runtime/Log.h"

namespace ovara {

SingleInstance::SingleInstance(RuntimeFolder folder, const QString& display) {
    if (folder.path.isEmpty()) {
        // Kept for the warning claim() gives; with no folder, claim() never locks.
        noFolder_ = folder.problem.empty() ? "no folder given" : folder.problem;
        return;
    }
    const QString key = QString::fromStdString(displayKey(display.toStdString()));
    // Lock and socket share one base per display key, so each display has its own pair.
    const QString base = folder.path + QStringLiteral("/ovara-") + key;
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Claim SingleInstance::claim() {
    // A repeated claim while the lock is held keeps the open descriptor.
    if (lockFd_ >= 0) return Claim::first;
    if (lockPath_.isEmpty()) {
        // Said once, however often claim() is called.
        if (!noFolderSaid_) {
            noFolderSaid_ = true;
            log::warning(log::Category::app, "no private folder for the one-instance lock (" + noFolder_ +
                                                 "); not checking for another Ovara, and `ovara --toggle` "
                                                 "will not reach this one");
        }
        return Claim::unchecked;
    }
    const QByteArray path = QFile::encodeName(lockPath_);
    // Never through a link: the folder is ours, and so must the lock be.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        log::warning(log::Category::app, "cannot make the one-instance lock " + path.toStdString() + ": " +
                                             std::strerror(error) + "; not checking for another Ovara");
        return Claim::unchecked;
    }
    // Non-blocking: EWOULDBLOCK means another process holds the lock; any other error leaves the
    // run unchecked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Claim::another;
        log::warning(log::Category::app, "cannot lock " + path.toStdString() + ": " + std::strerror(error) +
                                             "; not checking for another Ovara");
        return Claim::unchecked;
    }
    lockFd_ = fd;
    return Claim::first;
}

void SingleInstance::listen(MainQueue& queue, RequestServer::Handler onRequest, RequestLimits limits) {
    queue_ = &queue;
    onRequest_ = std::move(onRequest);
    limits_ = limits;
    // Without the lock there is no server, but the arguments stay stored for resume().
    if (lockFd_ < 0) return;
    server_ = std::make_unique<RequestServer>(queue, socketPath_, onRequest_, limits_);
    if (!server_->listening()) {
        log::warning(log::Category::app, "cannot listen on " + socketPath_.toStdString() + ": " + server_->error() +
                                             "; `ovara --toggle` will not reach this Ovara");
        server_.reset();
    }
}

void SingleInstance::release() {
    server_.reset();
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // drops the lock
        lockFd_ = -1;
    }
}

void SingleInstance::resume() {
    // Listens again only if the lock is won back and listen() ran before.
    if (claim() == Claim::first && queue_) listen(*queue_, onRequest_, limits_);
}

bool SingleInstance::send(const std::string& request, int timeoutMs) const {
    if (socketPath_.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(QByteArray::fromStdString(request + "\n"));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Each wait may take up to timeoutMs, so the whole exchange can take several times that.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    // A reply other than "ok" counts as failure.
    return socket.readLine().trimmed() == "ok";
}

}  // namespace ovara
