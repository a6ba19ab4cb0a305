#pragma once

// Main thread. One Ovara per user and X display, as desktop applications
// are: the first start holds a lock and listens on a local socket, both in
// the user's runtime folder; a later start finds the lock taken and may hand
// the running Ovara a request over the socket ("toggle", from `ovara
// --toggle`, which is how a Wayland desktop's own shortcut reaches it).
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace ovara {

class SingleInstance {
public:
    enum class Claim {
        first,     // this process is the one Ovara on the display
        another,   // another Ovara holds the lock
        unchecked  // the lock could not be made (no runtime folder): run unchecked
    };

    // The lock and socket for `display` (as in $DISPLAY) in `folder`.
    SingleInstance(QString folder, const QString& display);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // $XDG_RUNTIME_DIR, or Qt's private per-user fallback when it is unset.
    static QString defaultFolder();

    // Takes the lock. The kernel drops a lock with its process, so a run
    // that crashed never blocks the next one.
    Claim claim();
    // Answers later starts' requests on this thread's event loop; `onRequest`
    // gets each one-line request. Needs the lock.
    void listen(std::function<void(const std::string&)> onRequest);
    // Gives lock and socket up, for a new instance started by this one.
    void release();
    // Takes them again when that instance could not start.
    void resume();

    // From a later start: hands `request` to the running Ovara and waits up
    // to `timeoutMs` for its answer; true when it answered.
    bool send(const std::string& request, int timeoutMs) const;

    const QString& socketPath() const { return socketPath_; }

private:
    QString lockPath_;
    QString socketPath_;
    int lockFd_ = -1;
    std::function<void(const std::string&)> onRequest_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace ovara
