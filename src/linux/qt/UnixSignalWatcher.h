#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace ovara::qt {

// Turns SIGINT and SIGTERM into a call on the Qt event loop, through a
// self-pipe, so the app can quit cleanly.
class UnixSignalWatcher final : public QObject {
public:
    explicit UnixSignalWatcher(std::function<void(int)> onSignal);
    ~UnixSignalWatcher() override;

private:
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ovara::qt
