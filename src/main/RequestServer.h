#pragma once

// Main thread. Answers one-line requests ("toggle\n" → "ok\n") on a local
// socket, for later starts of Ovara. What connects there cannot cost the run
// more than a few files or a few log lines: a connection that has sent no
// whole line in a while is closed, only so many are open at once (the rest
// wait in the kernel's queue), a failed accept (no files left) pauses
// accepting and tries again later instead of giving the socket up, and
// requests that are not understood are logged a few times only.
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "runtime/MainQueue.h"

class QLocalSocket;
class QSocketNotifier;

namespace ovara {

// What one later start, or a stranger, may cost a run.
struct RequestLimits {
    // Connections open at once.
    std::size_t mostOpen = 8;
    // How long a connection may take to send its line.
    Duration idle = std::chrono::seconds(5);
    // How long accepting pauses after a failed accept.
    Duration acceptPause = std::chrono::seconds(1);
    // Lines logged about stray connections in a run.
    int loggedStrays = 5;
};

class RequestServer {
public:
    // False when the request is not one Ovara knows.
    using Handler = std::function<bool(const std::string&)>;

    // Listens on `path`, replacing any socket file there; `error` says why not.
    RequestServer(MainQueue& queue, const QString& path, Handler handler, RequestLimits limits = {});
    ~RequestServer();
    RequestServer(const RequestServer&) = delete;
    RequestServer& operator=(const RequestServer&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    struct Open;
    void acceptPending();
    void adopt(int fd);
    void readFrom(QLocalSocket* peer);
    void close(QLocalSocket* peer);
    void stray(const std::string& what);
    void updateAccepting();

    MainQueue& queue_;
    QString path_;
    Handler handler_;
    RequestLimits limits_;
    std::string error_;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> acceptor_;
    // Parent of the open connections, so that none outlives the server.
    QObject peers_;
    std::deque<std::unique_ptr<Open>> open_;
    WorkItemPtr acceptRetry_;
    bool acceptFailureLogged_ = false;
    int straysLogged_ = 0;
};

}  // namespace ovara
