#include "main/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "runtime/Log.h"

namespace ovara {

namespace {

constexpr qint64 kLongestRequest = 64;

// A display name as a file name part: ":0" → "0", "localhost:10.0" → "localhost_10.0".
QString fileNamePart(const QString& display) {
    QString part;
    for (const QChar c : display) {
        if (c.isLetterOrNumber() || c == u'.' || c == u'-') part += c;
        else if (!part.isEmpty()) part += u'_';
    }
    return part.isEmpty() ? QStringLiteral("default") : part;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, const QString& display) {
    const QString base = folder + QStringLiteral("/ovara-") + fileNamePart(display);
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() { release(); }

QString SingleInstance::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Claim SingleInstance::claim() {
    if (lockFd_ >= 0) return Claim::first;
    const QByteArray path = lockPath_.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        log::warning(log::Category::app, "cannot make the one-instance lock " + path.toStdString() + ": " +
                                             std::strerror(error) + "; not checking for another Ovara");
        return Claim::unchecked;
    }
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

void SingleInstance::listen(std::function<void(const std::string&)> onRequest) {
    onRequest_ = std::move(onRequest);
    if (lockFd_ < 0) return;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket file there is a crashed run's.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) {
        log::warning(log::Category::app, "cannot listen on " + socketPath_.toStdString() + ": " +
                                             server_->errorString().toStdString() +
                                             "; `ovara --toggle` will not reach this Ovara");
        server_.reset();
        return;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (!peer->canReadLine()) {
                    // A peer that never ends its line is not one of ours.
                    if (peer->bytesAvailable() > kLongestRequest) peer->abort();
                    return;
                }
                const std::string request = peer->readLine(kLongestRequest).trimmed().toStdString();
                peer->write("ok\n");
                peer->disconnectFromServer();
                if (onRequest_) onRequest_(request);
            });
        }
    });
}

void SingleInstance::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // drops the lock
        lockFd_ = -1;
    }
}

void SingleInstance::resume() {
    if (claim() == Claim::first && onRequest_) listen(onRequest_);
}

bool SingleInstance::send(const std::string& request, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(QByteArray::fromStdString(request + "\n"));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    return socket.readLine().trimmed() == "ok";
}

}  // namespace ovara
