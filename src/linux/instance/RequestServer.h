#pragma once

// Main thread. Carries out one-line requests ("toggle\n") from later starts
// of Ovara on a local socket and answers "ok\n", or a line saying why not,
// once the request has run. The socket listens from the moment it is made,
// before the application exists, so that a later start's connection waits in
// the kernel's queue until serve() (launch finished) instead of failing.
// What connects there cannot cost the run more than a few files or a few log
// lines: a connection that has sent no whole line in a while is closed, only
// so many are open at once (the rest wait in the kernel's queue), a failed
// accept (no files left) pauses accepting and tries again later instead of
// giving the socket up, and requests that fail are logged a few times only.
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/MainQueue.h"
#include "runtime/UniqueFd.h"

class QSocketNotifier;

namespace ovara::instance {

// How long a connection may take to send its line. A later start waits
// longer than this (see RequestClient.h), so that connections held open
// ahead of it delay it without making it fail.
inline constexpr Duration kIdleLimit = std::chrono::seconds(5);

// What one later start, or a stranger, may cost a run.
struct RequestLimits {
    // Connections open at once.
    std::size_t mostOpen = 8;
    Duration idle = kIdleLimit;
    // How long accepting pauses after a failed accept.
    Duration acceptPause = std::chrono::seconds(1);
    // Lines logged about stray connections in a run.
    int loggedStrays = 5;
};

class RequestServer {
public:
    // Carries a request out: nothing when done, else why not (one line, which
    // the later start prints).
    using Handler = std::function<std::optional<std::string>(const std::string&)>;

    // Listens on `path` at once (plain POSIX, no Qt objects), replacing any
    // socket file there; `error` says why not.
    explicit RequestServer(const QString& path);
    ~RequestServer();
    RequestServer(const RequestServer&) = delete;
    RequestServer& operator=(const RequestServer&) = delete;

    bool listening() const { return listening_.valid(); }
    const std::string& error() const { return error_; }

    // Accepts the connections that waited, in the order they came, and those
    // after them, on this thread's event loop. Once only.
    void serve(MainQueue& queue, Handler handler, RequestLimits limits = {});

private:
    struct Open;
    void acceptPending();
    void adopt(UniqueFd fd);
    void readFrom(Open* open);
    void carryOut(Open* open, const std::string& request);
    void close(Open* open);
    void stray(const std::string& what);
    void updateAccepting();

    QString path_;
    std::string error_;
    UniqueFd listening_;
    MainQueue* queue_ = nullptr;
    Handler handler_;
    RequestLimits limits_;
    std::unique_ptr<QSocketNotifier> acceptor_;
    // Parent of the connections' notifiers, so that none outlives the server.
    QObject notifiers_;
    std::deque<std::unique_ptr<Open>> open_;
    WorkItemPtr acceptRetry_;
    bool acceptFailureLogged_ = false;
    int straysLogged_ = 0;
};

}  // namespace ovara::instance
