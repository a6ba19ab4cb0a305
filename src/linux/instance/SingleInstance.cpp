// Main thread.
#include "linux/instance/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "linux/instance/DisplayKey.h"
#include "runtime/Log.h"

namespace ovara::instance {

SingleInstance::SingleInstance(RuntimeFolder folder, const QString& display) {
    // The paths stay empty, which is how claim() and send() learn there is no folder.
    if (folder.path.isEmpty()) {
        noFolder_ = folder.problem.empty() ? "no folder given" : folder.problem;
        return;
    }
    const QString key = QString::fromStdString(displayKey(display.toStdString()));
    // Lock and socket share one base per display key, so each display gets its own pair in the
    // same folder.
    const QString base = folder.path + QStringLiteral("/ovara-") + key;
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Claim SingleInstance::claim() {
    // Once held, claiming again changes nothing.
    if (lock_.valid()) return Claim::first;
    if (lockPath_.isEmpty()) {
        // Said once per object, even when resume() claims again.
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
    UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        const int error = errno;
        log::warning(log::Category::app, "cannot make the one-instance lock " + path.toStdString() + ": " +
                                             std::strerror(error) + "; not checking for another Ovara");
        return Claim::unchecked;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // EWOULDBLOCK means another process holds the lock; that is no failure, so nothing is
        // logged.
        if (error == EWOULDBLOCK) return Claim::another;
        log::warning(log::Category::app, "cannot lock " + path.toStdString() + ": " + std::strerror(error) +
                                             "; not checking for another Ovara");
        return Claim::unchecked;
    }
    // The lock is held before the server is made, as its constructor unlinks any socket file
    // there.
    lock_ = std::move(fd);
    // Right away: a later start from here on finds the socket and waits in its queue.
    server_ = std::make_unique<RequestServer>(socketPath_);
    // A socket that cannot listen still leaves this run the first: it holds the lock, but later
    // starts cannot reach it.
    if (!server_->listening()) {
        log::warning(log::Category::app, "cannot listen on " + socketPath_.toStdString() + ": " + server_->error() +
                                             "; `ovara --toggle` will not reach this Ovara");
        server_.reset();
    }
    return Claim::first;
}

void SingleInstance::serve(MainQueue& queue, RequestServer::Handler onRequest, RequestLimits limits) {
    // Kept even without a server, so that resume() can serve once it has the lock again.
    queue_ = &queue;
    onRequest_ = std::move(onRequest);
    limits_ = limits;
    if (server_) server_->serve(queue, onRequest_, limits_);
}

void SingleInstance::release() {
    // The server goes first, removing the socket file while the lock is still held; the other way
    // round, a new instance could take the lock and bind its socket before that removal, losing
    // it.
    server_.reset();
    lock_.reset();  // drops the lock
}

void SingleInstance::resume() {
    // Serves only when serve() was called before and the socket listens; when another instance
    // holds the lock, nothing is taken.
    if (claim() == Claim::first && queue_ && server_) server_->serve(*queue_, onRequest_, limits_);
}

RequestOutcome SingleInstance::send(const Request& request, const Waiting& waiting) const {
    // No folder was found, so there is no socket: the failure is returned without connecting.
    if (socketPath_.isEmpty()) return {false, "Ovara is running but has no socket to send '" + request.asTyped + "' to"};
    return sendRequest(QFile::encodeName(socketPath_).toStdString(), request, waiting);
}

}  // namespace ovara::instance
