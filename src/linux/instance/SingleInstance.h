#pragma once

// Main thread. One Ovara per user and X display, as desktop applications
// are: the first start holds a lock and listens on a local socket, both in
// a folder private to the user; a later start finds the lock taken and may
// hand the running Ovara a request over the socket ("toggle", from `ovara
// --toggle`, which is how a Wayland desktop's own shortcut reaches it).
// Without a private folder the run goes on unchecked, as a lock anyone
// could take or a socket anyone could answer would be worse than none.
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "linux/instance/RequestClient.h"
#include "linux/instance/RequestServer.h"
#include "linux/instance/RuntimeFolder.h"
#include "runtime/UniqueFd.h"

namespace ovara::instance {

class SingleInstance {
public:
    enum class Claim {
        first,     // this process is the one Ovara on the display
        another,   // another Ovara holds the lock
        unchecked  // the lock could not be made (no private folder): run unchecked
    };

    // The lock and socket for `display` (as in $DISPLAY, named after the
    // display itself, see displayKey) in `folder`.
    SingleInstance(RuntimeFolder folder, const QString& display);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // $XDG_RUNTIME_DIR, or a private per-user fallback, or none.
    static RuntimeFolder defaultFolder() { return defaultRuntimeFolder(); }

    // Takes the lock and at once listens on the socket (no Qt needed), so
    // that later starts queue up there until serve(). The kernel drops a
    // lock with its process, so a run that crashed never blocks the next one.
    Claim claim();
    // Carries out later starts' requests on this thread's event loop, those
    // that waited first, one at a time in order; the handler answers each,
    // saying why when it cannot. Needs the lock.
    void serve(MainQueue& queue, RequestServer::Handler onRequest, RequestLimits limits = {});
    // Gives lock and socket up, for a new instance started by this one.
    void release();
    // Takes them again when that instance could not start.
    void resume();

    // From a later start: hands `request` to the running Ovara and waits for
    // its answer while that Ovara keeps saying it is at it (sendRequest).
    RequestOutcome send(const Request& request, const Waiting& waiting = {}) const;

    const QString& socketPath() const { return socketPath_; }

private:
    std::string noFolder_;
    bool noFolderSaid_ = false;
    QString lockPath_;
    QString socketPath_;
    UniqueFd lock_;
    std::unique_ptr<RequestServer> server_;
    MainQueue* queue_ = nullptr;
    RequestServer::Handler onRequest_;
    RequestLimits limits_;
};

}  // namespace ovara::instance
