#pragma once

// Main thread. Carries out one-line requests ("toggle\n") from later starts
// of Ovara on a local socket and answers "ok\n", or a line saying why not,
// once the request has run. Until then it says every second or so that it is
// still at it, and "taken" just before the request takes effect. The socket
// listens from the moment it is made, before the application exists, so that
// a later start's connection waits in the kernel's queue until serve()
// (launch finished) instead of failing. Requests run one at a time, in the
// order they came: the next once the one before was answered, which may be a
// while (the handler waits for Ovara to be ready for it). A request whose
// later start gave up waiting and shut its end is not carried out: that
// start has told its user nothing was done.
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

#include "linux/instance/RequestProtocol.h"
#include "runtime/MainQueue.h"
#include "runtime/UniqueFd.h"

class QSocketNotifier;

namespace ovara::instance {

// What one later start, or a stranger, may cost a run.
struct RequestLimits {
    // Connections open at once, those waiting their turn among them.
    std::size_t mostOpen = 8;
    // How long a connection may take to send its line.
    Duration idle = kIdleLimit;
    // How often a request waiting or being carried out hears it still is.
    Duration keepAlive = kKeepAlive;
    // How long accepting pauses after a failed accept.
    Duration acceptPause = std::chrono::seconds(1);
    // Lines logged about stray connections in a run.
    int loggedStrays = 5;
};

class RequestServer {
private:
    struct Open;

public:
    // The way back to the later start that sent one request. Copies share it;
    // it does nothing once its connection or the server has gone.
    class Reply {
    public:
        // Called just before the request is carried out. Tells the later
        // start that it takes effect from now on, and returns true. When that
        // start has given up (shut or closed its end) or the server has gone,
        // drops the request instead: logs it, closes the connection, goes on
        // to the next request and returns false; the request must then not
        // be carried out, and no answer is due.
        bool takeOnOrDrop() const;
        // Answers: nothing when the request was carried out, else why not (one
        // line). The next request runs after it. Only the first answer counts.
        void operator()(const std::optional<std::string>& failure) const;

    private:
        friend class RequestServer;
        Reply(RequestServer* server, std::weak_ptr<Open> open) : server_(server), open_(std::move(open)) {}
        RequestServer* server_;
        std::weak_ptr<Open> open_;
    };

    // Carries a request out, at once or once Ovara is ready for it, and then
    // answers through the reply, exactly once.
    using Handler = std::function<void(const std::string& request, Reply reply)>;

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
    void acceptPending();
    void adopt(UniqueFd fd);
    void readFrom(Open* open);
    void readAfterRequest(Open* open);
    void runNext();
    // True (and logged, and closed) when the later start has closed its end.
    bool gaveUp(Open* open);
    // Logs that the later start gave up, and closes.
    void drop(Open* open);
    // Says "taken", or drops the request when that cannot be said.
    bool takeOn(Open* open);
    // Says "still at it" to the requests waiting and the one being carried
    // out, every limits_.keepAlive while there are any.
    void keepAlive();
    void keepAliveWhileWaiting();
    void answer(Open* open, const std::optional<std::string>& failure);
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
    std::deque<std::shared_ptr<Open>> open_;
    // Requests received, in the order they came, and the one being carried out.
    std::deque<Open*> waiting_;
    Open* running_ = nullptr;
    bool runningNext_ = false;
    WorkItemPtr acceptRetry_;
    WorkItemPtr keepAlive_;
    bool acceptFailureLogged_ = false;
    int straysLogged_ = 0;
};

}  // namespace ovara::instance
